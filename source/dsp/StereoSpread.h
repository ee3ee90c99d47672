#pragma once

namespace ombrelo::dsp
{
// Widens the wet pair, pans it slowly from side to side at constant power, and sums what lies
// below about 120 Hz to mono.
class StereoSpread
{
public:
    void prepare (double internalRate) noexcept;
    void reset() noexcept;
    // Forgets the low band (the auto-pan keeps its phase).
    void forgetLowBand() noexcept { low[0] = low[1] = 0.0f; }

    // spread 0..1; timeMs sets the auto-pan period, from 1.5 to 12 seconds.
    void process (float spread, float timeMs, float& l, float& r) noexcept;

    static double autoPanPeriodSeconds (float timeMs) noexcept;

private:
    double rate = 44100.0;
    float lowCoefficient = 0.0f; // 120 Hz one-pole
    float low[2]{};              // low band of each side
    double panPhase = 0.0;       // radians

    float cachedTimeMs = -1.0f;
    double panStep = 0.0; // radians per sample at the present period
};
} // namespace ombrelo::dsp
