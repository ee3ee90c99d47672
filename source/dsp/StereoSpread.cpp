/*
 * Widens and pans a stereo block in place, in chunks of at most chunkLength samples. Each chunk
 * first gets its pan gains, then their roots, and last the widening and low band sample by sample.
 * The pan phase and low band run on across chunks and calls, so samples must arrive in order,
 * after prepare has set the rate.
 */
#include "StereoSpread.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr double lowBandOmega = 753.982239; // 2 pi 120 Hz
} // namespace

void StereoSpread::prepare (const StageSetup& setup) noexcept
{
    rate = setup.sampleRate;
    lowCoefficient = static_cast<float> (1.0 - std::exp (-lowBandOmega / rate));
    // followPeriod compares only the time, so without this an unchanged time would keep the step
    // of the old rate.
    cachedTimeMs = -1.0f;
    reset();
}

void StereoSpread::reset() noexcept
{
    forgetLowBand();
    panPhase = 0.0;
}

template <typename Spread, typename Time>
void StereoSpread::processSpan (Spread spread, Time timeMs, float* l, float* r, int count) noexcept
{
    if constexpr (Time::held)
        followPeriod (timeMs[0]);

    // The two spare floats hold the padding written after a full chunk, at 128 and 129.
    alignas (16) float panGains[2 * chunkLength + 2];
    double steps[chunkLength];
    for (int start = 0; start < count; start += chunkLength)
    {
        const int n = std::min (chunkLength, count - start);
        if constexpr (!Time::held)
            followPeriods (SampleValues<float> (&timeMs[start], timeMs.strideInBytes()), steps, n);
        for (int k = 0; k < n; ++k)
            panGainsStep (spread[start + k], Time::held ? panStep : steps[k], panGains + 2 * k);
        // With n = 3 the second group of roots covers gains 4 to 7, of which 6 and 7 are this
        // padding.
        panGains[2 * n] = panGains[2 * n + 1] = 1.0f; // an odd count's last root pairs with a 1
        for (int k = 0; k < 2 * n; k += 4)
            sqrtFour (panGains + k);

        for (int k = 0; k < n; ++k)
            spreadStep (spread[start + k], panGains + 2 * k, l[start + k], r[start + k]);
    }
}

void StereoSpread::process (float spread, float timeMs, float* l, float* r, int count) noexcept
{
    processSpan (HeldValue<float> (spread), HeldValue<float> (timeMs), l, r, count);
}

void StereoSpread::process (SampleValues<float> spread, SampleValues<float> timeMs, float* l, float* r,
                            int count) noexcept
{
    processSpan (spread, timeMs, l, r, count);
}

void StereoSpread::followPeriods (SampleValues<float> timeMs, double* steps, int count) noexcept
{
    // each step as followPeriod gives it: a division is correctly rounded in a lane as alone
    for (int k = 0; k < count; k += 2)
    {
        // An odd count pairs its last time with itself, so both lanes write the same step.
        const int next = k + 1 < count ? k + 1 : k;
        const Double2 periods = Double2::splat (rate) *
                                Double2::set (autoPanPeriodSeconds (timeMs[k]), autoPanPeriodSeconds (timeMs[next]));
        const Double2 quotients = Double2::splat (twoPi) / periods;
        double both[2];
        quotients.store (both);
        steps[k] = both[0];
        steps[next] = both[1];
    }
    // Leaves the cache as followPeriod would after the last sample; count must be at least 1.
    cachedTimeMs = timeMs[count - 1];
    panStep = steps[count - 1];
}

} // namespace ombrelo::dsp
