#pragma once

#include "DspPlatform.h"

#include <cmath>

namespace ombrelo::dsp
{
// Left and right divided in one instruction where the processor has one: a division is correctly
// rounded either way, so both forms give the same bits.
inline void dividePair (float& l, float& r, float divisorL, float divisorR) noexcept
{
#if OMBRELO_SSE2
    const __m128 q = _mm_div_ps (_mm_setr_ps (l, r, 1.0f, 1.0f), _mm_setr_ps (divisorL, divisorR, 1.0f, 1.0f));
    l = _mm_cvtss_f32 (q);
    r = _mm_cvtss_f32 (_mm_shuffle_ps (q, q, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    l = l / divisorL;
    r = r / divisorR;
#endif
}

// Square roots of a pair, as dividePair: correctly rounded, the same bits either way.
inline void sqrtPair (float& a, float& b) noexcept
{
#if OMBRELO_SSE2
    const __m128 q = _mm_sqrt_ps (_mm_setr_ps (a, b, 1.0f, 1.0f));
    a = _mm_cvtss_f32 (q);
    b = _mm_cvtss_f32 (_mm_shuffle_ps (q, q, _MM_SHUFFLE (1, 1, 1, 1)));
#else
    a = std::sqrt (a);
    b = std::sqrt (b);
#endif
}
// Four quotients at once, each correctly rounded, so the same bits as four single divisions.
inline void divideFour (float* values, const float* divisors) noexcept
{
#if OMBRELO_SSE2
    _mm_storeu_ps (values, _mm_div_ps (_mm_loadu_ps (values), _mm_loadu_ps (divisors)));
#else
    for (int k = 0; k < 4; ++k)
        values[k] = values[k] / divisors[k];
#endif
}

// Four square roots at once, as divideFour.
inline void sqrtFour (float* values) noexcept
{
#if OMBRELO_SSE2
    _mm_storeu_ps (values, _mm_sqrt_ps (_mm_loadu_ps (values)));
#else
    for (int k = 0; k < 4; ++k)
        values[k] = std::sqrt (values[k]);
#endif
}
} // namespace ombrelo::dsp
