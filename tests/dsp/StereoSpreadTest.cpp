#include "StereoSpread.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
using ombrelo::dsp::StereoSpread;

constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

struct Levels
{
    double left = 0.0, right = 0.0;
};

// RMS of each output side over the last half of a left-only sine at spread 0.
Levels leftOnlySine (double hz)
{
    StereoSpread spread;
    spread.prepare ({rate, 512});
    const int n = static_cast<int> (rate); // one second
    Levels sum;
    for (int i = 0; i < n; ++i)
    {
        float l = static_cast<float> (std::sin (twoPi * hz * i / rate)), r = 0.0f;
        spread.process (0.0f, 500.0f, l, r);
        if (i >= n / 2)
        {
            sum.left += static_cast<double> (l) * l;
            sum.right += static_cast<double> (r) * r;
        }
    }
    return {std::sqrt (sum.left / (n / 2)), std::sqrt (sum.right / (n / 2))};
}

TEST (StereoSpread, LowEndIsSummedToMonoWhileHighsKeepTheirSide)
{
    struct Case
    {
        double hz;
        double minRightOverLeft, maxRightOverLeft;
    };
    const Case cases[] = {
        {20.0, 0.9, 1.0},    // well below 120 Hz: nearly the same on both sides
        {2000.0, 0.0, 0.05}, // well above: stays on its side
        {8000.0, 0.0, 0.02},
    };
    for (const auto& c : cases)
    {
        const auto levels = leftOnlySine (c.hz);
        const double ratio = levels.right / levels.left;
        EXPECT_GE (ratio, c.minRightOverLeft) << c.hz << " Hz";
        EXPECT_LE (ratio, c.maxRightOverLeft) << c.hz << " Hz";
    }
}

TEST (StereoSpread, AtZeroSpreadAMonoSignalPassesUnchanged)
{
    StereoSpread spread;
    spread.prepare ({rate, 512});
    ombrelo::test::Noise noise (7u);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = noise.bipolar();
        float l = x, r = x;
        spread.process (0.0f, 500.0f, l, r);
        ASSERT_NEAR (l, x, 1e-6f) << i;
        ASSERT_NEAR (r, x, 1e-6f) << i;
    }
}

TEST (StereoSpread, FullSpreadWidensTheSideBy65Percent)
{
    // the first sample, before the pan has moved: the side of the output over the side of the
    // same input at spread 0
    float out[2][2];
    for (int s = 0; s < 2; ++s)
    {
        StereoSpread spread;
        spread.prepare ({rate, 512});
        out[s][0] = 0.25f;
        out[s][1] = -0.75f;
        spread.process (static_cast<float> (s), 500.0f, out[s][0], out[s][1]);
    }
    const float midInput = (0.25f - 0.75f) / 2.0f;
    for (int s = 0; s < 2; ++s) // the mid passes untouched, the low band included
        EXPECT_NEAR ((out[s][0] + out[s][1]) / 2.0f, midInput, 1e-6f) << "spread " << s;
    EXPECT_NEAR ((out[1][0] - out[1][1]) / (out[0][0] - out[0][1]), 1.65f, 1e-5f);
}

// A mono tone at full spread: the auto-pan takes the left side to silence a quarter period in and
// the right side three quarters in, at constant power; the period follows the delay time.
TEST (StereoSpread, AutoPanPeriodFollowsTheTimeWithinItsLimits)
{
    struct Case
    {
        float timeMs;
        double periodSeconds;
    };
    const Case cases[] = {
        {18.0f, 2.027}, // shortest time
        {500.0f, 2.75},
        {4000.0f, 8.0},
        {18000.0f, 12.0}, // longest period
    };

    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (StereoSpread::autoPanPeriodSeconds (c.timeMs), c.periodSeconds) << c.timeMs;

        StereoSpread spread;
        spread.prepare ({rate, 512});
        const int period = static_cast<int> (c.periodSeconds * rate);
        int quietestLeft = 0, quietestRight = 0;
        float leftMin = 10.0f, rightMin = 10.0f, powerMin = 10.0f, powerMax = 0.0f;

        for (int i = 0; i < period; ++i)
        {
            const float x = (i % 2 == 0) ? 0.5f : -0.5f; // far above the mono low end
            float l = x, r = x;
            spread.process (1.0f, c.timeMs, l, r);
            if (std::abs (l) < leftMin)
            {
                leftMin = std::abs (l);
                quietestLeft = i;
            }
            if (std::abs (r) < rightMin)
            {
                rightMin = std::abs (r);
                quietestRight = i;
            }
            if (i > 1000)
            {
                powerMin = std::min (powerMin, l * l + r * r);
                powerMax = std::max (powerMax, l * l + r * r);
            }
        }

        EXPECT_NEAR (quietestLeft, period / 4, period / 500) << c.timeMs;
        EXPECT_NEAR (quietestRight, 3 * period / 4, period / 500) << c.timeMs;
        EXPECT_LT (leftMin, 0.02f) << c.timeMs;
        EXPECT_LT (powerMax / powerMin, 1.05f) << c.timeMs; // constant power across the pan
    }
}
} // namespace

namespace
{
// Spread and time gliding over a chunk, each sample with its own values, give the same bits as
// the same values sample by sample.
TEST (StereoSpread, GlidingControlsInChunksMatchSampleBySample)
{
    StereoSpread chunked, single;
    chunked.prepare ({rate, 512});
    single.prepare ({rate, 512});
    ombrelo::test::Noise noise (31u);
    constexpr int count = 200;
    for (int block = 0; block < 240; ++block)
    {
        float spread[count], timeMs[count], l[count], r[count];
        for (int i = 0; i < count; ++i)
        {
            const float t = static_cast<float> ((block * count + i) % 9000) / 9000.0f;
            spread[i] = t;
            timeMs[i] = block % 3 == 0 ? 500.0f : 18.0f + 12000.0f * t; // held for some blocks
            l[i] = noise.bipolar();
            r[i] = noise.bipolar();
        }
        float sl[count], sr[count];
        std::copy (l, l + count, sl);
        std::copy (r, r + count, sr);
        chunked.process (ombrelo::dsp::SampleValues<float>::of (spread), ombrelo::dsp::SampleValues<float>::of (timeMs),
                         l, r, count);
        for (int i = 0; i < count; ++i)
        {
            single.process (spread[i], timeMs[i], sl[i], sr[i]);
            ASSERT_EQ (sl[i], l[i]) << block << " " << i;
            ASSERT_EQ (sr[i], r[i]) << block << " " << i;
        }
    }
}
} // namespace
