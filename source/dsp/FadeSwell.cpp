#include "FadeSwell.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
float FadeSwell::attackFor (float fadeMs, double r) noexcept
{
    // 95 % of a step in fadeMs milliseconds
    return static_cast<float> (1.0 - std::exp (-3.0 / (static_cast<double> (fadeMs) * 0.001 * r)));
}

float FadeSwell::amountFor (float fadeMs) noexcept
{
    return clampValue ((fadeMs - 2.0f) * 0.125f, 0.0f, 1.0f);
}

void FadeSwell::prepare (double internalRate, float fadeMs) noexcept
{
    rate = internalRate;
    peakDecay = decayFactor (0.01, rate);
    release = static_cast<float> (1.0 - std::exp (-1.0 / (0.01 * rate)));
    glide = onePoleCoefficient (0.02, rate);
    reset (fadeMs);
}

void FadeSwell::reset (float fadeMs) noexcept
{
    peak = follower = 0.0f;
    attack = attackTarget = attackFor (fadeMs, rate);
    amount = amountTarget = amountFor (fadeMs);
}

void FadeSwell::setFade (float fadeMs) noexcept
{
    attackTarget = attackFor (fadeMs, rate);
    amountTarget = amountFor (fadeMs);
}

void FadeSwell::process (float& l, float& r) noexcept
{
    peak = std::max (peak * peakDecay, std::max (std::abs (l), std::abs (r)));
    attack = attack + (attackTarget - attack) * glide;
    amount = amount + (amountTarget - amount) * glide;

    if (peak > follower)
        follower = follower + (peak - follower) * attack;
    else
        follower = follower + (peak - follower) * release;

    float g = 1.0f;
    if (peak > 1e-12f)
        g = 1.0f + amount * (clampValue (follower / peak, 0.0f, 1.0f) - 1.0f);

    l *= g;
    r *= g;
}

void FadeSwell::process (float* l, float* r, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        process (l[i], r[i]);
}
} // namespace ombrelo::dsp
