#include "FadeSwell.h"

#include "DspMath.h"
#include "DspPlatform.h"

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
    for (int start = 0; start < n; start += maxSpan)
        processSpan (l + start, r + start, std::min (maxSpan, n - start));
}

void FadeSwell::processSpan (float* l, float* r, int count) noexcept
{
    // The follower runs sample by sample; the gains, with their division, then go four at a time.
    alignas (16) float peaks[maxSpan], followers[maxSpan], amounts[maxSpan];
    // settled glides stay where they are: a step from the target itself adds 0
    const bool gliding = attack != attackTarget || amount != amountTarget;
    int i = 0;
#if OMBRELO_SSE2
    if (!gliding)
    {
        // The same steps in the low lane of SSE registers, where the rate is chosen by a mask:
        // the follower crosses the peak back and forth, which a jump would keep mispredicting.
        // The peak and the inputs are never negative or NaN, where max could differ.
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 decay = _mm_set_ss (peakDecay), rise = _mm_set_ss (attack), fall = _mm_set_ss (release);
        __m128 p = _mm_set_ss (peak), fo = _mm_set_ss (follower);
        for (; i < count; ++i)
        {
            const __m128 x =
                _mm_max_ss (_mm_and_ps (_mm_load_ss (l + i), magnitude), _mm_and_ps (_mm_load_ss (r + i), magnitude));
            p = _mm_max_ss (_mm_mul_ss (p, decay), x);
            const __m128 rising = _mm_cmpgt_ss (p, fo);
            const __m128 speed = _mm_or_ps (_mm_and_ps (rising, rise), _mm_andnot_ps (rising, fall));
            fo = _mm_add_ss (fo, _mm_mul_ss (_mm_sub_ss (p, fo), speed));
            _mm_store_ss (peaks + i, p);
            _mm_store_ss (followers + i, fo);
            amounts[i] = amount;
        }
        peak = _mm_cvtss_f32 (p);
        follower = _mm_cvtss_f32 (fo);
    }
#endif
    for (; i < count; ++i)
    {
        peak = std::max (peak * peakDecay, std::max (std::abs (l[i]), std::abs (r[i])));
        if (gliding)
        {
            attack = attack + (attackTarget - attack) * glide;
            amount = amount + (amountTarget - amount) * glide;
        }

        if (peak > follower)
            follower = follower + (peak - follower) * attack;
        else
            follower = follower + (peak - follower) * release;

        peaks[i] = peak;
        followers[i] = follower;
        amounts[i] = amount;
    }

    i = 0;
#if OMBRELO_SSE2
    const __m128 one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps(), quiet = _mm_set1_ps (1e-12f);
    for (; i + 4 <= count; i += 4)
    {
        const __m128 p = _mm_load_ps (peaks + i);
        const __m128 loud = _mm_cmpgt_ps (p, quiet);
        // a quiet lane divides by a safe 1 and keeps a gain of 1
        const __m128 ratio =
            _mm_div_ps (_mm_load_ps (followers + i), _mm_or_ps (_mm_and_ps (loud, p), _mm_andnot_ps (loud, one)));
        const __m128 share = _mm_max_ps (_mm_min_ps (ratio, one), zero);
        const __m128 g = _mm_add_ps (one, _mm_mul_ps (_mm_load_ps (amounts + i), _mm_sub_ps (share, one)));
        const __m128 gain = _mm_or_ps (_mm_and_ps (loud, g), _mm_andnot_ps (loud, one));
        _mm_storeu_ps (l + i, _mm_mul_ps (_mm_loadu_ps (l + i), gain));
        _mm_storeu_ps (r + i, _mm_mul_ps (_mm_loadu_ps (r + i), gain));
    }
#endif
    for (; i < count; ++i)
    {
        float g = 1.0f;
        if (peaks[i] > 1e-12f)
            g = 1.0f + amounts[i] * (clampValue (followers[i] / peaks[i], 0.0f, 1.0f) - 1.0f);
        l[i] *= g;
        r[i] *= g;
    }
}
} // namespace ombrelo::dsp
