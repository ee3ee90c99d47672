#include "FadeSwell.h"

#include "DspMath.h"
#include "Lanes.h"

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

void FadeSwell::prepare (const StageSetup& setup) noexcept
{
    rate = setup.sampleRate;
    peakDecay = decayFactor (0.01, rate);
    release = static_cast<float> (1.0 - std::exp (-1.0 / (0.01 * rate)));
    glide = onePoleCoefficient (0.02, rate);
    setFade (defaultFadeMs);
    reset();
}

void FadeSwell::reset() noexcept
{
    peak = follower = 0.0f;
    attack = attackTarget;
    amount = amountTarget;
}

void FadeSwell::setFade (float fadeMs) noexcept
{
    attackTarget = attackFor (fadeMs, rate);
    amountTarget = amountFor (fadeMs);
}

void FadeSwell::process (float& l, float& r) noexcept
{
    processSpan (&l, &r, 1);
}

void FadeSwell::process (float* l, float* r, int n) noexcept
{
    for (int start = 0; start < n; start += chunkLength)
        processSpan (l + start, r + start, std::min (chunkLength, n - start));
}

void FadeSwell::processSpan (float* l, float* r, int count) noexcept
{
    // The follower runs sample by sample; the gains, with their division, then go four at a time.
    alignas (16) float peaks[chunkLength + 3], followers[chunkLength + 3], amounts[chunkLength + 3];

    // The fade's glides, while they move; a settled glide stays where it is (a step from the
    // target itself adds 0).
    float rises[chunkLength];
    const bool gliding = attack != attackTarget || amount != amountTarget;
    if (gliding)
        for (int i = 0; i < count; ++i)
        {
            attack = attack + (attackTarget - attack) * glide;
            amount = amount + (amountTarget - amount) * glide;
            rises[i] = attack;
            amounts[i] = amount;
        }
    else
        std::fill (amounts, amounts + count, amount);

    // The follower in the first lane, where the rate is chosen by a mask: the follower crosses
    // the peak back and forth, which a jump would keep mispredicting. The peak and the inputs are
    // never negative or NaN, where max could differ.
    const auto first = [] (float c) { return Float4::inFirstLane (c); };
    const Float4 decay = first (peakDecay), fall = first (release);
    Float4 p = first (peak), fo = first (follower);
    for (int i = 0; i < count; ++i)
    {
        p = max (p * decay, max (abs (first (l[i])), abs (first (r[i]))));
        fo = fo + (p - fo) * select (greaterThan (p, fo), first (gliding ? rises[i] : attack), fall);
        peaks[i] = p.lane<0>();
        followers[i] = fo.lane<0>();
    }
    peak = p.lane<0>();
    follower = fo.lane<0>();

    // past the end a quiet lane, whose gain is 1
    for (int i = count; i < count + 3; ++i)
        peaks[i] = followers[i] = amounts[i] = 0.0f;

    alignas (16) float gains[chunkLength + 3];
    const auto k = [] (float c) { return Float4::splat (c); };
    const Float4 one = k (1.0f), zero = k (0.0f), quiet = k (1e-12f);
    for (int i = 0; i < count; i += 4)
    {
        const Float4 pk = Float4::load (peaks + i);
        const Float4 loud = greaterThan (pk, quiet);
        // a quiet lane divides by a safe 1 and keeps a gain of 1
        const Float4 ratio = Float4::load (followers + i) / select (loud, pk, one);
        const Float4 g = one + Float4::load (amounts + i) * (max (min (ratio, one), zero) - one);
        select (loud, g, one).store (gains + i);
    }
    for (int i = 0; i < count; ++i)
    {
        l[i] *= gains[i];
        r[i] *= gains[i];
    }
}
} // namespace ombrelo::dsp
