#include "TapeAge.h"

#include "support/Noise.h"
#include "support/PrepareStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using ombrelo::dsp::TapeAge;
using ombrelo::test::prepareStage;

namespace
{
// What a run at a steady motion shows of its dropouts, measured on the output alone.
struct DropoutRanges
{
    int count = 0;
    double shortestGap = 1e9, longestGap = 0.0;       // seconds of untouched tape between dips
    double shortestLength = 1e9, longestLength = 0.0; // seconds from the dip's first to last sample
    double shallowest = 1e9, deepest = 0.0;           // dB at the bottom of the dip
};

// A steady tone of 0.5 through the tape: the read of a constant is the constant, so once the
// motion has settled the output over 0.5 is exactly the dropout gain, mixed in by the motion.
DropoutRanges measureDropouts (double rate, float motionPercent, double seconds)
{
    TapeAge tape;
    prepareStage (tape, rate, 512);
    const float m = motionPercent * 0.01f;
    const int settle = static_cast<int> (2.0 * rate);
    const int total = static_cast<int> (seconds * rate);

    DropoutRanges ranges;
    std::vector<float> l (512), r (512);
    int runStart = -1, lastEnd = -1;
    float lowest = 1.0f;
    for (int start = 0; start < total; start += 512)
    {
        tape.setMotion (motionPercent);
        std::fill (l.begin(), l.end(), 0.5f);
        std::fill (r.begin(), r.end(), 0.5f);
        tape.process (l.data(), r.data(), 512);
        for (int i = 0; i < 512; ++i)
        {
            const int n = start + i;
            EXPECT_EQ (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
            const float gain = 1.0f - (1.0f - l[static_cast<size_t> (i)] / 0.5f) / m;
            const bool dipping = l[static_cast<size_t> (i)] < 0.5f;
            if (dipping && runStart < 0)
            {
                runStart = n;
                lowest = gain;
            }
            else if (dipping)
            {
                lowest = std::min (lowest, gain);
            }
            else if (runStart >= 0)
            {
                // the dip's first and last samples sit at a gain of exactly 1
                if (runStart > settle && lastEnd >= 0)
                {
                    ++ranges.count;
                    const double gap = (runStart - lastEnd - 3) / rate;
                    const double length = (n - runStart + 2) / rate;
                    const double depth = -20.0 * std::log10 (static_cast<double> (lowest));
                    ranges.shortestGap = std::min (ranges.shortestGap, gap);
                    ranges.longestGap = std::max (ranges.longestGap, gap);
                    ranges.shortestLength = std::min (ranges.shortestLength, length);
                    ranges.longestLength = std::max (ranges.longestLength, length);
                    ranges.shallowest = std::min (ranges.shallowest, depth);
                    ranges.deepest = std::max (ranges.deepest, depth);
                }
                lastEnd = n - 1;
                runStart = -1;
            }
        }
    }
    return ranges;
}
// The smallest and largest of many uniform draws lie within reach of the range's ends, and
// never further out than rounding to whole samples allows.
void expectFillsRange (double lowest, double highest, const double (&range)[2], double reach, double slack,
                       const std::string& label)
{
    EXPECT_GE (lowest, range[0] - slack) << label;
    EXPECT_LE (lowest, range[0] + reach) << label;
    EXPECT_LE (highest, range[1] + slack) << label;
    EXPECT_GE (highest, range[1] - reach) << label;
}
} // namespace

// At a steady motion the gaps, lengths and depths of the dropouts are drawn uniformly from ranges
// that the motion sets: over a long run they must fill each range to both of its ends. At 90 %
// the extreme share of the motion is 0.51; at 100 % it is 1.
TEST (TapeAgeDropouts, GapsLengthsAndDepthsReachBothEndsOfTheirRanges)
{
    struct Case
    {
        float motion;
        double seconds;
        double gap[2], length[2], depth[2];
        double gapReach, lengthReach; // how close the run comes to each end, in seconds
    };
    const Case cases[] = {
        {100.0f, 1500.0, {0.16, 0.85}, {0.1, 0.7}, {4.8, 6.0}, 0.0015, 0.0015},
        {90.0f, 3000.0, {0.816327, 2.686735}, {0.068163, 0.649883}, {3.196447, 5.514997}, 0.01, 0.004},
    };
    constexpr double rate = 4000.0; // the ranges scale with the rate; a low one makes an hour cheap
    for (const auto& c : cases)
    {
        const auto ranges = measureDropouts (rate, c.motion, c.seconds);
        const std::string label = "motion " + std::to_string (c.motion);
        EXPECT_GT (ranges.count, 1000) << label;
        expectFillsRange (ranges.shortestGap, ranges.longestGap, c.gap, c.gapReach, 1.0 / rate, label + " gap");
        expectFillsRange (ranges.shortestLength, ranges.longestLength, c.length, c.lengthReach, 1.0 / rate,
                          label + " length");
        expectFillsRange (ranges.shallowest, ranges.deepest, c.depth, 0.01, 1e-4, label + " depth");
    }
}

// Silence at rest, then the motion turned up together with a step of 1: until the reads reach
// the step (the read lies at least 10 ms back) the output is 1 minus the motion, which closes on
// its target by a factor of e every 40 ms.
TEST (TapeAgeMotion, GlidesToItsTargetWithAFortyMillisecondTimeConstant)
{
    constexpr double rate = 48000.0;
    TapeAge tape;
    prepareStage (tape, rate, 512);
    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    for (int b = 0; b < 40; ++b)
    {
        tape.setMotion (0.0f);
        tape.process (l.data(), r.data(), 512);
    }

    tape.setMotion (100.0f);
    constexpr int n = 400;
    std::fill (l.begin(), l.end(), 1.0f);
    std::fill (r.begin(), r.end(), 1.0f);
    tape.process (l.data(), r.data(), n);
    const double timeConstant = (n - 1) / (rate * -std::log (static_cast<double> (l[n - 1]) / l[0]));
    EXPECT_NEAR (timeConstant, 0.04, 0.0002);
}

namespace
{
// The read head's speed at every sample of a run at a steady motion, as a pitch offset in cents,
// with the pull back towards the 45 ms centre (8 cents at the full 35 ms swing) taken out: what
// is left is the wow and the flutter, scaled by the root of the motion.
struct SpeedRun
{
    double largestSwing = 0.0;                            // cents
    double largestKink = 0.0;                             // cents per sample per sample: where a flutter target jumps
    double largestOffset = 0.0;                           // cents, pull included
    double shortestDistance = 1e9, longestDistance = 0.0; // seconds
};

SpeedRun measureSpeed (double rate, float motionPercent, double seconds)
{
    TapeAge tape;
    prepareStage (tape, rate, 256);
    const double centre = 0.045 * rate, pull = 8.0 / (0.035 * rate);
    SpeedRun run;
    double previousSwing = 0.0, previousStep = 0.0;
    double distance = tape.getReadDistance();
    const int total = static_cast<int> (seconds * rate), settle = static_cast<int> (1.0 * rate);
    for (int i = 0; i < total; ++i)
    {
        if (i % 256 == 0)
            tape.setMotion (motionPercent);
        float l = 0.0f, r = 0.0f;
        tape.process (l, r);
        const double next = tape.getReadDistance();
        const double cents = 1200.0 * std::log2 (1.0 - (next - distance));
        const double swing = cents - (distance - centre) * pull;
        distance = next;
        if (i < settle)
        {
            previousSwing = swing;
            continue;
        }
        run.largestOffset = std::max (run.largestOffset, std::abs (cents));
        run.shortestDistance = std::min (run.shortestDistance, distance / rate);
        run.longestDistance = std::max (run.longestDistance, distance / rate);
        // at the speed limit and at the ends of the range the swing is not what moved the head
        const bool free = std::abs (cents) < 30.999 && distance > 0.0101 * rate && distance < 0.0799 * rate;
        const double step = swing - previousSwing;
        if (free)
        {
            run.largestSwing = std::max (run.largestSwing, std::abs (swing));
            run.largestKink = std::max (run.largestKink, std::abs (step - previousStep));
        }
        previousSwing = swing;
        previousStep = step;
    }
    return run;
}
} // namespace

// A flutter target that jumps from one end of its range to the other bends the speed by twice the
// depth times the glide's step; the wow, ten times slower, bends it far less. Below 65 % motion
// the flutter swings by 9 cents and glides in 28 ms, at full motion by 27 cents in 10 ms; wow and
// flutter together reach 31 cents below 65 %. All of it scales with the root of the motion.
TEST (TapeAgeFlutter, DepthAndGlideAreAsDesigned)
{
    struct Case
    {
        float motion;
        double flutterDepth, flutterGlideSeconds, swingDepth;
    };
    constexpr double rate = 8000.0;
    for (const auto& c : {Case{50.0f, 9.0, 0.028, 31.0}, Case{100.0f, 27.0, 0.01, 0.0}})
    {
        const auto run = measureSpeed (rate, c.motion, 600.0);
        const double root = std::sqrt (c.motion * 0.01);
        const double kink = 2.0 * c.flutterDepth * root * (1.0 - std::exp (-1.0 / (c.flutterGlideSeconds * rate)));
        const std::string label = "motion " + std::to_string (c.motion);
        EXPECT_LE (run.largestKink, kink * 1.003) << label;
        EXPECT_GE (run.largestKink, kink * 0.97) << label;
        if (c.swingDepth > 0.0)
        {
            EXPECT_LE (run.largestSwing, c.swingDepth * root * 1.002) << label;
            EXPECT_GE (run.largestSwing, c.swingDepth * root * 0.97) << label;
        }
    }
}

// However the wow and flutter add up, the head never runs more than 31 cents off, and at full
// motion it gets there.
TEST (TapeAgeWow, SpeedReachesItsLimitAndNoMore)
{
    const auto run = measureSpeed (8000.0, 100.0f, 60.0);
    EXPECT_NEAR (run.largestOffset, 31.0, 1e-6);
}

// An impulse at the start comes back from the head's resting place, 45 ms behind the write; the
// head has had no time to wander far, and the motion is well on its way up.
TEST (TapeAgeWow, ReadStartsAtTheCentreDelay)
{
    constexpr double rate = 48000.0;
    TapeAge tape;
    prepareStage (tape, rate, 512);
    int loudest = -1;
    float peak = 0.0f;
    for (int i = 0; i < static_cast<int> (0.1 * rate); ++i)
    {
        if (i % 512 == 0)
            tape.setMotion (100.0f);
        float l = i == 0 ? 1.0f : 0.0f, r = l;
        tape.process (l, r);
        if (i > 10 && std::abs (l) > peak)
        {
            peak = std::abs (l);
            loudest = i;
        }
    }
    EXPECT_NEAR (loudest / rate, 0.045, 0.0005);
    EXPECT_GT (peak, 0.5f);
}

// The block-wise tape gives what the per-sample tape gives over a run long enough to meet dropouts
// at every motion, the wow's turns at both ends of the range and motions that come and go,
// with the motion moved between blocks of changing length.
TEST (TapeAgeBlocks, MatchPerSampleOverALongRunWithTheMotionMoving)
{
    constexpr double rate = 4000.0;
    const int n = static_cast<int> (60.0 * rate);
    const auto left = ombrelo::test::noise (n, 31u);
    const auto right = ombrelo::test::noise (n, 32u);
    const float motions[] = {100.0f, 100.0f, 0.0f, 35.0f, 80.0f, 0.0f, 0.0f, 100.0f, 0.05f, 65.0f, 90.0f};

    TapeAge perSample, blockWise;
    prepareStage (perSample, rate, 700);
    prepareStage (blockWise, rate, 700);
    auto l = left, r = right, lb = left, rb = right;
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int count = std::min (n - start, 1 + (b * 97) % 700);
        const float motion = motions[(b / 9) % std::size (motions)];
        perSample.setMotion (motion);
        blockWise.setMotion (motion);
        for (int i = start; i < start + count; ++i)
            perSample.process (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
        blockWise.process (lb.data() + start, rb.data() + start, count);
        start += count;
    }
    EXPECT_EQ (lb, l);
    EXPECT_EQ (rb, r);
}
