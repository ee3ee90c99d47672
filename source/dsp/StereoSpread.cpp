/*
 * Processes the wet pair in place, in stretches of at most 64 frames. Each stretch first gets its
 * pan gains, then their roots, then widening and the low-band sum. The pan phase and low band
 * carry over between calls, so splitting a block leaves no seam.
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

void StereoSpread::prepare (double internalRate) noexcept
{
    rate = internalRate;
    lowCoefficient = static_cast<float> (1.0 - std::exp (-lowBandOmega / rate));
    // No real time is negative, so the next process call derives panStep anew for this rate.
    cachedTimeMs = -1.0f;
    reset();
}

void StereoSpread::reset() noexcept
{
    forgetLowBand();
    panPhase = 0.0;
}

void StereoSpread::process (float spread, float timeMs, float* l, float* r, int count) noexcept
{
    if (timeMs != cachedTimeMs)
    {
        cachedTimeMs = timeMs;
        panStep = twoPi / (rate * autoPanPeriodSeconds (timeMs));
    }

    constexpr int stretch = 64;
    alignas (16) float panGains[2 * stretch];
    for (int start = 0; start < count; start += stretch)
    {
        const int n = std::min (stretch, count - start);
        for (int k = 0; k < n; ++k)
        {
            const float pan = std::sin (static_cast<float> (panPhase)) * spread;
            // The two shares sum to 1, so their roots keep the power constant; at pan 0 each root
            // times sqrtTwo is 1.
            panGains[2 * k] = (1.0f - pan) / 2.0f;
            panGains[2 * k + 1] = (1.0f + pan) / 2.0f;
            panPhase += panStep;
            if (panPhase >= twoPi)
                panPhase -= twoPi;
        }
        // sqrtFour takes two frames at once: with n = 5 its last call covers gains 8 to 11, so 10
        // and 11 need a value.
        if (n % 2 != 0)
            panGains[2 * n] = panGains[2 * n + 1] = 1.0f;
        for (int k = 0; k < 2 * n; k += 4)
            sqrtFour (panGains + k);

        for (int k = 0; k < n; ++k)
        {
            float& left = l[start + k];
            float& right = r[start + k];
            const float mid = (left + right) / 2.0f;
            const float side = (left - right) / 2.0f * (1.0f + widening * spread);
            const float a[2] = {(mid + side) * sqrtTwo * panGains[2 * k], (mid - side) * sqrtTwo * panGains[2 * k + 1]};

            for (int ch = 0; ch < 2; ++ch)
                low[ch] = low[ch] + (a[ch] - low[ch]) * lowCoefficient;

            // Each side trades its own low band for the mean of both.
            const float lowMono = (low[0] + low[1]) / 2.0f;
            left = a[0] - low[0] + lowMono;
            right = a[1] - low[1] + lowMono;
        }
    }
}

double StereoSpread::autoPanPeriodSeconds (float timeMs) noexcept
{
    // 500 ms gives 2.75 s; from about 6667 ms on the period stays at 12 s.
    return clampValue (2.0 + 0.0015 * static_cast<double> (timeMs), 1.5, 12.0);
}

} // namespace ombrelo::dsp
