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

    alignas (16) float panGains[2 * chunkLength + 2];
    for (int start = 0; start < count; start += chunkLength)
    {
        const int n = std::min (chunkLength, count - start);
        for (int k = 0; k < n; ++k)
        {
            if constexpr (!Time::held)
                followPeriod (timeMs[start + k]);
            panGainsStep (spread[start + k], panGains + 2 * k);
        }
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

double StereoSpread::autoPanPeriodSeconds (float timeMs) noexcept
{
    return clampValue (2.0 + 0.0015 * static_cast<double> (timeMs), 1.5, 12.0);
}

} // namespace ombrelo::dsp
