#pragma once

// The per-sample steps of AgeColoration, kept where the engine's sample loop can merge them with
// its own steps. Included by AgeColoration.h.

#include "DspMath.h"
#include "DspPlatform.h"
#include "Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ombrelo::dsp
{
namespace detail
{
    inline constexpr float bias = 0.035f;
    inline const float biasTanh = static_cast<float> (std::tanh (0.035));
    inline const float unitSlope = 1.0f - biasTanh * biasTanh;

    // tanh in float: an odd polynomial below 0.625, 1 - 2/(exp(2|x|) + 1) above, where exp is a
    // degree-6 polynomial on a quarter octave scaled by a power of two. Beyond 10 tanh rounds to 1.
    inline constexpr float tanhLimit = 10.0f;
    inline constexpr float tanhSmall = 0.625f;
    inline constexpr float tanhPoly[] = {-5.70498872745e-3f, 2.06390887954e-2f, -5.37397155531e-2f, 1.33314422036e-1f,
                                         -3.33332819422e-1f};
    inline constexpr float log2e = 1.44269504088896341f;
    inline constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;
    inline constexpr float expPoly[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                        4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};

#if !OMBRELO_SSE2
    // The same steps as the four-lane form, one value at a time.
    inline float tanhScalar (float x) noexcept
    {
        const float ax0 = std::abs (x);
        const float ax = ax0 > tanhLimit ? tanhLimit : ax0; // keeps a NaN

        // the polynomials in two halves (Estrin): a shorter chain of dependent steps
        const float z = ax * ax;
        const float z2 = z * z;
        float p = (tanhPoly[0] * z2 + (tanhPoly[1] * z + tanhPoly[2])) * z2 + (tanhPoly[3] * z + tanhPoly[4]);
        p = p * z * ax + ax;

        const float v = ax + ax;
        const int n = static_cast<int> (v * log2e + 0.5f);
        const float nf = static_cast<float> (n);
        float r = v - nf * ln2High;
        r = r - nf * ln2Low;
        const float r2 = r * r;
        const float r4 = r2 * r2;
        float e =
            (expPoly[0] * r + expPoly[1]) * r4 + ((expPoly[2] * r + expPoly[3]) * r2 + (expPoly[4] * r + expPoly[5]));
        e = e * r2 + r + 1.0f;
        const std::uint32_t bits = static_cast<std::uint32_t> (n + 127) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        e = e * scale;
        const float large = 1.0f - 2.0f / (e + 1.0f);

        const float t = ax < tanhSmall ? p : large;
        return std::signbit (x) ? -t : t;
    }
#endif

} // namespace detail

#if OMBRELO_SSE2
namespace detail
{
    OMBRELO_SAMPLE_STEP __m128 tanhLanes (__m128 x) noexcept
    {
        const auto k = [] (float c) { return _mm_set1_ps (c); };
        const __m128 signMask = k (-0.0f);
        const __m128 one = k (1.0f);
        // the limit as the first operand lets a NaN through, as the scalar form does
        const __m128 ax = _mm_min_ps (k (tanhLimit), _mm_andnot_ps (signMask, x));

        const __m128 z = _mm_mul_ps (ax, ax);
        const __m128 z2 = _mm_mul_ps (z, z);
        __m128 p = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k (tanhPoly[0]), z2),
                                                       _mm_add_ps (_mm_mul_ps (k (tanhPoly[1]), z), k (tanhPoly[2]))),
                                           z2),
                               _mm_add_ps (_mm_mul_ps (k (tanhPoly[3]), z), k (tanhPoly[4])));
        p = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (p, z), ax), ax);

        // gentle drive keeps every lane on the polynomial: the exponential is not needed
        const __m128 small = _mm_cmplt_ps (ax, k (tanhSmall));
        if (_mm_movemask_ps (small) == 0xf)
            return _mm_or_ps (p, _mm_and_ps (x, signMask));

        const __m128 v = _mm_add_ps (ax, ax);
        const __m128i n = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (v, k (log2e)), k (0.5f)));
        const __m128 nf = _mm_cvtepi32_ps (n);
        __m128 r = _mm_sub_ps (v, _mm_mul_ps (nf, k (ln2High)));
        r = _mm_sub_ps (r, _mm_mul_ps (nf, k (ln2Low)));
        const __m128 r2 = _mm_mul_ps (r, r);
        const __m128 r4 = _mm_mul_ps (r2, r2);
        const __m128 high = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (k (expPoly[0]), r), k (expPoly[1])), r4);
        const __m128 middle = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (k (expPoly[2]), r), k (expPoly[3])), r2);
        const __m128 low = _mm_add_ps (_mm_mul_ps (k (expPoly[4]), r), k (expPoly[5]));
        __m128 e = _mm_add_ps (high, _mm_add_ps (middle, low));
        e = _mm_add_ps (_mm_add_ps (_mm_mul_ps (e, r2), r), one);
        const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        e = _mm_mul_ps (e, scale);
        const __m128 large = _mm_sub_ps (one, _mm_div_ps (k (2.0f), _mm_add_ps (e, one)));

        const __m128 t = _mm_or_ps (_mm_and_ps (small, p), _mm_andnot_ps (small, large));
        return _mm_or_ps (t, _mm_and_ps (x, signMask));
    }
} // namespace detail
#endif

inline double AgeColoration::foldedWobblePhase (double phase) noexcept
{
    // sin(phase) = sin(pi - phase), folded into [-pi/2, pi/2]
    double x = pi - phase;
    if (x > 0.5 * pi)
        x = pi - x;
    else if (x < -0.5 * pi)
        x = -pi - x;
    return x;
}

inline double AgeColoration::wobbleSine (double phase) noexcept
{
    return sineOfQuarterTurn (foldedWobblePhase (phase));
}

OMBRELO_SAMPLE_STEP void AgeColoration::updateWander (float G) noexcept
{
    updateCurves (G);
    const int before = wanderTimer--;

    if (before <= 1)
    {
        wanderTarget = 2.0f * random.peek (1) - 1.0f;
        // each target holds for 0.35 to 1.45 s
        wanderTimer = static_cast<int> ((0.35 + 1.1 * static_cast<double> (random.peek (2))) * rate);
        random.advance (2);
    }

    wander = wander + (wanderTarget - wander) * curves.wanderGlide;

    wobblePhase += curves.wobbleStep;
    if (wobblePhase > twoPi)
        wobblePhase -= twoPi;
}

OMBRELO_SAMPLE_STEP double AgeColoration::readOffset (float G) const noexcept
{
    // at age 0 the heads sit still, whatever the wander and the wobble do
    if (G == 0.0f)
        return 0.0;

    const double g = static_cast<double> (G);
    return (14.0 * static_cast<double> (wander) + 6.0 * wobbleSine (wobblePhase)) * (g * g * g);
}

OMBRELO_SAMPLE_STEP void AgeColoration::shape4 (const float* a, float drive, float inverseSlope, float* out) noexcept
{
#if OMBRELO_SSE2
    const __m128 t =
        detail::tanhLanes (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (drive), _mm_loadu_ps (a)), _mm_set1_ps (detail::bias)));
    _mm_storeu_ps (out, _mm_mul_ps (_mm_sub_ps (t, _mm_set1_ps (detail::biasTanh)), _mm_set1_ps (inverseSlope)));
#else
    float arguments[4];
    for (int k = 0; k < 4; ++k)
        arguments[k] = drive * a[k] + detail::bias;

    tanh4 (arguments, out);

    for (int k = 0; k < 4; ++k)
        out[k] = (out[k] - detail::biasTanh) * inverseSlope;
#endif
}

OMBRELO_SAMPLE_STEP void AgeColoration::colour (float G, float& l, float& r) noexcept
{
    updateCurves (G);

    float* io[2] = {&l, &r};
    float y[2], s[2];
    float points[4], shaped[4];

    for (int ch = 0; ch < 2; ++ch)
    {
        tone[ch] = tone[ch] + curves.toneCoefficient * (*io[ch] - tone[ch]);
        y[ch] = tone[ch];

        // evaluated at the midpoint and at the present sample, then averaged
        points[2 * ch] = (toneMemory[ch] + y[ch]) / 2.0f;
        points[2 * ch + 1] = y[ch];
        toneMemory[ch] = y[ch];
    }

    shape4 (points, curves.drive, curves.inverseSlope, shaped);

    for (int ch = 0; ch < 2; ++ch)
        s[ch] = 0.5f * (shaped[2 * ch] + shaped[2 * ch + 1]);
    dividePair (s[0], s[1], 1.0f + curves.softClip * std::abs (s[0]), 1.0f + curves.softClip * std::abs (s[1]));

    const float pIn = 0.5f * (y[0] * y[0] + y[1] * y[1]);
    const float pOut = 0.5f * (s[0] * s[0] + s[1] * s[1]);
    powerIn = powerIn + (pIn - powerIn) * powerCoefficient;
    powerOut = powerOut + (pOut - powerOut) * powerCoefficient;

    // silence holds the last gain instead of chasing a 0/0 ratio
    float target = loudnessGain;
    if (powerIn > 1e-9f && powerOut > 1e-9f)
        target = clampValue (std::sqrt (powerIn / powerOut), 0.5f, 4.0f);
    loudnessGain = loudnessGain + (target - loudnessGain) * loudnessCoefficient;

    if (G > 0.00001f)
    {
        for (int ch = 0; ch < 2; ++ch)
            *io[ch] = y[ch] + curves.blend * (s[ch] * loudnessGain - y[ch]);
    }
    // else: transparent, the states above still track the signal
}

OMBRELO_SAMPLE_STEP void AgeColoration::feedbackSaturate (float G, float& l, float& r) noexcept
{
    updateCurves (G);

    float* io[2] = {&l, &r};
    float points[4], shaped[4];

    for (int ch = 0; ch < 2; ++ch)
    {
        points[2 * ch] = (feedbackMemory[ch] + *io[ch]) / 2.0f;
        points[2 * ch + 1] = *io[ch];
        feedbackMemory[ch] = *io[ch];
    }

    shape4 (points, curves.feedbackDrive, curves.feedbackInverseSlope, shaped);

    float y[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const float v = points[2 * ch + 1];
        const float q = 0.5f * (shaped[2 * ch] + shaped[2 * ch + 1]);
        y[ch] = v + curves.feedbackMix * (q - v);
    }
    l = y[0];
    r = y[1];
    dividePair (l, r, 1.0f + curves.feedbackCompress * std::abs (y[0]),
                1.0f + curves.feedbackCompress * std::abs (y[1]));
}
} // namespace ombrelo::dsp
