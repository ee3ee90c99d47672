#pragma once

#include "StageSetup.h"

namespace ombrelo::dsp
{
// Softens onsets in the wet signal: a follower that rises at the fade speed scales the wet down
// by up to the swell amount while it lags the peak.
class FadeSwell
{
public:
    void prepare (const StageSetup& setup) noexcept;
    // Back to rest, with the fade at its target: no glide from an earlier fade.
    void reset() noexcept;
    // Block start: the fade in ms the swell glides to.
    void setFade (float fadeMs) noexcept;
    void process (float& l, float& r) noexcept;
    // The same over n samples.
    void process (float* l, float* r, int n) noexcept;

private:
    void processSpan (float* l, float* r, int count) noexcept;
    static float attackFor (float fadeMs, double rate) noexcept;
    static float amountFor (float fadeMs) noexcept;

    static constexpr float defaultFadeMs = 40.0f;

    double rate = 44100.0;
    float peak = 0.0f, follower = 0.0f;
    float attack = 0.0f, attackTarget = 0.0f;
    float amount = 0.0f, amountTarget = 0.0f;
    float peakDecay = 0.0f, release = 0.0f, glide = 0.0f;
};
} // namespace ombrelo::dsp
