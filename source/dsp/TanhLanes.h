#pragma once

// tanh in float lanes: within an ulp of the exact value for the age shaper, and its exponential
// form alone for the freeze loop's soft ceiling, where the tanh is scaled down.

#include "DspPlatform.h"
#include "Lanes.h"

namespace ombrelo::dsp
{
namespace detail
{
    // tanh in float: an odd polynomial below 0.625; up to 1.25 the same polynomial at half the
    // argument, doubled; above, 1 - 2/(exp(2|x|) + 1), where exp is a degree-6 polynomial on a
    // quarter octave scaled by a power of two. Beyond 10 tanh rounds to 1.
    inline constexpr float tanhLimit = 10.0f;
    inline constexpr float tanhSmall = 0.625f;
    inline constexpr float tanhHalved = 2.0f * tanhSmall;
    inline constexpr float tanhPoly[] = {-5.70498872745e-3f, 2.06390887954e-2f, -5.37397155531e-2f, 1.33314422036e-1f,
                                         -3.33332819422e-1f};
    inline constexpr float log2e = 1.44269504088896341f;
    inline constexpr float ln2High = 0.693359375f, ln2Low = -2.12194440e-4f;
    inline constexpr float expPoly[] = {1.9875691500e-4f, 1.3981999507e-3f, 8.3334519073e-3f,
                                        4.1665795894e-2f, 1.6666665459e-1f, 5.0000001201e-1f};

    // The forms of the tanh above on |x| clamped to the limit, four lanes at once; the
    // polynomials in two halves (Estrin): a shorter chain of dependent steps.
    // tanhPolynomial (ax) - ax, before the sum is rounded
    OMBRELO_SAMPLE_STEP Float4 tanhPolynomialBeyondLinear (Float4 ax) noexcept
    {
        const auto k = [] (float c) { return Float4::splat (c); };
        const Float4 z = ax * ax;
        const Float4 z2 = z * z;
        const Float4 p = (k (tanhPoly[0]) * z2 + (k (tanhPoly[1]) * z + k (tanhPoly[2]))) * z2 +
                         (k (tanhPoly[3]) * z + k (tanhPoly[4]));
        return p * z * ax;
    }

    OMBRELO_SAMPLE_STEP Float4 tanhPolynomial (Float4 ax) noexcept
    {
        return tanhPolynomialBeyondLinear (ax) + ax;
    }

    // Below 1.25, one polynomial for all four lanes: at ax where the polynomial serves, at ax/2
    // elsewhere, doubled there by tanh 2u = 2 tanh u / (1 + tanh^2 u). The doubling in double, from
    // the polynomial's two terms before they are summed in float, rounds within an ulp.
    OMBRELO_SAMPLE_STEP Float4 tanhBelowExponential (Float4 ax, Float4 polynomialServes) noexcept
    {
        const Float4 u = select (polynomialServes, ax, ax * Float4::splat (0.5f));
        const Float4 beyondLinear = tanhPolynomialBeyondLinear (u);
        const auto doubled = [] (Double2 t) { return (t + t) / (Double2::splat (1.0) + t * t); };
        const Double2 low = doubled (toDoubleLow (u) + toDoubleLow (beyondLinear));
        const Double2 high = doubled (toDoubleHigh (u) + toDoubleHigh (beyondLinear));
        return select (polynomialServes, beyondLinear + u, lowHalvesOf (toFloat (low), toFloat (high)));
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

    // lanes of a clamped magnitude that the polynomial serves, and that it serves halved (a NaN
    // in neither)
    OMBRELO_SAMPLE_STEP Float4 tanhPolynomialServes (Float4 ax) noexcept
    {
        return lessThan (ax, Float4::splat (tanhSmall));
    }

    OMBRELO_SAMPLE_STEP Float4 tanhBelowExponentialServes (Float4 ax) noexcept
    {
        return lessThan (ax, Float4::splat (tanhHalved));
    }

    // The tanh above, in four lanes at once: each form evaluated only where it serves some lane,
    // and each lane its own.
    OMBRELO_SAMPLE_STEP Float4 tanhLanes (Float4 x) noexcept
    {
        const Float4 ax = tanhMagnitude (x);
        const Float4 polynomialServes = tanhPolynomialServes (ax);
        const Float4 belowExponential = tanhBelowExponentialServes (ax);
        if (allSet (polynomialServes))
            return withSignOf (tanhPolynomial (ax), x);
        if (allSet (belowExponential))
            return withSignOf (tanhBelowExponential (ax, polynomialServes), x);
        if (laneBits (belowExponential) == 0)
            return withSignOf (tanhExponential (ax), x);
        return withSignOf (select (belowExponential, tanhBelowExponential (ax, polynomialServes), tanhExponential (ax)),
                           x);
    }
} // namespace detail
} // namespace ombrelo::dsp
