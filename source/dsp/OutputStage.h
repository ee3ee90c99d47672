#pragma once

#include "DspMath.h"
#include "LinearSmoother.h"
#include "PeakLimiter.h"
#include "StageSetup.h"

#include <algorithm>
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
    // four at a time: the float angles, their sines and the sines of the rest of the quarter turn
    // from the double series in lanes, each rounded once to float, the nearest float to the true
    // value at every mix
    constexpr float halfPi = 1.57079632679489661923f;
    const Float4 dryEnd = Float4::splat (0.999999f), wetEnd = Float4::splat (0.000001f), zero = Float4::splat (0.0f);
    const Double2 quarterTurn = Double2::splat (pi / 2.0);
    for (int k = 0; k < count; k += 4)
    {
        float four[4];
        for (int j = 0; j < 4; ++j)
            four[j] = mixes[std::min (k + j, count - 1)]; // a short tail repeats its last mix
        const Float4 mix = Float4::load (four);
        const Float4 angle = mix * Float4::splat (halfPi);
        const Double2 low = toDouble (angle), high = toDouble (highHalfTwice (angle));
        const Float4 sine = lowHalvesOf (toFloat (sineOfQuarterTurn (low)), toFloat (sineOfQuarterTurn (high)));
        const Float4 cosine = lowHalvesOf (toFloat (sineOfQuarterTurn (quarterTurn - low)),
                                           toFloat (sineOfQuarterTurn (quarterTurn - high)));
        // each exactly 0 at its own end
        const Float4 dryGains = select (lessThan (mix, dryEnd), cosine, zero);
        const Float4 wetGains = select (greaterThan (mix, wetEnd), sine, zero);

        if (k + 4 <= count)
        {
            dryGains.store (dry + k);
            wetGains.store (wet + k);
            continue;
        }
        float dryFour[4], wetFour[4];
        dryGains.store (dryFour);
        wetGains.store (wetFour);
        std::copy (dryFour, dryFour + count - k, dry + k);
        std::copy (wetFour, wetFour + count - k, wet + k);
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
