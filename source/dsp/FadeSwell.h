#pragma once

namespace ombrelo::dsp
{
// Softens onsets in the wet signal: a follower that rises at the fade speed scales the wet down
// by up to the swell amount while it lags the peak.
class FadeSwell
{
public:
    void prepare (double internalRate, float fadeMs) noexcept;
    void reset (float fadeMs) noexcept;
    void setFade (float fadeMs) noexcept;
    void process (float& l, float& r) noexcept;
    // The same over n samples.
    void process (float* l, float* r, int n) noexcept;

private:
    static constexpr int maxSpan = 64;

    void processSpan (float* l, float* r, int count) noexcept;
    static float attackFor (float fadeMs, double rate) noexcept;
    static float amountFor (float fadeMs) noexcept;

    double rate = 44100.0;
    float peak = 0.0f, follower = 0.0f;
    float attack = 0.0f, attackTarget = 0.0f;
    float amount = 0.0f, amountTarget = 0.0f;
    float peakDecay = 0.0f, release = 0.0f, glide = 0.0f;
};
} // namespace ombrelo::dsp
