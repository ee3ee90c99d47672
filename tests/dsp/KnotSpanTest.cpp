#include "KnotSpan.h"
#include "ExpLogLanes.h"
#include "StageSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
using namespace ombrelo::dsp;

constexpr int span = chunkLength;

// Two smooth curves of a gliding control: an exponential of it and a power of it.
struct Curve
{
    const char* name;
    std::function<Double2 (Double2)> exact;
    std::function<double (double, double, double, double)> sixthDerivative;
};

const Curve exponential{"e^(-2.4 x)", [] (Double2 x) { return detail::expLanes (x * Double2::splat (-2.4)); },
                        [] (double, double, double atLo, double atHi)
                        { return std::pow (2.4, 6.0) * std::max (atLo, atHi); }};
const Curve power{"x^4.2", [] (Double2 x) { return detail::expLanes (detail::powerExponentLanes (x, 4.2)); },
                  [] (double lo, double, double atLo, double) { return 5.68 * atLo / std::pow (lo, 6.0); }};

// The exact curve at every value, rounded to float as the exact path rounds it.
void exactFloats (const Curve& c, const float* x, float* out)
{
    for (int n = 0; n < span; n += 2)
    {
        double v[2];
        c.exact (Double2::set (x[n], x[n + 1])).store (v);
        out[n] = static_cast<float> (v[0]);
        out[n + 1] = static_cast<float> (v[1]);
    }
}

// Runs the knots over x; where they vouch for the span, every float must be the exact one.
bool knotsMatchExactly (const Curve& c, const float* x, const char* what)
{
    alignas (16) float got[span], expected[span];
    exactFloats (c, x, expected);
    const bool interpolated = detail::knotSpans (x, span, c.exact, c.sixthDerivative, got);
    if (interpolated)
        for (int n = 0; n < span; ++n)
            EXPECT_EQ (0, std::memcmp (&got[n], &expected[n], sizeof (float)))
                << c.name << ", " << what << ", sample " << n << ": " << got[n] << " against " << expected[n];
    return interpolated;
}

// A control gliding from `from` by `by` over a span, ending its ramp after `rampLength` samples
// and holding there, as a smoother's float steps give it.
void glide (float from, float by, int rampLength, float* x)
{
    const float step = by / static_cast<float> (rampLength);
    float v = from;
    for (int n = 0; n < span; ++n)
    {
        if (n > 0 && n < rampLength)
            v += step;
        else if (n == rampLength)
            v = from + by;
        x[n] = v;
    }
}

// A glide slow enough for the knots must take them (else a misplaced knot or a dropped order
// would go unseen as a fall back to the exact path), and give the exact floats; one too fast
// for the polynomial must fall back rather than give floats its bound cannot vouch for.
TEST (KnotSpan, SlowGlidesTakeTheKnotsWithTheExactFloatsAndFastOnesFallBack)
{
    struct Case
    {
        const char* name;
        const Curve& curve;
        float from, by;
        int rampLength;
        bool interpolated;
    };
    const Case cases[] = {
        {"slow", exponential, 0.3f, 0.004f, span, true},
        // a cubic through four knots would be some 1e-9 off here, and its floats wrong
        {"brisk", exponential, 0.3f, 0.06f, span, true},
        {"ending inside", exponential, 0.7f, -0.01f, 23, true},
        {"full range", exponential, 0.0f, 1.0f, span, false},
        {"slow", power, 0.5f, 0.002f, span, true},
        {"brisk", power, 0.5f, 0.03f, span, true},
        {"ending inside", power, 0.2f, 0.005f, 41, true},
        {"full range", power, 0.05f, 0.9f, span, false},
    };
    for (const auto& c : cases)
    {
        alignas (16) float x[span];
        glide (c.from, c.by, c.rampLength, x);
        EXPECT_EQ (knotsMatchExactly (c.curve, x, c.name), c.interpolated) << c.curve.name << ", " << c.name;
    }
}

// Every value of a slow glide over the whole range, the spans' values close to a halfway point
// between floats among them: a span the knots vouch for never differs from the exact floats,
// and nearly every span is vouched for.
TEST (KnotSpan, SweepsOfTheWholeRangeGiveTheExactFloats)
{
    for (const Curve* c : {&exponential, &power})
    {
        int spans = 0, interpolated = 0;
        for (float from = 0.02f; from < 1.0f; from += 0.0003f, ++spans)
        {
            alignas (16) float x[span];
            glide (from, 0.0003f, span, x);
            interpolated += knotsMatchExactly (*c, x, "sweep") ? 1 : 0;
        }
        EXPECT_GT (interpolated, spans * 9 / 10) << c->name;

        // a value whose exact double lies just above a halfway point, within the knots' error of
        // it: its float is the one above, which the interpolation alone cannot tell
        float justAbove = 0.3f;
        for (;; justAbove = std::nextafter (justAbove, 1.0f))
        {
            double v[2];
            c->exact (Double2::splat (justAbove)).store (v);
            const float rounded = static_cast<float> (v[0]);
            const double halfway = 0.5 * (static_cast<double> (rounded) + std::nextafter (rounded, 0.0f));
            if (v[0] > halfway && v[0] - halfway < 1e-13 * v[0])
                break;
        }
        alignas (16) float x[span];
        glide (justAbove - 0.001f, 0.002f, span, x);
        x[20] = justAbove;
        knotsMatchExactly (*c, x, "near a halfway point");
    }
}
} // namespace
