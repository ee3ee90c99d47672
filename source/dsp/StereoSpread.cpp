#include "StereoSpread.h"

#include "DspMath.h"

#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr double lowBandOmega = 753.982239; // 2 pi 120 Hz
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

} // namespace ombrelo::dsp
