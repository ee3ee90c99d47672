/*
 * Blends a dry and a wet stereo signal with equal-power gains, scales the sum by an output gain
 * and, if asked, limits its peaks. setTargets only aims the two ramps and process moves them on,
 * so prepare has to run first to give them and the limiter their times at the host's rate.
 * lastMix, dryGain and wetGain carry the latest gains from call to call, which spares a steady mix
 * from working them out again.
 */
#include "OutputStage.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr float limiterCeiling = 0.891250908f; // -1 dBFS
} // namespace

float OutputStage::gainForDecibels (float dB) noexcept
{
    // At -100 dB and below the gain is exactly 0, so the bottom of the range is silence; -20 dB
    // gives 10^-1 = 0.1.
    return dB > -100.0f ? static_cast<float> (std::pow (10.0, 0.05 * static_cast<double> (dB))) : 0.0f;
}

void OutputStage::prepare (const StageSetup& setup) noexcept
{
    hostRate = setup.sampleRate;
    outputSmoother.setRampLength (static_cast<int> (std::floor (0.02 * hostRate)));
    mixSmoother.setRampLength (static_cast<int> (std::floor (0.03 * hostRate)));
    limiter.prepare (decayFactor (0.15, hostRate));
    reset();
}

void OutputStage::reset() noexcept
{
    limiter.reset();
    snapTo (mixSmoother.getTarget(), outputSmoother.getTarget());
}

void OutputStage::snapTo (float mix, float outputGain) noexcept
{
    mixSmoother.snap (mix);
    outputSmoother.snap (outputGain);
}

void OutputStage::setTargets (float mix, float outputGain, bool limiterOn) noexcept
{
    mixSmoother.setTarget (mix);
    outputSmoother.setTarget (outputGain);
    limiting = limiterOn;
}

void OutputStage::process (float dryL, float dryR, float wetL, float wetR, float& outL, float& outR) noexcept
{
    process (&dryL, &dryR, &wetL, &wetR, &outL, &outR, 1);
}

void OutputStage::process (const float* dryL, const float* dryR, const float* wetL, const float* wetR, float* outL,
                           float* outR, int n) noexcept
{
    if (n <= 0)
        return;

    const auto mixAt = [&] (int i, float dry, float wet, float o)
    {
        outL[i] = (dryL[i] * dry + wetL[i] * wet) * o;
        outR[i] = (dryR[i] * dry + wetR[i] * wet) * o;
    };

    if (mixSmoother.isRamping() || outputSmoother.isRamping())
    {
        // the ramps' values first (local copies stay in registers), their gains, then the mix
        float mixes[rampSpan], dryGains[rampSpan], wetGains[rampSpan], outputGains[rampSpan];
        // These copies advance in place of the members, so they must be written back after the
        // loop or the next call would repeat the same stretch of the glide.
        auto mixRamp = mixSmoother, outputRamp = outputSmoother;
        for (int start = 0; start < n; start += rampSpan)
        {
            const int count = std::min (rampSpan, n - start);
            for (int k = 0; k < count; ++k)
            {
                mixes[k] = mixRamp.next();
                outputGains[k] = outputRamp.next();
            }
            gainsForMixes (mixes, dryGains, wetGains, count);
            for (int k = 0; k < count; ++k)
                mixAt (start + k, dryGains[k], wetGains[k], outputGains[k]);
        }
        mixSmoother = mixRamp;
        outputSmoother = outputRamp;
        // Place of the final sample in its span: for n = 100 the second span holds 36 values and
        // (100 - 1) % 64 = 35 is the last.
        const int last = (n - 1) % rampSpan;
        lastMix = mixes[last];
        dryGain = dryGains[last];
        wetGain = wetGains[last];
    }
    else
    {
        // steady ramps give their targets at every sample
        followMix (mixSmoother.next());
        const float o = outputSmoother.next();
        for (int i = 0; i < n; ++i)
            mixAt (i, dryGain, wetGain, o);
    }

    // the limiter follows the mixed output alone, so it can run after the mix
    if (!limiting)
    {
        // Resting at gain 1 while off keeps an old reduction from returning when limiting is
        // switched on again.
        limiter.reset();
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // The louder channel sets one gain for both, which keeps the stereo balance: peaks of 1.78
        // and 0.5 are both scaled by about 0.5.
        const float gain = limiter.process (std::max (std::abs (outL[i]), std::abs (outR[i])), limiterCeiling);
        outL[i] *= gain;
        outR[i] *= gain;
    }
}
} // namespace ombrelo::dsp
