#pragma once

// A smooth curve of a gliding control over one chunk, taken from a polynomial through its exact
// values at six Chebyshev points of the chunk's range of that control instead of at every sample.
// The polynomial's error is bounded from the curve's sixth derivative and from the error of the
// exact values themselves, and a value goes out only where every double within that bound rounds
// to the same float: then it is the exact curve's float. Otherwise the caller computes the span
// exactly, so the result never differs from the exact path's.

#include "DspPlatform.h"
#include "Lanes.h"

#include <algorithm>

namespace ombrelo::dsp::detail
{
namespace knots
{
    inline constexpr int count = 6;
    // below it the knots cost about as much as the exact values
    inline constexpr int shortestSpan = 16;
    // how far the lanes' exp, and the power built on its log, lie from the true values relatively
    inline constexpr double exactValueError = 1e-13;
    // the knots' errors carried through the interpolation (its Lebesgue constant is below 2.2),
    // the error of the exact value itself and the rounding of the polynomial's evaluation
    inline constexpr double noise = 3.2 * exactValueError + 0x1p-48;
    // a span is interpolated only while its whole error bound stays below this share of its
    // smallest value, so that hardly any sample lies that close to a halfway point between floats
    inline constexpr double largestRelativeError = 0x1p-40;

    // cos (j pi / 12) for j = 0 ... 6; every other twelfth follows by symmetry
    inline constexpr double cosOfTwelfths[] = {
        1.0, 0.96592582628906829, 0.86602540378443865, 0.70710678118654752, 0.5, 0.25881904510252076, 0.0};
    constexpr double cosOfTwelfth (int j) noexcept
    {
        j %= 24;
        if (j > 12)
            j = 24 - j;
        return j <= 6 ? cosOfTwelfths[j] : -cosOfTwelfths[12 - j];
    }
    // the Chebyshev points cos ((2i + 1) pi / 12) of [-1, 1]
    constexpr double point (int i) noexcept
    {
        return cosOfTwelfth (2 * i + 1);
    }

    // w[i][j]: the share of the value at point i in the coefficient of t^j; the Chebyshev series
    // a_k = 2/6 sum_i f_i T_k (t_i) of the interpolating polynomial, a_0 halved, gathered by the
    // powers of t in each T_k
    struct Weights
    {
        alignas (16) double w[count][count];
    };
    constexpr Weights weightsFromValues() noexcept
    {
        // T_k (t) in powers of t
        constexpr double chebyshev[count][count] = {{1, 0, 0, 0, 0, 0},  {0, 1, 0, 0, 0, 0},  {-1, 0, 2, 0, 0, 0},
                                                    {0, -3, 0, 4, 0, 0}, {1, 0, -8, 0, 8, 0}, {0, 5, 0, -20, 0, 16}};
        Weights out{};
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < count; ++k)
            {
                const double a = cosOfTwelfth (k * (2 * i + 1)) / 3.0 * (k == 0 ? 0.5 : 1.0);
                for (int j = 0; j < count; ++j)
                    out.w[i][j] += a * chebyshev[k][j];
            }
        return out;
    }
    inline constexpr Weights fromValues = weightsFromValues();
} // namespace knots

// The exact curve's floats at x[0 ... count) into out, both with room for count rounded up to
// four (x's extra lanes repeating its last value), and true; or false, with out undefined, where
// the interpolation cannot vouch for them. exact: the curve in double lanes as the exact path
// computes it, monotone over the span. sixthDerivative (lo, hi, curve at lo, curve at hi): a bound
// of the curve's sixth derivative over [lo, hi].
template <typename Exact, typename SixthDerivative>
inline bool knotSpan (const float* x, int count, Exact exact, SixthDerivative sixthDerivative, float* out) noexcept
{
    if (count < knots::shortestSpan)
        return false;

    // the range four lanes at a time, the lanes past count repeating the last value
    Float4 lowest = Float4::load (x), highest = lowest;
    for (int n = 4; n < count; n += 4)
    {
        const Float4 x4 = Float4::load (x + n);
        lowest = min (lowest, x4);
        highest = max (highest, x4);
    }
    alignas (16) float lows[4], highs[4];
    lowest.store (lows);
    highest.store (highs);
    const float lo = std::min (std::min (lows[0], lows[1]), std::min (lows[2], lows[3]));
    const float hi = std::max (std::max (highs[0], highs[1]), std::max (highs[2], highs[3]));
    if (!(hi > lo))
        return false;

    const double mid = 0.5 * (static_cast<double> (lo) + static_cast<double> (hi));
    const double half = 0.5 * (static_cast<double> (hi) - static_cast<double> (lo));
    const double inverseHalf = 1.0 / half;

    // the six knots, then the two ends of the range, where the interpolation's error is largest
    alignas (16) double at[knots::count + 2], value[knots::count + 2];
    for (int i = 0; i < knots::count; ++i)
        at[i] = mid + half * knots::point (i);
    at[knots::count] = lo;
    at[knots::count + 1] = hi;
    for (int i = 0; i < knots::count + 2; i += 2)
        exact (Double2::load (at + i)).store (value + i);
    const double atLo = value[knots::count], atHi = value[knots::count + 1];
    const double largest = std::max (atLo, atHi), smallest = std::min (atLo, atHi);

    // |f - p| <= max |f^(6)| / 6! * max |prod (x - x_i)|, the product at most half^6 / 2^5
    const double h2 = half * half, h6 = h2 * h2 * h2;
    const double bound =
        sixthDerivative (static_cast<double> (lo), static_cast<double> (hi), atLo, atHi) * h6 / (720.0 * 32.0) +
        knots::noise * largest;
    if (!(bound <= knots::largestRelativeError * smallest))
        return false;

    // the polynomial's coefficients in powers of t, each a fixed sum over the knots' values
    alignas (16) double coefficient[knots::count];
    for (int j = 0; j < knots::count; j += 2)
    {
        Double2 sum = Double2::splat (0.0);
        for (int i = 0; i < knots::count; ++i)
            sum = sum + Double2::load (&knots::fromValues.w[i][j]) * Double2::splat (value[i]);
        sum.store (coefficient + j);
    }
    const double c0 = coefficient[0], c1 = coefficient[1], c2 = coefficient[2];
    const double c3 = coefficient[3], c4 = coefficient[4], c5 = coefficient[5];

    const auto k = [] (double c) { return Double2::splat (c); };
    const auto polynomial = [=] (Double2 v)
    {
        const Double2 t = (v - k (mid)) * k (inverseHalf);
        // in pairs (Estrin), a short chain of dependent steps
        const Double2 t2 = t * t;
        return (k (c0) + k (c1) * t) + t2 * ((k (c2) + k (c3) * t) + t2 * (k (c4) + k (c5) * t));
    };

    alignas (16) double ends[2];
    (abs (polynomial (Double2::set (lo, hi)) - Double2::set (atLo, atHi))).store (ends);
    if (!(ends[0] <= bound && ends[1] <= bound))
        return false;

    const Double2 margin = k (bound);
    Float4 undecided = Float4::splat (0.0f);
    for (int n = 0; n < count; n += 4)
    {
        const Float4 x4 = Float4::load (x + n);
        const Double2 low = polynomial (toDouble (x4)), high = polynomial (toDouble (highHalfTwice (x4)));
        const Float4 below = lowHalvesOf (toFloat (low - margin), toFloat (high - margin));
        const Float4 above = lowHalvesOf (toFloat (low + margin), toFloat (high + margin));
        undecided = bitOr (undecided, notEqual (below, above));
        below.store (out + n);
    }
    return laneBits (undecided) == 0;
}

// knotSpan over the whole span, or, where that cannot vouch for it, over its two halves in turn.
template <typename Exact, typename SixthDerivative>
inline bool knotSpans (const float* x, int count, Exact exact, SixthDerivative sixthDerivative, float* out) noexcept
{
    if (knotSpan (x, count, exact, sixthDerivative, out))
        return true;
    if (count < 2 * knots::shortestSpan)
        return false;
    const int first = (count / 2 + 3) / 4 * 4; // the second half's lanes start on a four
    return knotSpans (x, first, exact, sixthDerivative, out) &&
           knotSpans (x + first, count - first, exact, sixthDerivative, out + first);
}
} // namespace ombrelo::dsp::detail
