#pragma once

#include "DspMath.h"
#include "Lanes.h"
#include "SampleValues.h"
#include "StageSetup.h"

#include <cmath>

namespace ombrelo::dsp
{
// Widens the wet pair, pans it slowly from side to side at constant power, and sums what lies
// below about 120 Hz to mono.
class StereoSpread
{
public:
    void prepare (const StageSetup& setup) noexcept;
    void reset() noexcept;
    // Forgets the low band (the auto-pan keeps its phase).
    void forgetLowBand() noexcept { low[0] = low[1] = 0.0f; }

    // spread 0..1; timeMs sets the auto-pan period, from 1.5 to 12 seconds.
    void process (float spread, float timeMs, float& l, float& r) noexcept;

    // The same over count pairs in place: the pan gains of a stretch first, their roots four at
    // a time, then the widening and the low band.
    void process (float spread, float timeMs, float* l, float* r, int count) noexcept;
    void process (HeldValue<float> spread, HeldValue<float> timeMs, float* l, float* r, int count) noexcept
    {
        process (spread[0], timeMs[0], l, r, count);
    }
    // The same with each sample's own controls, for controls that glide.
    void process (SampleValues<float> spread, SampleValues<float> timeMs, float* l, float* r, int count) noexcept;

    static double autoPanPeriodSeconds (float timeMs) noexcept
    {
        return clampValue (2.0 + 0.0015 * static_cast<double> (timeMs), 1.5, 12.0);
    }

private:
    static constexpr float sqrtTwo = 0x1.6a09e6p+0f; // the square root of 2, rounded to float
    static constexpr float widening = 0.65f;         // extra side at full spread

    // The steps of one sample: the period, the pan gains before their roots (left, right) with the
    // phase moved on by step, and the widening, the pan and the low band with the roots taken.
    void followPeriod (float timeMs) noexcept;
    void panGainsStep (float spread, double step, float* gains) noexcept;
    // The phase steps of count gliding times, two divisions at a time; the last stays set.
    void followPeriods (SampleValues<float> timeMs, double* steps, int count) noexcept;
    void spreadStep (float spread, const float* rootGains, float& l, float& r) noexcept;
    // The span of the two process overloads above.
    template <typename Spread, typename Time>
    void processSpan (Spread spread, Time timeMs, float* l, float* r, int count) noexcept;

    double rate = 44100.0;
    float lowCoefficient = 0.0f; // 120 Hz one-pole
    float low[2]{};              // low band of each side
    double panPhase = 0.0;       // radians

    float cachedTimeMs = -1.0f;
    double panStep = 0.0; // radians per sample at the present period
};

inline void StereoSpread::followPeriod (float timeMs) noexcept
{
    if (timeMs != cachedTimeMs)
    {
        cachedTimeMs = timeMs;
        panStep = twoPi / (rate * autoPanPeriodSeconds (timeMs));
    }
}

OMBRELO_SAMPLE_STEP void StereoSpread::panGainsStep (float spread, double step, float* gains) noexcept
{
    const float pan = std::sin (static_cast<float> (panPhase)) * spread;
    gains[0] = (1.0f - pan) / 2.0f;
    gains[1] = (1.0f + pan) / 2.0f;
    panPhase += step;
    if (panPhase >= twoPi)
        panPhase -= twoPi;
}

OMBRELO_SAMPLE_STEP void StereoSpread::spreadStep (float spread, const float* rootGains, float& l, float& r) noexcept
{
    const float mid = (l + r) / 2.0f;
    const float side = (l - r) / 2.0f * (1.0f + widening * spread);
    const float a[2] = {(mid + side) * sqrtTwo * rootGains[0], (mid - side) * sqrtTwo * rootGains[1]};

    for (int ch = 0; ch < 2; ++ch)
        low[ch] = low[ch] + (a[ch] - low[ch]) * lowCoefficient;

    const float lowMono = (low[0] + low[1]) / 2.0f;
    l = a[0] - low[0] + lowMono;
    r = a[1] - low[1] + lowMono;
}

inline void StereoSpread::process (float spread, float timeMs, float& l, float& r) noexcept
{
    followPeriod (timeMs);
    float gains[2];
    panGainsStep (spread, panStep, gains);
    sqrtPair (gains[0], gains[1]);
    spreadStep (spread, gains, l, r);
}
} // namespace ombrelo::dsp
