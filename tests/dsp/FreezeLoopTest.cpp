#include "FreezeLoop.h"

#include "support/PrepareStage.h"
#include "support/UlpDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using ombrelo::dsp::FreezeLoop;
using ombrelo::test::prepareStage;
using ombrelo::test::ulpDistance;

namespace
{
constexpr double rate = 48000.0;
constexpr float ceiling = 0.89f;

// The loop limiter's gain after a frozen loop held at level for n samples, read off one quiet
// probe sample after it (the probe, far under the ceiling, moves the gain by a hair only).
float gainAfter (float level, int n)
{
    FreezeLoop loop;
    prepareStage (loop, rate, 512, true);
    for (int i = 0; i < n; ++i)
    {
        float l = level, r = -level;
        loop.process (l, r);
    }
    float l = 0.01f, r = 0.01f;
    loop.process (l, r);
    return l / 0.01f;
}
} // namespace

// Magnitudes up to 0.89 pass; above, they bend along a tanh towards 0.98, on both signs alike.
TEST (FreezeLoopCeiling, SoftCeilingBendsAboveItsKneeTowardsItsLimit)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {
        {0.5f, 0.5f},
        {0.89f, 0.89f},
        {1.0f, 0.89f + 0.09f * std::tanh (0.11f / 0.09f)},
        {-1.3f, -(0.89f + 0.09f * std::tanh (0.41f / 0.09f))},
        {10.0f, 0.98f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FreezeLoop::softCeiling (c.in), c.out, 2e-6f) << c.in;
}

// Against the bend worked out in double, on a dense sweep from under the knee to far past it and
// on the floats either side of the knee, both signs: within an ulp everywhere.
TEST (FreezeLoopCeiling, SoftCeilingStaysWithinAnUlpOfTheExactBend)
{
    const double knee = static_cast<double> (ceiling), width = static_cast<double> (static_cast<float> (0.98 - 0.89));
    const auto exact = [=] (float v)
    {
        const double m = std::abs (static_cast<double> (v));
        const double bent = m <= knee ? m : knee + width * std::tanh ((m - knee) / width);
        return static_cast<float> (v < 0.0f ? -bent : bent);
    };

    std::vector<float> values;
    for (double m = 0.8; m < 3.0; m += 3.0e-6)
        values.push_back (static_cast<float> (m));
    values.push_back (ceiling);
    for (float above = ceiling, below = ceiling; values.size() < 1'000'000;)
    {
        values.push_back (above = std::nextafter (above, 2.0f));
        values.push_back (below = std::nextafter (below, 0.0f));
    }
    for (float far : {5.0f, 1.0e3f, 3.0e38f, std::numeric_limits<float>::infinity()})
        values.push_back (far);

    long worstUlps = 0;
    float worst = 0.0f;
    for (const float m : values)
        for (const float v : {m, -m})
        {
            const long d = ulpDistance (FreezeLoop::softCeiling (v), exact (v));
            if (d > worstUlps)
            {
                worstUlps = d;
                worst = v;
            }
        }
    EXPECT_LE (worstUlps, 1) << "at " << worst;
    EXPECT_TRUE (std::isnan (FreezeLoop::softCeiling (std::numeric_limits<float>::quiet_NaN())));
}

// A frozen loop driven above its ceiling is pulled down to it with a 0.5 ms attack, held there,
// and let go with a 120 ms release once it falls back under.
TEST (FreezeLoopLimiter, PullsALoudLoopToItsCeilingThenReleasesIt)
{
    const float level = 1.2f, target = ceiling / level;
    const int attack = static_cast<int> (0.0005 * rate);
    EXPECT_NEAR (gainAfter (level, attack), target + (1.0f - target) * std::exp (-1.0f), 2e-3f * (1.0f - target));
    EXPECT_NEAR (gainAfter (level, 20 * attack), target, 1e-4f);

    FreezeLoop loop;
    prepareStage (loop, rate, 512, true);
    for (int i = 0; i < static_cast<int> (0.05 * rate); ++i)
    {
        float l = level, r = level;
        loop.process (l, r);
        if (i > 20 * attack)
            ASSERT_NEAR (l, ceiling, 1e-5f) << i; // held at the ceiling, under the soft bend
    }
    const int release = static_cast<int> (0.12 * rate);
    for (int i = 1; i <= 3 * release; ++i)
    {
        float l = 0.5f, r = -0.5f;
        loop.process (l, r);
        if (i % release == 0)
        {
            const float expected = 1.0f - (1.0f - target) * std::exp (-static_cast<float> (i / release));
            EXPECT_NEAR (l / 0.5f, expected, 2e-3f * (1.0f - target)) << i;
        }
    }
}

TEST (FreezeLoopLimiter, LeavesTheWetAloneWhenNotFrozen)
{
    FreezeLoop loop;
    prepareStage (loop, rate, 512, false);
    for (const float v : {0.3f, 2.0f, -5.0f})
    {
        float l = v, r = -v;
        loop.process (l, r);
        EXPECT_EQ (l, v);
        EXPECT_EQ (r, -v);
    }
}

// The frozen output is the soft ceiling 11 dB down; switching off fades it out linearly over
// 30 ms and then ends the freeze.
TEST (FreezeLoopOutput, SitsElevenDecibelsDownAndFadesOutOverThirtyMilliseconds)
{
    for (const double testRate : {8000.0, 48000.0})
    {
        FreezeLoop loop;
        prepareStage (loop, testRate, 512, true);
        float l = 0.5f, r = -0.5f;
        loop.shapeOutput (l, r);
        const float down = std::pow (10.0f, -11.0f / 20.0f);
        EXPECT_NEAR (l, 0.5f * down, 1e-6f);
        EXPECT_NEAR (r, -0.5f * down, 1e-6f);

        loop.handleEdge (false);
        const int length = static_cast<int> (std::lround (0.03 * testRate));
        int ended = -1;
        for (int i = 0; i < 2 * length && ended < 0; ++i)
        {
            float a = 0.5f, b = 0.5f;
            loop.shapeOutput (a, b);
            EXPECT_NEAR (a, 0.5f * down * static_cast<float> (length - 1 - i) / static_cast<float> (length), 1e-6f)
                << testRate << " " << i;
            if (loop.advanceRelease())
                ended = i + 1;
        }
        EXPECT_EQ (ended, length) << testRate;
        EXPECT_FALSE (loop.isFrozen());
    }
}
