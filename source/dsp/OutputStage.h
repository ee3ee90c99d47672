#pragma once

#include "DspMath.h"
#include "LinearSmoother.h"
#include "PeakLimiter.h"
#include "StageSetup.h"

#include <limits>

namespace ombrelo::dsp
{
// Equal-power dry/wet mix, output gain, and the -1 dBFS limiter that acts while feedback is
// above 90 %.
class OutputStage
{
public:
    // Runs at the host's rate.
    void prepare (const StageSetup& setup) noexcept;
    // The limiter back to rest and the ramps at their targets.
    void reset() noexcept;
    // The ramps jump to these values: a start that should not glide from earlier ones.
    void snapTo (float mix, float outputGain) noexcept;
    void setTargets (float mix, float outputGain, bool limiterOn) noexcept;
    void process (float dryL, float dryR, float wetL, float wetR, float& outL, float& outR) noexcept;
    // The same over n samples.
    void process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL, float* outR,
                  int n) noexcept;

    static float gainForDecibels (float dB) noexcept;

    // The equal-power pair of a mix (0 dry, 1 wet): the cosine and the sine of a quarter turn
    // times the mix, each exactly 0 at its own end.
    struct MixGains
    {
        float dry, wet;
    };
    static MixGains gainsForMix (float mix) noexcept;
    // The same for count mixes at once.
    static void gainsForMixes (const float* mixes, float* dry, float* wet, int count) noexcept;

private:
    // the ramps' values are taken this many samples at a time
    static constexpr int rampSpan = 64;

    void followMix (float mix) noexcept;

    double hostRate = 44100.0;
    LinearSmoother mixSmoother, outputSmoother;
    PeakLimiter limiter;
    float lastMix = std::numeric_limits<float>::quiet_NaN(), dryGain = 0.0f, wetGain = 0.0f;
    bool limiting = false;
};

inline void OutputStage::gainsForMixes (const float* mixes, float* dry, float* wet, int count) noexcept
{
    // two samples at a time from the double series in lanes, the cosine as the sine of the rest of
    // the quarter turn of the one float angle; rounded once to float, each is the nearest float to
    // the true value at every mix
    constexpr float halfPi = 1.57079632679489661923f;
    for (int k = 0; k < count; k += 2)
    {
        const int next = k + 1 < count ? k + 1 : k;
        const Double2 angle =
            Double2::set (static_cast<double> (mixes[k] * halfPi), static_cast<double> (mixes[next] * halfPi));
        const Float4 sine = toFloat (sineOfQuarterTurn (angle));
        const Float4 cosine = toFloat (sineOfQuarterTurn (Double2::splat (pi / 2.0) - angle));
        dry[k] = mixes[k] >= 0.999999f ? 0.0f : cosine.lane<0>();
        wet[k] = mixes[k] <= 0.000001f ? 0.0f : sine.lane<0>();
        dry[next] = mixes[next] >= 0.999999f ? 0.0f : cosine.lane<1>();
        wet[next] = mixes[next] <= 0.000001f ? 0.0f : sine.lane<1>();
    }
}

inline OutputStage::MixGains OutputStage::gainsForMix (float mix) noexcept
{
    MixGains g;
    gainsForMixes (&mix, &g.dry, &g.wet, 1);
    return g;
}

inline void OutputStage::followMix (float mix) noexcept
{
    if (mix != lastMix) // the gains only change while the mix ramps
    {
        lastMix = mix;
        const auto gains = gainsForMix (mix);
        dryGain = gains.dry;
        wetGain = gains.wet;
    }
}
} // namespace ombrelo::dsp
