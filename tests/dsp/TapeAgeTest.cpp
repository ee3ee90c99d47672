#include "TapeAge.h"

#include "support/BlockWise.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using ombrelo::dsp::TapeAge;
using ombrelo::test::noise;

namespace
{
constexpr double rate = 48000.0;
// The spacing of the setMotion calls as well as the size given to prepare, so the two stay in
// agreement.
constexpr int block = 256;

// Stereo render with the motion set at every block start; returns left and right interleaved.
std::vector<float> render (TapeAge& tape, const std::vector<float>& in, float motionPercent)
{
    std::vector<float> out;
    out.reserve (2 * in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i % block == 0)
            tape.setMotion (motionPercent);
        // The sides differ in sign and level, so a render that mixed up the channels would not
        // compare equal.
        float l = in[i], r = -0.5f * in[i];
        tape.process (l, r);
        out.push_back (l);
        out.push_back (r);
    }
    return out;
}
} // namespace

TEST (TapeAge, ZeroMotionLeavesTheSignalUntouched)
{
    TapeAge tape;
    tape.prepare ({rate, block});

    const auto in = noise (3 * static_cast<int> (rate), 777u);
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i % block == 0)
            tape.setMotion (0.0f);
        float l = in[i], r = -in[i];
        tape.process (l, r);
        ASSERT_EQ (l, in[i]) << i;
        ASSERT_EQ (r, -in[i]) << i;
        ASSERT_EQ (tape.getDropoutRemaining(), 0) << i; // no dropout is ever drawn
        ASSERT_EQ (tape.getDropoutGain(), 1.0f) << i;
    }
}

TEST (TapeAge, FullMotionStaysWithinItsRanges)
{
    TapeAge tape;
    tape.prepare ({rate, block});

    const double minDistance = std::max (0.01 * rate, 8.0);
    const double maxDistance = 0.08 * rate;
    double previous = tape.getReadDistance();
    double largestOffset = 0.0;
    int settledDropouts = 0;

    for (int i = 0; i < 50 * static_cast<int> (rate); ++i)
    {
        if (i % block == 0)
            tape.setMotion (100.0f);

        const int remainingBefore = tape.getDropoutRemaining();
        float l = 0.25f, r = 0.25f;
        tape.process (l, r);

        const double distance = tape.getReadDistance();
        ASSERT_GE (distance, minDistance - 1e-9) << i;
        ASSERT_LE (distance, maxDistance + 1e-9) << i;

        // The speed over this sample, as a pitch offset in cents.
        const double cents = 1200.0 * std::log2 (1.0 - (distance - previous));
        ASSERT_LE (std::abs (cents), 31.0 + 1e-6) << i;
        largestOffset = std::max (largestOffset, std::abs (cents));
        previous = distance;

        const float gain = tape.getDropoutGain();
        ASSERT_LE (gain, 1.0f) << i;
        ASSERT_GE (gain, std::pow (10.0f, -tape.getDropoutDepth() / 20.0f) - 1e-6f) << i;

        // A dropout drawn once the motion has settled at its extreme.
        if (remainingBefore == 0 && tape.getDropoutRemaining() > 0 && tape.getMotion() > 0.999f)
        {
            ++settledDropouts;
            const double gap = tape.getDropoutTimer() / rate;
            const double length = tape.getDropoutLength() / rate;
            EXPECT_GE (gap, 0.16 - 1.0 / rate) << i;
            EXPECT_LE (gap, 0.85 + 1.0 / rate) << i;
            EXPECT_GE (length, 0.1 - 1.0 / rate) << i;
            EXPECT_LE (length, 0.7 + 1.0 / rate) << i;
            EXPECT_GE (tape.getDropoutDepth(), 4.8f - 1e-4f) << i;
            EXPECT_LE (tape.getDropoutDepth(), 6.0f + 1e-4f) << i;
        }
    }

    EXPECT_GT (largestOffset, 20.0); // wow and flutter really move the read head
    EXPECT_GE (settledDropouts, 10);
}

// Turning the motion up from 0 must not leave the user waiting on a gap drawn while the motion
// was still near 0: once the motion has settled, the first audible dropout comes within the
// longest gap of that motion (0.85 s at full motion, 2.8 + 18 (1 - m) s below the extreme range).
TEST (TapeAge, FirstAudibleDropoutAfterTheMotionRisesComesWithinTheLongestGap)
{
    struct Case
    {
        float motionPercent;
        double longestGapSeconds;
    };
    const Case cases[] = {{100.0f, 0.85}, {50.0f, 11.8}};

    for (const auto& c : cases)
    {
        TapeAge tape;
        tape.prepare ({rate, block});

        const float settled = 0.999f * c.motionPercent * 0.01f;
        int settledAt = -1, firstAudible = -1;
        const int limit = static_cast<int> ((c.longestGapSeconds + 2.0) * rate);
        for (int i = 0; i < limit && firstAudible < 0; ++i)
        {
            if (i % block == 0)
                tape.setMotion (c.motionPercent);
            const int remainingBefore = tape.getDropoutRemaining();
            float l = 0.25f, r = 0.25f;
            tape.process (l, r);

            if (settledAt < 0 && tape.getMotion() >= settled)
                settledAt = i;
            // a dropout of at least 1 dB starts here (the first one, drawn near 0, is far shallower)
            if (remainingBefore == 0 && tape.getDropoutRemaining() > 0 && tape.getDropoutDepth() >= 1.0f)
                firstAudible = i;
        }

        ASSERT_GE (settledAt, 0) << c.motionPercent;
        EXPECT_GE (firstAudible, 0) << c.motionPercent << " %: no audible dropout at all";
        if (firstAudible >= 0)
            EXPECT_LE ((firstAudible - settledAt) / rate, c.longestGapSeconds + 1.0 / rate) << c.motionPercent;
    }
}

TEST (TapeAge, SequenceRepeatsFromEveryStart)
{
    const auto in = noise (4 * static_cast<int> (rate), 777u);

    TapeAge tape;
    tape.prepare ({rate, block});
    const auto first = render (tape, in, 100.0f);

    tape.reset();
    EXPECT_EQ (render (tape, in, 100.0f), first);

    tape.prepare ({rate, block});
    EXPECT_EQ (render (tape, in, 100.0f), first);

    TapeAge other;
    other.prepare ({rate, block});
    render (other, in, 40.0f);
    other.reset();
    EXPECT_EQ (render (other, in, 100.0f), first);
}

TEST (TapeAge, DropoutGainDipsAndReturnsToOne)
{
    struct Case
    {
        // remaining counts down from the full length to 1, so the first sample of a dropout has
        // remaining equal to length.
        int remaining, length;
        float depthDb, gain;
    };
    // The dip in decibels is the depth times sin squared of the way through. For 3 of 5 the way is
    // 2/4, so the full 4.8 dB apply and the gain is 0.575. With two samples only the start and the
    // end exist, and both have gain 1.
    const Case cases[] = {
        {2, 2, 6.0f, 1.0f}, // a two-sample dropout is inaudible
        {1, 2, 6.0f, 1.0f},         {3, 3, 6.0f, 1.0f}, {2, 3, 6.0f, 0.501187234f},
        {1, 3, 6.0f, 1.0f},         {5, 5, 4.8f, 1.0f}, {4, 5, 4.8f, 0.758577575f}, // quarter way: half the depth in dB
        {3, 5, 4.8f, 0.575439937f}, {1, 5, 4.8f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (TapeAge::dropoutGain (c.remaining, c.length, c.depthDb), c.gain, 1e-6f)
            << c.remaining << " of " << c.length;
}

TEST (TapeAge, SpeedAndDropoutCurvesMatchTheLibraryFunctions)
{
    double worstSpeed = 0.0;
    // The small uneven step gives some 4500 points across the range, most of them away from round
    // values.
    for (double cents = -31.0; cents <= 31.0; cents += 0.0137)
        worstSpeed =
            std::max (worstSpeed, std::abs (TapeAge::speedRatio (cents) / std::pow (2.0, cents / 1200.0) - 1.0));
    // Less than two steps of double precision at 1, so the faster curve is as good as the
    // library's for this use.
    EXPECT_LT (worstSpeed, 4e-16);

    // the gain is a float: the curve must round to the library's value or a neighbour of it
    for (const int length : {2, 3, 5, 997, 33600})
        for (const float depth : {0.5f, 4.8f, 6.0f})
            for (int remaining = length; remaining >= 1; remaining -= std::max (1, length / 211))
            {
                // The divisor of 1 for short dropouts avoids dividing by zero at a length of 1 and
                // gives the same result at a length of 2.
                const double x = static_cast<double> (length - remaining) / (length >= 3 ? length - 1 : 1);
                const double s = std::sin (3.14159265358979323846 * x);
                const auto expected = static_cast<float> (std::pow (10.0, -depth * (s * s) / 20.0));
                const float gain = TapeAge::dropoutGain (remaining, length, depth);
                // The gap to the next float above the expected value serves as the tolerance, so
                // it shrinks with the gain instead of being a fixed amount.
                ASSERT_LE (std::abs (gain - expected), std::nextafter (expected, 2.0f) - expected)
                    << remaining << " of " << length << ", " << depth << " dB";
            }
}

TEST (TapeAge, BlockWiseProcessMatchesPerSampleAndTreatsBothChannelsAlike)
{
    const int n = 3 * static_cast<int> (rate);
    // Different seeds give the sides unrelated noise, so treatment that depends on the channel
    // cannot hide behind equal input.
    const auto left = noise (n, 1u);
    const auto right = noise (n, 2u);

    // Covers the untouched path, a middle setting and the extreme, where dropouts occur. The
    // lambda hands the setting to the shared helper, which knows nothing of motion.
    for (const float motion : {0.0f, 40.0f, 100.0f})
        ombrelo::test::expectBlockWiseMatchesPerSample<TapeAge> (
            left, right, rate, block, [motion] (TapeAge& t) { t.setMotion (motion); },
            "motion " + std::to_string (motion));
}
