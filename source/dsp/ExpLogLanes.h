#pragma once

// exp and log in double lanes, and the float exp and power built on them, for the curves that
// follow a gliding control at every sample. Within 1e-13 of the exact value relatively, so the
// float results are the correctly rounded ones but where the exact value lies that close to a point
// halfway between two floats (about one in a million); the same bits in every lane and every build.

#include "DspPlatform.h"
#include "Lanes.h"

#include <cstdint>
#include <cstring>

namespace ombrelo::dsp
{
namespace detail
{
    namespace expLog
    {
        // ln 2 in two parts, the first to 32 bits, so that its product with any exponent is exact
        inline constexpr double ln2High = 0x1.62e42ffp-1;
        inline constexpr double ln2Low = -0x1.718432a1b0e26p-35;
        inline constexpr double log2e = 1.4426950408889634;
        inline constexpr double sqrt2 = 1.4142135623730951;
        // adding it rounds to an integer n and leaves n + 1023, the biased exponent of 2^n, in the
        // low bits
        inline constexpr double exponentShifter = 0x1.8p52 + 1023.0;
        inline constexpr double twoTo52 = 0x1p52;
        // below it exp rounds to 0 in float, and 2^n stays a normal double
        inline constexpr double lowestExponent = -708.0;

        // e^r = 1 + r q(r) on |r| <= 0.3473 (ln 2 / 2 and the rounding of n), q of degree 8 fitted
        // at Chebyshev nodes to (e^r - 1) / r: within 4e-14 of e^r
        inline constexpr double expQuotient[] = {0x1.0000000000000p+0,  0x1.fffffffff6f84p-2,  0x1.5555555553b12p-3,
                                                 0x1.5555557488158p-5,  0x1.1111111c6873cp-7,  0x1.6c164d06dc973p-10,
                                                 0x1.a019acff659b9p-13, 0x1.a15b985e064c9p-16, 0x1.72c80fb41e594p-19};
        // ln m = 2 atanh s = 2s + s z p(z) for s = (m - 1) / (m + 1), z = s^2 <= 0.02947, p of degree 5
        // fitted at Chebyshev nodes: within 7e-16 of ln m
        inline constexpr double atanhRemainder[] = {0x1.55555555553b6p-1, 0x1.9999999b88f9dp-2, 0x1.24924627dc195p-2,
                                                    0x1.c71fcf7df6060p-3, 0x1.7382687cd8370p-3, 0x1.54710166f7a8cp-3};

        inline Double2 splatBits (std::uint64_t bits) noexcept
        {
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return Double2::splat (d);
        }
    } // namespace expLog

    // e^x for x in [-708, 709]: x = n ln 2 + r, e^r by a polynomial, times 2^n.
    OMBRELO_SAMPLE_STEP Double2 expLanes (Double2 x) noexcept
    {
        const auto k = [] (double c) { return Double2::splat (c); };
        const Double2 t = x * k (expLog::log2e) + k (expLog::exponentShifter);
        const Double2 n = t - k (expLog::exponentShifter);
        const Double2 r = (x - n * k (expLog::ln2High)) - n * k (expLog::ln2Low);
        // the polynomial in pairs, then pairs of pairs (Estrin): a short chain of dependent steps
        const auto c = [k] (int i) { return k (expLog::expQuotient[i]); };
        const Double2 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const Double2 low = (c (0) + c (1) * r) + (c (2) + c (3) * r) * r2;
        const Double2 high = (c (4) + c (5) * r) + (c (6) + c (7) * r) * r2;
        const Double2 q = (low + high * r4) + c (8) * r8;
        const Double2 p = k (1.0) + r * q;
        return p * shiftedLeftBits<52> (t);
    }

    // ln x for a positive normal x: x = 2^e m with m in [sqrt(1/2), sqrt 2), ln m as 2 atanh s.
    OMBRELO_SAMPLE_STEP Double2 logLanes (Double2 x) noexcept
    {
        const auto k = [] (double c) { return Double2::splat (c); };
        const Double2 one = k (1.0);
        const Double2 biasedExponent = bitOr (shiftedRightBits<52> (x), k (expLog::twoTo52)) - k (expLog::twoTo52);
        Double2 m = bitOr (bitAnd (x, expLog::splatBits (0x000fffffffffffffu)), one);
        const Double2 above = greaterOrEqual (m, k (expLog::sqrt2));
        m = select (above, m * k (0.5), m);
        const Double2 e = biasedExponent - k (1023.0) + bitAnd (above, one);

        const Double2 s = (m - one) / (m + one);
        const Double2 z = s * s;
        const auto c = [k] (int i) { return k (expLog::atanhRemainder[i]); };
        const Double2 z2 = z * z;
        const Double2 p = (c (0) + c (1) * z) + (c (2) + c (3) * z) * z2 + (c (4) + c (5) * z) * (z2 * z2);
        const Double2 lnM = (s + s) + s * (z * p);
        return e * k (expLog::ln2High) + (e * k (expLog::ln2Low) + lnM);
    }

    // e^x of four floats, each rounded once from the double result.
    OMBRELO_SAMPLE_STEP Float4 expLanes (Float4 x) noexcept
    {
        const auto low = [] (Float4 a) { return toDouble (a); };
        return lowHalvesOf (toFloat (expLanes (low (x))), toFloat (expLanes (low (highHalfTwice (x)))));
    }

    // The exponent y ln x of x^y for x >= 0 and y > 0, kept where e^v stays a normal double: ln 0
    // comes out near -709 (the exponent field 0), so 0^y underflows to 0 as it should.
    OMBRELO_SAMPLE_STEP Double2 powerExponentLanes (Double2 x, double y) noexcept
    {
        return max (logLanes (x) * Double2::splat (y), Double2::splat (expLog::lowestExponent));
    }

    // x^y of four floats x >= 0 for an exponent y > 0, each rounded once from the double result.
    OMBRELO_SAMPLE_STEP Float4 powLanes (Float4 x, float y) noexcept
    {
        const auto power = [y] (Float4 half)
        { return toFloat (expLanes (powerExponentLanes (toDouble (half), static_cast<double> (y)))); };
        return lowHalvesOf (power (x), power (highHalfTwice (x)));
    }

    // powLanes over count values (at most chunkLength, with room for count rounded up to four in
    // both arrays), the logarithms of all before the exponentials, so that the steps of
    // neighbouring values overlap: the same bits as powLanes.
    template <int capacity>
    OMBRELO_SAMPLE_STEP void powSpan (const float* x, float y, float* out, int count) noexcept
    {
        alignas (16) double v[capacity];
        for (int n = 0; n < count; n += 4)
        {
            const Float4 x4 = Float4::load (x + n);
            powerExponentLanes (toDouble (x4), static_cast<double> (y)).store (v + n);
            powerExponentLanes (toDouble (highHalfTwice (x4)), static_cast<double> (y)).store (v + n + 2);
        }
        for (int n = 0; n < count; n += 4)
            lowHalvesOf (toFloat (expLanes (Double2::load (v + n))), toFloat (expLanes (Double2::load (v + n + 2))))
                .store (out + n);
    }
} // namespace detail
} // namespace ombrelo::dsp
