#pragma once

// tanh in float lanes: within an ulp of the exact value for the age shaper, and its exponential
// form alone for the freeze loop's soft ceiling, where the tanh is scaled down.

#include "DspPlatform.h"
#include "Lanes.h"

#include <iterator>

namespace ombrelo::dsp
{
namespace detail
{
    // tanh in float: an odd polynomial below 0.625, a second polynomial up to 1.25, and above,
    // 1 - 2/(exp(2|x|) + 1), where exp is a degree-6 polynomial on a quarter octave scaled by a
    // power of two. Beyond 10 tanh rounds to 1.
    inline constexpr float tanhLimit = 10.0f;
    inline constexpr float tanhSmall = 0.625f;
    inline constexpr float tanhMiddleEnd = 1.25f;
    inline constexpr float tanhPoly[] = {-5.70498872745e-3f, 2.06390887954e-2f, -5.37397155531e-2f, 1.33314422036e-1f,
                                         -3.33332819422e-1f};
    // the middle form, highest power first, and tanh at its centre as high + low
    inline constexpr float tanhMiddleCentre = 0.9375f;
    inline constexpr float tanhMiddlePoly[] = {6.8647768348e-3f, 1.5375515446e-2f,  -5.3135462105e-2f, 4.3364338577e-2f,
                                               9.4777449965e-2f, -3.3851099014e-1f, 4.6113899350e-1f};
    inline constexpr float tanhMiddleHigh = 7.3407155275e-1f, tanhMiddleLow = -2.7143448377e-8f;
    inline constexpr float log2e = 1.44269504088896341f;
    inline constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;
    inline constexpr float expPoly[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                        4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};

    // The forms of the tanh above on |x| clamped to the limit, four lanes at once; the odd
    // polynomial and the exponential's in two halves (Estrin): a shorter chain of dependent steps.
    OMBRELO_SAMPLE_STEP Float4 tanhPolynomial (Float4 ax) noexcept
    {
        const auto k = [] (float c) { return Float4::splat (c); };
        const Float4 z = ax * ax;
        const Float4 z2 = z * z;
        const Float4 p = (k (tanhPoly[0]) * z2 + (k (tanhPoly[1]) * z + k (tanhPoly[2]))) * z2 +
                         (k (tanhPoly[3]) * z + k (tanhPoly[4]));
        return p * z * ax + ax;
    }

    // Between 0.625 and 1.25, a degree-7 polynomial in the distance from the middle, 0.9375 (the
    // distance is exact there); its constant term in two parts, the small one added first.
    OMBRELO_SAMPLE_STEP Float4 tanhMiddle (Float4 ax) noexcept
    {
        const auto k = [] (float c) { return Float4::splat (c); };
        const Float4 d = ax - k (tanhMiddleCentre);
        Float4 q = k (tanhMiddlePoly[0]);
        for (int i = 1; i < static_cast<int> (std::size (tanhMiddlePoly)); ++i)
            q = q * d + k (tanhMiddlePoly[i]);
        return (q * d + k (tanhMiddleLow)) + k (tanhMiddleHigh);
    }

    // Below 1.25: the polynomial where it serves, the middle form elsewhere.
    OMBRELO_SAMPLE_STEP Float4 tanhBelowExponential (Float4 ax, Float4 polynomialServes) noexcept
    {
        return select (polynomialServes, tanhPolynomial (ax), tanhMiddle (ax));
    }

    OMBRELO_SAMPLE_STEP Float4 tanhExponential (Float4 ax) noexcept
    {
        const auto k = [] (float c) { return Float4::splat (c); };
        const Float4 one = k (1.0f);
        const Float4 v = ax + ax;
        const Int4 n = truncateToInt (v * k (log2e) + k (0.5f));
        const Float4 nf = toFloat (n);
        Float4 r = v - nf * k (ln2High);
        r = r - nf * k (ln2Low);
        const Float4 r2 = r * r;
        const Float4 r4 = r2 * r2;
        const Float4 high = (k (expPoly[0]) * r + k (expPoly[1])) * r4;
        const Float4 middle = (k (expPoly[2]) * r + k (expPoly[3])) * r2;
        const Float4 low = k (expPoly[4]) * r + k (expPoly[5]);
        Float4 e = high + (middle + low);
        e = e * r2 + r + one;
        e = e * shiftedToFloatBits<23> (n + Int4::splat (127)); // 2^n
        return one - k (2.0f) / (e + one);
    }

    // |x| clamped to the limit; the limit as the first operand lets a NaN through
    OMBRELO_SAMPLE_STEP Float4 tanhMagnitude (Float4 x) noexcept
    {
        return min (Float4::splat (tanhLimit), abs (x));
    }

    // lanes of a clamped magnitude that the polynomial serves, and that the exponential does not
    // (a NaN in neither)
    OMBRELO_SAMPLE_STEP Float4 tanhPolynomialServes (Float4 ax) noexcept
    {
        return lessThan (ax, Float4::splat (tanhSmall));
    }

    OMBRELO_SAMPLE_STEP Float4 tanhBelowExponentialServes (Float4 ax) noexcept
    {
        return lessThan (ax, Float4::splat (tanhMiddleEnd));
    }

    // The tanh above, in four lanes at once: the polynomial alone where it serves every lane, the
    // two polynomials where they do, otherwise all three forms (a finer choice went the wrong way
    // too often to pay); each lane its own.
    OMBRELO_SAMPLE_STEP Float4 tanhLanes (Float4 x) noexcept
    {
        const Float4 ax = tanhMagnitude (x);
        const Float4 polynomialServes = tanhPolynomialServes (ax);
        if (allSet (polynomialServes))
            return withSignOf (tanhPolynomial (ax), x);
        const Float4 belowExponential = tanhBelowExponentialServes (ax);
        if (allSet (belowExponential))
            return withSignOf (tanhBelowExponential (ax, polynomialServes), x);
        return withSignOf (select (belowExponential, tanhBelowExponential (ax, polynomialServes), tanhExponential (ax)),
                           x);
    }
} // namespace detail
} // namespace ombrelo::dsp
