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
    double getReadDistance() const noexcept { return wandering.distance; }
    float getMotion() const noexcept { return motion; }
    int getDropoutTimer() const noexcept { return dropoutTimer; }
    int getDropoutRemaining() const noexcept { return dropoutRemaining; }
    int getDropoutLength() const noexcept { return dropoutLength; }
    float getDropoutDepth() const noexcept { return dropoutDepth; }
    float getDropoutGain() const noexcept { return currentDropoutGain; }

private:
    // What depends on the motion m alone: its extreme share e, sqrt(m) and the glide rates.
    struct MotionCurves
    {
        float motion = -1.0f; // no motion yet: recomputed at the first sample
        float extreme = 0.0f, rootMotion = 0.0f;
        float wowGlide = 0.0f, flutterGlide = 0.0f;
        int longestGap = 1; // samples
    };

    // The range the gap before a dropout is drawn from at motion m and extreme share e, in seconds.
    struct GapBounds
    {
        float shortest, longest;
    };
    static GapBounds gapBounds (float m, float e) noexcept;

    // The wandering read: the read distance, the wow and flutter (in cents) that move it, how many
    // samples each holds its target, and the generator that draws their targets and the
    // dropouts. A span works on a local copy, which stays in registers.
    struct Wander
    {
        double distance = 0.0;
        float wow = 0.0f, wowTarget = 0.0f, flutter = 0.0f, flutterTarget = 0.0f;
        int wowHold = 1, flutterHold = 1;
        DspRandom random;
    };

    void drawDropout (float e, DspRandom& generator) noexcept;

    void followMotion() noexcept;
    // A wow or flutter target of up to depthCents either way, held for a time between the two
    // given in seconds.
    void drawTarget (DspRandom& random, float& target, int& hold, float depthCents, float shortestHold,
                     float longestHold) const noexcept;
    void wowAndFlutter (Wander& s, float e) const noexcept;
    void moveReadDistance (Wander& s) const noexcept;
    // A block is processed in spans: each step runs over the span before the next.
    void processSpan (float* left, float* right, int count) noexcept;
    void restSpan (const float* left, const float* right, int count) noexcept;

    double rate = 44100.0;
    // read distances in samples: the centre the delay is pulled back to, the swing either side of
    // it, and the bounds
    double centreDistance = 0.0, distanceSwing = 0.0, shortestDistance = 8.0, longestDistance = 8.0;
    // a read distance that the step without motion leaves as it is (NaN: none known)
    double restingDistance = std::numeric_limits<double>::quiet_NaN();
    // cents per sample of distance from the centre that pull the delay back
    double centring = 0.0;
    int tapeLength = 1; // positions the tape holds: the longest block and the longest read
    int spanLimit = 1;  // longest span whose writes stay clear of the samples its reads use
    int writePosition = 0;
    StereoFrames tape;

    float motionTarget = 0.0f, motion = 0.0f; // "ageMotion" 0..1 and its glide (m)
    Wander wandering;
    int dropoutTimer = 1;                        // samples to the next dropout while none runs
    int dropoutRemaining = 0, dropoutLength = 0; // of the present dropout, in samples
    float dropoutDepth = 0.0f;                   // dB
    float currentDropoutGain = 1.0f;             // the gain of the last sample

    float motionGlide = 0.0f;
    float wowSlow = 0.0f, wowFast = 0.0f;
    float flutterSlow = 0.0f, flutterFast = 0.0f;

    MotionCurves curves;
};
} // namespace ombrelo::dsp
