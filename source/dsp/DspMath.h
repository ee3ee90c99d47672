#pragma once

#include "Lanes.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;

// Nearest integer, halves away from zero.
inline int roundHalfAway (double x) noexcept
{
    return static_cast<int> (std::round (x));
}

// x - floor(x): also correct for the negative beat positions hosts report during pre-roll.
inline double frac (double x) noexcept
{
    return x - std::floor (x);
}

// frac for 0 <= x < 2 (a phase in [0, 1) moved on by at most one cycle): the same value, without
// the floor.
inline double fracOfStep (double x) noexcept
{
    return x >= 1.0 ? x - 1.0 : x;
}

// The larger magnitude of a stereo pair: what the peak followers and limiters look at.
inline float peakOf (float l, float r) noexcept
{
    return std::max (std::abs (l), std::abs (r));
}

template <typename T>
inline T clampValue (T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Brings a floating position into [0, length). A value a hair below 0 plus the length can round
// to exactly the length; that is folded back to 0 so the integer part never reads past the end.
inline double wrapPosition (double p, double length) noexcept
{
    while (p < 0.0)
        p += length;
    while (p >= length)
        p -= length;
    return p;
}

// Non-negative modulo for integer buffer positions.
inline int wrapIndex (int i, int length) noexcept
{
    const int r = i % length;
    return r < 0 ? r + length : r;
}

// One-pole smoothing coefficient for time constant tau seconds at rate R: 1 - exp(-1/(tau R)).
inline float onePoleCoefficient (double tau, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (tau * rate)));
}

// Per-sample decay factor exp(-1/(tau R)).
inline float decayFactor (double tau, double rate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (tau * rate)));
}

namespace detail
{
    // Taylor terms of sin up to the 21st power: below 1e-17 on [-pi/2, pi/2].
    inline constexpr double sineTerms[] = {1.0 / 51090942171709440000.0,
                                           -1.0 / 121645100408832000.0,
                                           1.0 / 355687428096000.0,
                                           -1.0 / 1307674368000.0,
                                           1.0 / 6227020800.0,
                                           -1.0 / 39916800.0,
                                           1.0 / 362880.0,
                                           -1.0 / 5040.0,
                                           1.0 / 120.0,
                                           -1.0 / 6.0};

    inline double constantLike (double, double c) noexcept
    {
        return c;
    }

    inline Double2 constantLike (Double2, double c) noexcept
    {
        return Double2::splat (c);
    }

    // The series in x^2 summed in pairs, then pairs of pairs (Estrin), a short chain of dependent
    // steps; one definition for a double and for two in lanes.
    template <typename Value>
    inline Value quarterTurnSine (Value x) noexcept
    {
        // sineTerms runs from the highest power down
        const Value y = x * x;
        const Value y2 = y * y;
        const Value y4 = y2 * y2;
        const auto term = [x] (int i) { return constantLike (x, sineTerms[i]); };
        const auto pair = [&] (int low) { return term (9 - low) + term (8 - low) * y; };
        const Value lowHalf = (pair (0) + pair (2) * y2) + (pair (4) + pair (6) * y2) * y4;
        const Value series = lowHalf + pair (8) * (y4 * y4);
        return x + x * y * series;
    }
} // namespace detail

// sin x for x in [-pi/2, pi/2], within 1e-16 of the exact value.
inline double sineOfQuarterTurn (double x) noexcept
{
    return detail::quarterTurnSine (x);
}

// The same for two values at once, with the bits of the one above in each lane.
inline Double2 sineOfQuarterTurn (Double2 x) noexcept
{
    return detail::quarterTurnSine (x);
}

// Four-point cubic (Catmull-Rom) interpolation around y0 with fraction f.
inline float cubicInterpolate (float ym1, float y0, float y1, float y2, float f) noexcept
{
    return y0 + 0.5f * f *
                    ((y1 - ym1) + f * ((2.0f * ym1 - 5.0f * y0 + 4.0f * y1 - y2) + f * (3.0f * (y0 - y1) + y2 - ym1)));
}

// Cubic read of a circular buffer at a floating position: the position is wrapped into
// [0, length), then the four neighbours around its integer part are taken modulo the length.
inline float readCubicWrapped (const float* data, int length, double position) noexcept
{
    const double p = wrapPosition (position, static_cast<double> (length));
    const int i = static_cast<int> (p);
    const float f = static_cast<float> (p - i);

    // i is inside [0, length), so each neighbour wraps by at most one length.
    const int im1 = i == 0 ? length - 1 : i - 1;
    const int i1 = i + 1 < length ? i + 1 : i + 1 - length;
    const int i2 = i + 2 < length ? i + 2 : i + 2 - length;
    return cubicInterpolate (data[im1], data[i], data[i1], data[i2], f);
}
} // namespace ombrelo::dsp
