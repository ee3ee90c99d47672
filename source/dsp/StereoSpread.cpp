#include "StereoSpread.h"

#include "DspMath.h"

#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    const float sqrtTwo = static_cast<float> (std::sqrt (2.0));
    constexpr double lowBandOmega = 753.982239; // 2 pi 120 Hz
    constexpr float widening = 0.65f;           // extra side at full spread
} // namespace

void StereoSpread::prepare (double internalRate) noexcept
{
    rate = internalRate;
    lowCoefficient = static_cast<float> (1.0 - std::exp (-lowBandOmega / rate));
    cachedTimeMs = -1.0f;
    reset();
}

void StereoSpread::reset() noexcept
{
    forgetLowBand();
    panPhase = 0.0;
}

double StereoSpread::autoPanPeriodSeconds (float timeMs) noexcept
{
    return clampValue (2.0 + 0.0015 * static_cast<double> (timeMs), 1.5, 12.0);
}

void StereoSpread::process (float spread, float timeMs, float& l, float& r) noexcept
{
    const float mid = (l + r) / 2.0f;
    const float side = (l - r) / 2.0f * (1.0f + widening * spread);
    const float pan = std::sin (static_cast<float> (panPhase)) * spread;

    const float a[2] = {(mid + side) * sqrtTwo * std::sqrt ((1.0f - pan) / 2.0f),
                        (mid - side) * sqrtTwo * std::sqrt ((1.0f + pan) / 2.0f)};

    for (int ch = 0; ch < 2; ++ch)
        low[ch] = low[ch] + (a[ch] - low[ch]) * lowCoefficient;

    const float lowMono = (low[0] + low[1]) / 2.0f;
    l = a[0] - low[0] + lowMono;
    r = a[1] - low[1] + lowMono;

    if (timeMs != cachedTimeMs)
    {
        cachedTimeMs = timeMs;
        panStep = twoPi / (rate * autoPanPeriodSeconds (timeMs));
    }
    panPhase += panStep;
    if (panPhase >= twoPi)
        panPhase -= twoPi;
}
} // namespace ombrelo::dsp
