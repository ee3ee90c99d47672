/*
 * Measures vectorised exp, log and power against the standard library's long double functions, in
 * two stages. The double lanes are held to a relative error; the float lanes, whose results are
 * rounded once more, are held to a distance in ulps and to a small share of values not correctly
 * rounded. Sweeps cover the ranges, and a last test pins single points such as zero and underflow.
 */
#include "ExpLogLanes.h"

#include "support/UlpDistance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace ombrelo::dsp;
using ombrelo::test::ulpDistance;

// The difference is taken in long double, so the subtraction adds no double rounding of its own.
// The exact value must not be zero.
double relativeError (double got, long double exact)
{
    return static_cast<double> (std::fabs ((static_cast<long double> (got) - exact) / exact));
}

// The double lanes against long double over their whole range, the two lanes given different
// values so that a mix-up of lanes shows.
TEST (ExpLogLanes, DoubleExpAndLogStayWithinTheirBoundsOfTheExactValue)
{
    double worstExp = 0.0, worstLog = 0.0;
    // The limits keep the first lane's result a normal double: e^-708 is about 3.3e-308 and e^709
    // about 8.2e307. The second lane runs the other way at half the pace, from 354 to about -354.
    for (double x = -708.0; x < 709.0; x += 0.00071)
    {
        double out[2];
        detail::expLanes (Double2::set (x, -0.5 * x)).store (out);
        worstExp = std::max ({worstExp, relativeError (out[0], std::exp (static_cast<long double> (x))),
                              relativeError (out[1], std::exp (static_cast<long double> (-0.5 * x)))});
    }
    EXPECT_LT (worstExp, 5e-14);

    const auto checkLog = [&worstLog] (double x)
    {
        // The reciprocal gives the second lane a logarithm of opposite sign, and it stays finite
        // because the sweeps keep x between 1e-300 and 1e300.
        const double in[2] = {x, 1.0 / x};
        double out[2];
        detail::logLanes (Double2::load (in)).store (out);
        for (int k = 0; k < 2; ++k)
        {
            const long double exact = std::log (static_cast<long double> (in[k]));
            // ln 1 is zero, which a relative error cannot divide by, so there the result must be
            // exactly zero.
            if (exact != 0.0L)
                worstLog = std::max (worstLog, relativeError (out[k], exact));
            else
                EXPECT_EQ (out[k], 0.0);
        }
    };
    for (double x = 1e-300; x < 1e300; x *= 1.0007)
        checkLog (x);
    // The sweep above puts only about 2000 points between 0.5 and 2; this one puts over a million
    // there.
    for (double x = 0.5; x < 2.0; x += 1.1e-6) // where ln x is small and its relative error shows
        checkLog (x);
    EXPECT_LT (worstLog, 2e-15);
}

// The float results are the correctly rounded values, but for the rare exact value that lies
// within the double lanes' error of a halfway point; and a value gives the same bits in any lane.
struct FloatCase
{
    const char* name;
    float from, to;
    // Must return a larger float than it was given, or the sweep never ends.
    std::function<float (float)> next;
    std::function<Float4 (Float4)> lanes;
    std::function<long double (float)> exact;
};

TEST (ExpLogLanes, FloatExpAndPowerRoundCorrectlyInEveryLane)
{
    // The references widen the same float exponent the lanes get, 4.2f and not 4.2, so its
    // rounding is not counted as an error. Starting at 1e-9 keeps x^4.2 near 1.6e-38, just above
    // the smallest normal float.
    const FloatCase cases[] = {
        {"exp", -8.0f, 3.0f, [] (float x) { return x + 9.7e-6f; }, [] (Float4 x) { return detail::expLanes (x); },
         [] (float x) { return std::exp (static_cast<long double> (x)); }},
        {"x^4.2", 1e-9f, 1.0f, [] (float x) { return x * 1.00001f; },
         [] (Float4 x) { return detail::powLanes (x, 4.2f); },
         [] (float x) { return std::pow (static_cast<long double> (x), static_cast<long double> (4.2f)); }},
        {"x^0.8", 1e-9f, 1.0f, [] (float x) { return x * 1.000013f; },
         [] (Float4 x) { return detail::powLanes (x, 0.8f); },
         [] (float x) { return std::pow (static_cast<long double> (x), static_cast<long double> (0.8f)); }},
    };
    for (const auto& c : cases)
    {
        long inputs = 0, rounded = 0, worstUlps = 0;
        for (float x = c.from; x <= c.to; x = c.next (x))
        {
            float out[4];
            // x sits in lanes 0 and 2 here and in lanes 1 and 3 below, so all four are compared;
            // the other values are only neighbours.
            c.lanes (Float4::set (x, 1.0f, x, -1.0f)).store (out);
            float shifted[4];
            c.lanes (Float4::set (0.5f, x, 0.25f, x)).store (shifted);
            ASSERT_EQ (out[0], out[2]) << c.name << " at " << x;
            ASSERT_EQ (out[0], shifted[1]) << c.name << " at " << x;
            ASSERT_EQ (out[0], shifted[3]) << c.name << " at " << x;

            const float exact = static_cast<float> (c.exact (x));
            ++inputs;
            rounded += out[0] == exact ? 1 : 0;
            worstUlps = std::max (worstUlps, ulpDistance (out[0], exact));
        }
        EXPECT_LE (worstUlps, 1) << c.name;
        // The division is between integers: about 1.1 million inputs to exp allow 11 misses.
        EXPECT_LE (inputs - rounded, inputs / 100000) << c.name << ": " << inputs - rounded << " of " << inputs;
    }
}

TEST (ExpLogLanes, PowerAndExpKeepTheirExactPoints)
{
    float out[4];
    detail::powLanes (Float4::set (0.0f, 1.0f, 1e-40f, 0.5f), 4.2f).store (out);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 1.0f);
    EXPECT_EQ (out[2], 0.0f); // far below the smallest float
    EXPECT_EQ (out[3], static_cast<float> (std::pow (0.5L, static_cast<long double> (4.2f))));
    EXPECT_EQ (detail::expLanes (Float4::splat (0.0f)).lane<0>(), 1.0f);
    // e^-120 is about 8e-53, below even the smallest subnormal float, so it must come out as zero.
    EXPECT_EQ (detail::expLanes (Float4::splat (-120.0f)).lane<0>(), 0.0f);
}
} // namespace
