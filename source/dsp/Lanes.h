#pragma once

// Small SIMD lanes: four floats, two doubles and four ints, with the SSE2 operations the DSP uses.
// With OMBRELO_SSE2 off the same operations run on plain arrays, lane by lane, with the rounding,
// the NaN handling of min and max and the all-ones masks of the SSE2 instructions, so both builds
// give the same bits.

#include "DspPlatform.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace ombrelo::dsp
{
#if !OMBRELO_SSE2
namespace lanes
{
    template <typename Bits, typename Value>
    inline Bits bitsOf (Value v) noexcept
    {
        Bits b;
        std::memcpy (&b, &v, sizeof (b));
        return b;
    }

    template <typename Value, typename Bits>
    inline Value valueOf (Bits b) noexcept
    {
        Value v;
        std::memcpy (&v, &b, sizeof (v));
        return v;
    }

    // all ones where a comparison holds, as the SSE2 compares give
    template <typename Value, typename Bits>
    inline Value maskOf (bool holds) noexcept
    {
        return valueOf<Value> (holds ? static_cast<Bits> (~Bits{0}) : Bits{0});
    }

    // what cvttps2dq and cvttpd2dq give: the integer part, or INT_MIN where there is none
    template <typename Value>
    inline int truncate (Value x) noexcept
    {
        return x > static_cast<Value> (INT_MIN) - 1 && x < -static_cast<Value> (INT_MIN) ? static_cast<int> (x)
                                                                                         : INT_MIN;
    }
} // namespace lanes
#endif

#if OMBRELO_SSE2
// Four floats.
struct Float4
{
    __m128 v;

    static Float4 splat (float c) noexcept { return {_mm_set1_ps (c)}; }
    static Float4 inFirstLane (float c) noexcept { return {_mm_set_ss (c)}; } // 0 in the others
    static Float4 set (float a, float b, float c, float d) noexcept { return {_mm_setr_ps (a, b, c, d)}; }
    static Float4 load (const float* p) noexcept { return {_mm_loadu_ps (p)}; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
    // lanes 0 and 2 into p[0] and p[1]
    void storeEvenLanes (float* p) const noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (p), _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 0, 2, 0)));
    }

    template <int k>
    float lane() const noexcept
    {
        if constexpr (k == 0)
            return _mm_cvtss_f32 (v);
        else
            return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (k, k, k, k)));
    }
};

// Two doubles.
struct Double2
{
    __m128d v;

    static Double2 splat (double c) noexcept { return {_mm_set1_pd (c)}; }
    static Double2 set (double a, double b) noexcept { return {_mm_setr_pd (a, b)}; }
    static Double2 load (const double* p) noexcept { return {_mm_loadu_pd (p)}; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
};

// Four ints, for the exponent and index arithmetic beside the float lanes.
struct Int4
{
    __m128i v;

    static Int4 splat (int c) noexcept { return {_mm_set1_epi32 (c)}; }

    template <int k>
    int lane() const noexcept
    {
        return _mm_cvtsi128_si32 (_mm_srli_si128 (v, 4 * k));
    }
};
#else
namespace lanes
{
    // The portable form of every lane type: count values in a plain array.
    template <typename Value, int count>
    struct Plain
    {
        Value v[static_cast<std::size_t> (count)];

        static Plain splat (Value c) noexcept
        {
            Plain out;
            for (int k = 0; k < count; ++k)
                out.v[k] = c;
            return out;
        }

        static Plain inFirstLane (Value c) noexcept
        {
            Plain out{};
            out.v[0] = c;
            return out;
        }

        template <typename... Values>
        static Plain set (Values... values) noexcept
        {
            static_assert (sizeof...(Values) == count);
            return {{static_cast<Value> (values)...}};
        }

        static Plain load (const Value* p) noexcept
        {
            Plain out;
            for (int k = 0; k < count; ++k)
                out.v[k] = p[k];
            return out;
        }

        void store (Value* p) const noexcept
        {
            for (int k = 0; k < count; ++k)
                p[k] = v[k];
        }

        void storeEvenLanes (Value* p) const noexcept
        {
            for (int k = 0; 2 * k < count; ++k)
                p[k] = v[2 * k];
        }

        template <int k>
        Value lane() const noexcept
        {
            static_assert (k >= 0 && k < count);
            return v[k];
        }
    };
} // namespace lanes

using Float4 = lanes::Plain<float, 4>;
using Double2 = lanes::Plain<double, 2>;
using Int4 = lanes::Plain<int, 4>;
#endif

#if !OMBRELO_SSE2
namespace lanes
{
    // op on the bits of each pair of lanes
    template <typename Lanes, typename Op>
    inline Lanes bitwise (Lanes a, Lanes b, Op op) noexcept
    {
        using Value = std::remove_reference_t<decltype (a.v[0])>;
        using Bits = std::conditional_t<sizeof (Value) == 4, std::uint32_t, std::uint64_t>;
        Lanes out;
        for (size_t k = 0; k < std::size (a.v); ++k)
            out.v[k] = valueOf<Value> (static_cast<Bits> (op (bitsOf<Bits> (a.v[k]), bitsOf<Bits> (b.v[k]))));
        return out;
    }
} // namespace lanes
#endif

#if OMBRELO_SSE2
#define OMBRELO_LANES_BINARY(Type, op, intrinsic)                                                                      \
    inline Type operator op (Type a, Type b) noexcept                                                                  \
    {                                                                                                                  \
        return {intrinsic (a.v, b.v)};                                                                                 \
    }
#define OMBRELO_LANES_CALL(Type, name, intrinsic)                                                                      \
    inline Type name (Type a, Type b) noexcept                                                                         \
    {                                                                                                                  \
        return {intrinsic (a.v, b.v)};                                                                                 \
    }
#else
#define OMBRELO_LANES_LOOP(Type, name, expression)                                                                     \
    inline Type name (Type a, Type b) noexcept                                                                         \
    {                                                                                                                  \
        Type out;                                                                                                      \
        for (unsigned k = 0; k < sizeof (a.v) / sizeof (a.v[0]); ++k)                                                  \
            out.v[k] = expression;                                                                                     \
        return out;                                                                                                    \
    }
#define OMBRELO_LANES_BINARY(Type, op, intrinsic) OMBRELO_LANES_LOOP (Type, operator op, a.v[k] op b.v[k])
#endif

OMBRELO_LANES_BINARY (Float4, +, _mm_add_ps)
OMBRELO_LANES_BINARY (Float4, -, _mm_sub_ps)
OMBRELO_LANES_BINARY (Float4, *, _mm_mul_ps)
OMBRELO_LANES_BINARY (Float4, /, _mm_div_ps)
OMBRELO_LANES_BINARY (Double2, +, _mm_add_pd)
OMBRELO_LANES_BINARY (Double2, -, _mm_sub_pd)
OMBRELO_LANES_BINARY (Double2, *, _mm_mul_pd)
OMBRELO_LANES_BINARY (Double2, /, _mm_div_pd)
OMBRELO_LANES_BINARY (Int4, +, _mm_add_epi32)

#if OMBRELO_SSE2
// min and max as minps and maxps: the second operand where the lanes compare equal or either is
// NaN.
OMBRELO_LANES_CALL (Float4, min, _mm_min_ps)
OMBRELO_LANES_CALL (Float4, max, _mm_max_ps)
OMBRELO_LANES_CALL (Double2, min, _mm_min_pd)
// Masks: all ones in the lanes where the comparison holds.
OMBRELO_LANES_CALL (Float4, lessThan, _mm_cmplt_ps)
OMBRELO_LANES_CALL (Float4, greaterThan, _mm_cmpgt_ps)
OMBRELO_LANES_CALL (Float4, notEqual, _mm_cmpneq_ps)
OMBRELO_LANES_CALL (Double2, lessThan, _mm_cmplt_pd)
OMBRELO_LANES_CALL (Double2, greaterThan, _mm_cmpgt_pd)
OMBRELO_LANES_CALL (Double2, greaterOrEqual, _mm_cmpge_pd)
// Bitwise: a & b, ~a & b and a | b.
OMBRELO_LANES_CALL (Float4, bitAnd, _mm_and_ps)
OMBRELO_LANES_CALL (Float4, bitAndNot, _mm_andnot_ps)
OMBRELO_LANES_CALL (Float4, bitOr, _mm_or_ps)
OMBRELO_LANES_CALL (Double2, bitAnd, _mm_and_pd)
OMBRELO_LANES_CALL (Double2, bitAndNot, _mm_andnot_pd)
OMBRELO_LANES_CALL (Double2, bitOr, _mm_or_pd)
#else
OMBRELO_LANES_LOOP (Float4, min, a.v[k] < b.v[k] ? a.v[k] : b.v[k])
OMBRELO_LANES_LOOP (Float4, max, a.v[k] > b.v[k] ? a.v[k] : b.v[k])
OMBRELO_LANES_LOOP (Double2, min, a.v[k] < b.v[k] ? a.v[k] : b.v[k])
OMBRELO_LANES_LOOP (Float4, lessThan, (lanes::maskOf<float, std::uint32_t> (a.v[k] < b.v[k])))
OMBRELO_LANES_LOOP (Float4, greaterThan, (lanes::maskOf<float, std::uint32_t> (a.v[k] > b.v[k])))
OMBRELO_LANES_LOOP (Float4, notEqual, (lanes::maskOf<float, std::uint32_t> (a.v[k] != b.v[k])))
OMBRELO_LANES_LOOP (Double2, lessThan, (lanes::maskOf<double, std::uint64_t> (a.v[k] < b.v[k])))
OMBRELO_LANES_LOOP (Double2, greaterThan, (lanes::maskOf<double, std::uint64_t> (a.v[k] > b.v[k])))
OMBRELO_LANES_LOOP (Double2, greaterOrEqual, (lanes::maskOf<double, std::uint64_t> (a.v[k] >= b.v[k])))
#define OMBRELO_LANES_BITS(Type, name, expression)                                                                     \
    inline Type name (Type a, Type b) noexcept                                                                         \
    {                                                                                                                  \
        return lanes::bitwise (a, b, [] (auto x, auto y) { return expression; });                                      \
    }
OMBRELO_LANES_BITS (Float4, bitAnd, x& y)
OMBRELO_LANES_BITS (Float4, bitAndNot, ~x& y)
OMBRELO_LANES_BITS (Float4, bitOr, x | y)
OMBRELO_LANES_BITS (Double2, bitAnd, x& y)
OMBRELO_LANES_BITS (Double2, bitAndNot, ~x& y)
OMBRELO_LANES_BITS (Double2, bitOr, x | y)
#undef OMBRELO_LANES_BITS
#endif

#undef OMBRELO_LANES_BINARY
#undef OMBRELO_LANES_CALL
#undef OMBRELO_LANES_LOOP

// a where the mask is set, b elsewhere
inline Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
{
    return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
}

inline Double2 select (Double2 mask, Double2 a, Double2 b) noexcept
{
    return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
}

// whether the mask is set in every lane
inline bool allSet (Float4 mask) noexcept
{
#if OMBRELO_SSE2
    return _mm_movemask_ps (mask.v) == 0xf;
#else
    for (int k = 0; k < 4; ++k)
        if ((lanes::bitsOf<std::uint32_t> (mask.v[k]) >> 31) == 0)
            return false;
    return true;
#endif
}

// the top bit of each lane of a mask, lane k in bit k
inline int laneBits (Float4 mask) noexcept
{
#if OMBRELO_SSE2
    return _mm_movemask_ps (mask.v);
#else
    int bits = 0;
    for (int k = 0; k < 4; ++k)
        bits |= static_cast<int> (lanes::bitsOf<std::uint32_t> (mask.v[k]) >> 31) << k;
    return bits;
#endif
}

// The magnitude of each lane, and each lane with the sign of another's.
inline Float4 abs (Float4 a) noexcept
{
    return bitAndNot (Float4::splat (-0.0f), a);
}

inline Double2 abs (Double2 a) noexcept
{
    return bitAndNot (Double2::splat (-0.0), a);
}

inline Float4 withSignOf (Float4 magnitude, Float4 sign) noexcept
{
    return bitOr (magnitude, bitAnd (sign, Float4::splat (-0.0f)));
}

inline Float4 sqrt (Float4 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_sqrt_ps (a.v)};
#else
    Float4 out;
    for (int k = 0; k < 4; ++k)
        out.v[k] = std::sqrt (a.v[k]);
    return out;
#endif
}

// Conversions. The integer parts truncate towards zero; double to float rounds to nearest.
inline Int4 truncateToInt (Float4 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_cvttps_epi32 (a.v)};
#else
    return {{lanes::truncate (a.v[0]), lanes::truncate (a.v[1]), lanes::truncate (a.v[2]), lanes::truncate (a.v[3])}};
#endif
}

// the integer parts of both lanes in the first two int lanes, 0 in the others
inline Int4 truncateToInt (Double2 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_cvttpd_epi32 (a.v)};
#else
    return {{lanes::truncate (a.v[0]), lanes::truncate (a.v[1]), 0, 0}};
#endif
}

inline Float4 toFloat (Int4 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_cvtepi32_ps (a.v)};
#else
    return {{static_cast<float> (a.v[0]), static_cast<float> (a.v[1]), static_cast<float> (a.v[2]),
             static_cast<float> (a.v[3])}};
#endif
}

// the first two float lanes, exactly
inline Double2 toDouble (Float4 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_cvtps_pd (a.v)};
#else
    return {{static_cast<double> (a.v[0]), static_cast<double> (a.v[1])}};
#endif
}

// the first two int lanes
inline Double2 toDouble (Int4 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_cvtepi32_pd (a.v)};
#else
    return {{static_cast<double> (a.v[0]), static_cast<double> (a.v[1])}};
#endif
}

// both lanes rounded to float, in the first two float lanes, 0 in the others
inline Float4 toFloat (Double2 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_cvtpd_ps (a.v)};
#else
    return {{static_cast<float> (a.v[0]), static_cast<float> (a.v[1]), 0.0f, 0.0f}};
#endif
}

// Each int lane shifted left by bits and read as the bits of a float.
template <int bits>
inline Float4 shiftedToFloatBits (Int4 a) noexcept
{
#if OMBRELO_SSE2
    return {_mm_castsi128_ps (_mm_slli_epi32 (a.v, bits))};
#else
    Float4 out;
    for (int k = 0; k < 4; ++k)
        out.v[k] = lanes::valueOf<float> (static_cast<std::uint32_t> (a.v[k]) << bits);
    return out;
#endif
}

// Rearranging lanes. Each names the four lanes it takes, counting a's lanes 0 to 3 and b's 4 to 7.
#if OMBRELO_SSE2
#define OMBRELO_LANES_REARRANGE(name, instruction, i0, i1, i2, i3)                                                     \
    inline Float4 name (Float4 a, Float4 b) noexcept                                                                   \
    {                                                                                                                  \
        return {instruction};                                                                                          \
    }
#else
#define OMBRELO_LANES_REARRANGE(name, instruction, i0, i1, i2, i3)                                                     \
    inline Float4 name (Float4 a, Float4 b) noexcept                                                                   \
    {                                                                                                                  \
        const float both[8] = {a.v[0], a.v[1], a.v[2], a.v[3], b.v[0], b.v[1], b.v[2], b.v[3]};                        \
        return {{both[i0], both[i1], both[i2], both[i3]}};                                                             \
    }
#endif

OMBRELO_LANES_REARRANGE (interleaveLow, _mm_unpacklo_ps (a.v, b.v), 0, 4, 1, 5)
OMBRELO_LANES_REARRANGE (interleaveHigh, _mm_unpackhi_ps (a.v, b.v), 2, 6, 3, 7)
OMBRELO_LANES_REARRANGE (lowHalvesOf, _mm_movelh_ps (a.v, b.v), 0, 1, 4, 5)
OMBRELO_LANES_REARRANGE (highHalvesOf, _mm_movehl_ps (b.v, a.v), 2, 3, 6, 7)
OMBRELO_LANES_REARRANGE (swappedPairs, _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (2, 3, 0, 1)), 1, 0, 7, 6)
OMBRELO_LANES_REARRANGE (lowHalfThenHigh, _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)), 0, 1, 6, 7)
#undef OMBRELO_LANES_REARRANGE

// (a0, a1, a0, a1), (a2, a3, a2, a3) and (a1, a0, a3, a2)
inline Float4 lowHalfTwice (Float4 a) noexcept
{
    return lowHalvesOf (a, a);
}

inline Float4 highHalfTwice (Float4 a) noexcept
{
    return highHalvesOf (a, a);
}

inline Float4 swapNeighbours (Float4 a) noexcept
{
    return swappedPairs (a, a);
}

// Left and right divided at once: a division is correctly rounded either way, so the same bits
// as two single divisions.
inline void dividePair (float& l, float& r, float divisorL, float divisorR) noexcept
{
    const Float4 q = Float4::set (l, r, 1.0f, 1.0f) / Float4::set (divisorL, divisorR, 1.0f, 1.0f);
    l = q.lane<0>();
    r = q.lane<1>();
}

// Square roots of a pair, as dividePair: correctly rounded, the same bits either way.
inline void sqrtPair (float& a, float& b) noexcept
{
    const Float4 q = sqrt (Float4::set (a, b, 1.0f, 1.0f));
    a = q.lane<0>();
    b = q.lane<1>();
}

// Four quotients at once, each correctly rounded, so the same bits as four single divisions.
inline void divideFour (float* values, const float* divisors) noexcept
{
    (Float4::load (values) / Float4::load (divisors)).store (values);
}

// Four square roots at once, as divideFour.
inline void sqrtFour (float* values) noexcept
{
    sqrt (Float4::load (values)).store (values);
}
} // namespace ombrelo::dsp
