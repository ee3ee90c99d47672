#pragma once

#include "DspRandom.h"
#include "StageSetup.h"
#include "StereoFrames.h"

#include <cstdint>
#include <limits>

namespace ombrelo::dsp
{
// Wow, flutter and dropouts of worn tape on the wet signal ("ageMotion").
class TapeAge
{
public:
    static constexpr std::uint32_t seed = 0x51a9f27du;

    void prepare (const StageSetup& setup);
    void reset() noexcept;
    // Block start: plain "ageMotion" in percent.
    void setMotion (float motionPercent) noexcept;
    void process (float& l, float& r) noexcept;
    // The same per-sample steps over a block, in place.
    void process (float* left, float* right, int numSamples) noexcept;

    // Gain of a dropout of length samples and depth dB with remaining samples still to play:
    // a sin^2 dip that starts and ends at exactly 1.
    static float dropoutGain (int remaining, int length, float depthDb) noexcept;
    // 2^(cents/1200), the read speed, for offsets within the +-31 cents the motion allows.
    static double speedRatio (double cents) noexcept;

    // Read-only views of the motion state.
    double getReadDistance() const noexcept { return Dt; }
    float getMotion() const noexcept { return m; }
    int getDropoutTimer() const noexcept { return ti; }
    int getDropoutRemaining() const noexcept { return r; }
    int getDropoutLength() const noexcept { return Ld; }
    float getDropoutDepth() const noexcept { return depth; }
    float getDropoutGain() const noexcept { return gd; }

private:
    // What depends on the motion m alone: its extreme share e, sqrt(m) and the glide rates.
    struct MotionCurves
    {
        float motion = -1.0f; // no motion yet: recomputed at the first sample
        float extreme = 0.0f, rootMotion = 0.0f;
        float wowGlide = 0.0f, flutterGlide = 0.0f;
    };

    // The wandering read: the read distance, the wow and flutter that move it and the generator
    // that draws their targets. A span works on a local copy, which stays in registers.
    struct Wander
    {
        double distance;
        float wow, wowTarget, flutter, flutterTarget;
        int wowHold, flutterHold;
        DspRandom random;
    };

    void drawDropout (float e, DspRandom& generator) noexcept;
    Wander loadWander() const noexcept;
    void storeWander (const Wander& s) noexcept;

    void followMotion() noexcept;
    void wowAndFlutter (Wander& s, float e) const noexcept;
    void moveReadDistance (Wander& s) const noexcept;
    // A block is processed in spans: each step runs over the span before the next.
    void processSpan (float* left, float* right, int count) noexcept;
    void restSpan (const float* left, const float* right, int count) noexcept;

    double rate = 44100.0;
    double Dc = 0.0, Dd = 0.0, Dmin = 8.0, Dmax = 8.0;
    double Dt = 0.0;
    // a read distance that the step without motion leaves as it is (NaN: none known)
    double restingDistance = std::numeric_limits<double>::quiet_NaN();
    // cents per sample of distance from the centre that pull the delay back
    double centring = 0.0;
    int N3 = 1;
    int spanLimit = 1; // longest span whose writes stay clear of the samples its reads use
    int it = 0;
    StereoFrames tape;

    float mT = 0.0f, m = 0.0f;
    float w = 0.0f, wT = 0.0f;
    float f = 0.0f, fT = 0.0f;
    int tw = 1, tf = 1;
    int ti = 1;
    int r = 0, Ld = 0;
    float depth = 0.0f;
    float gd = 1.0f;

    float motionGlide = 0.0f;
    float wowSlow = 0.0f, wowFast = 0.0f;
    float flutterSlow = 0.0f, flutterFast = 0.0f;

    DspRandom random;
    MotionCurves curves;
};
} // namespace ombrelo::dsp
