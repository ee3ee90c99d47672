/*
 * Feeds HostBeatFollower made-up transport positions block by block and compares the beat it
 * returns with one worked out from a sample count. The expected behaviour is that of a clock: it
 * starts at a reported beat, advances by the length passed with each block, and gives way to the
 * host only when the report departs too far, the tempo changes or the transport has stopped. Each
 * scenario prepares a fresh follower first, because the result of a call depends on the calls
 * before it. Beats are derived from absolute sample positions, so rounding does not build up in
 * the expected values.
 */
#include "HostBeatFollower.h"

#include "support/HostPositions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using namespace ombrelo::dsp;
using ombrelo::test::playingAt;

constexpr double rate = 48000.0;

// At 120 BPM, 24000 samples give 24000 * 120 / 2880000 = 1 beat. A negative count gives a negative
// shift, which the move cases use.
double beatsIn (double samples, double bpm)
{
    return samples * bpm / (60.0 * rate);
}

// ---------------------------------------------------------------------------------------------

TEST (HostBeatFollower, ExactPositionsPassUnchanged)
{
    // odd block sizes and a long session: the host's own value every time, bit for bit
    for (const double bpm : {20.0, 120.0, 137.0, 400.0})
    {
        HostBeatFollower f;
        f.prepare ({rate, 512});
        std::int64_t start = 0;
        for (int k = 0; k < 20000; ++k)
        {
            // Lengths run from 1 to 1023, so many blocks are longer than the 512 given to prepare.
            const int n = 1 + (k * 37) % 1023;
            const double beat = beatsIn (static_cast<double> (start), bpm);
            const auto out = f.process (playingAt (bpm, beat), n);
            ASSERT_EQ (*out.ppq, beat) << bpm << " BPM, block " << k;
            start += n;
        }
    }
}

// A zero switches a disturbance off: ticksPerBeat 0 leaves the beat unrounded, jitterSamples 0
// leaves the position unshifted.
struct CoarseCase
{
    const char* host;
    double bpm, ticksPerBeat;
    int jitterSamples;
};

TEST (HostBeatFollower, KeepsItsOwnClockWhereTheHostOnlyRoundsOrJitters)
{
    const CoarseCase cases[] = {
        {"1/1920 beat", 137.0, 1920.0, 0}, {"1/1920 beat", 120.0, 1920.0, 0}, {"1/1920 beat", 20.0, 1920.0, 0},
        {"1/1920 beat", 400.0, 1920.0, 0}, {"1/480 beat", 60.0, 480.0, 0},    {"jitter", 137.0, 0.0, 4},
        {"jitter", 20.0, 0.0, 8},          {"jitter", 400.0, 0.0, 8},
    };

    for (const auto& c : cases)
    {
        HostBeatFollower f;
        f.prepare ({rate, 512});
        const int n = 1024;
        double previous = 0.0;
        for (int k = 0; k < 3000; ++k)
        {
            double samples = static_cast<double> (k) * n;
            // The remainder covers 0 to 2j, so the shift stays within -j to j samples; with j = 4,
            // block 1 gives 7919 % 9 - 4 = 4. Block 0 is spared because the clock starts from its
            // beat, and an error there would stay in the final drift check.
            if (c.jitterSamples > 0 && k > 0)
                samples += static_cast<double> ((k * 7919) % (2 * c.jitterSamples + 1) - c.jitterSamples);
            double beat = beatsIn (samples, c.bpm);
            if (c.ticksPerBeat > 0.0)
                beat = std::round (beat * c.ticksPerBeat) / c.ticksPerBeat;

            const double out = *f.process (playingAt (c.bpm, beat), n).ppq;
            if (k > 0)
                ASSERT_NEAR (out - previous, beatsIn (n, c.bpm), 1e-9)
                    << c.host << " at " << c.bpm << " BPM, block " << k;
            previous = out;
        }
        // the clock started at the host's first (exact) beat and has not drifted
        EXPECT_NEAR (previous, beatsIn (2999.0 * n, c.bpm), 1e-9) << c.host << " at " << c.bpm;
    }
}

// How far the host may be from the running clock and still count as rounding or jitter: one
// 240th of a beat or 2 ms, whichever is more. Just inside, the clock is kept; just outside, the
// host's beat is taken as a move of the transport.
TEST (HostBeatFollower, ToleranceIsTheLargerOfAQuarterTickAndTwoMilliseconds)
{
    struct Case
    {
        double bpm, toleranceSamples;
    };
    // At 60 BPM a beat is 48000 samples, so a 240th is 200 and exceeds the 96 samples in 2 ms. At
    // 125 BPM both come to 96, and at 240 BPM the 240th is only 50, so the 2 ms decide.
    const Case cases[] = {{60.0, 200.0}, {125.0, 96.0}, {240.0, 96.0}};
    for (const auto& c : cases)
        for (const double share : {0.97, 1.03})
        {
            HostBeatFollower f;
            f.prepare ({rate, 512});
            const int n = 512;
            for (int k = 0; k < 10; ++k)
                f.process (playingAt (c.bpm, beatsIn (static_cast<double> (k * n), c.bpm)), n);
            const double clock = beatsIn (10.0 * n, c.bpm);
            const double host = clock + beatsIn (share * c.toleranceSamples, c.bpm);
            const double out = *f.process (playingAt (c.bpm, host), n).ppq;
            EXPECT_NEAR (out, share < 1.0 ? clock : host, 1e-9) << c.bpm << " BPM, " << share << " of the tolerance";
        }
}

struct MoveCase
{
    const char* what;
    double bpmAfter;
    double shiftSamples; // where the host's beat goes, against the running clock
    bool stopFirst;
    bool followed;
};

TEST (HostBeatFollower, FollowsTheHostWhereTheTransportReallyMoved)
{
    const double bpm = 137.0;
    // At 137 BPM the tolerance is 96 samples, as a 240th of a beat is only about 88. The 5-sample
    // shifts therefore follow the host only because of the new tempo or the stop, while the same
    // shift alone is ignored.
    const MoveCase cases[] = {
        {"locate one bar on", bpm, 4.0 * 60.0 * rate / bpm, false, true},
        {"loop back two bars", bpm, -8.0 * 60.0 * rate / bpm, false, true},
        {"a nudge of 10 ms", bpm, 480.0, false, true},
        {"a new tempo, same beat", 140.0, 0.0, false, true},
        {"a new tempo and a rounded beat", 140.0, 5.0, false, true},
        {"stop, then start at a rounded beat", bpm, 5.0, true, true},
        {"a step of 5 samples", bpm, 5.0, false, false},
        {"a step of 60 samples", bpm, -60.0, false, false},
    };

    for (const auto& c : cases)
    {
        HostBeatFollower f;
        f.prepare ({rate, 512});
        const int n = 512;
        for (int k = 0; k < 10; ++k)
            f.process (playingAt (bpm, beatsIn (k * n, bpm)), n);
        if (c.stopFirst)
        {
            HostPosition stoppedPosition = playingAt (bpm, 0.0);
            stoppedPosition.playing = false;
            f.process (stoppedPosition, n);
        }

        // The stopped block counts as an eleventh, which puts the report just 5 samples from where
        // an uninterrupted clock would be. A clock that survived the stop would hide that shift.
        const double clock = beatsIn ((c.stopFirst ? 11 : 10) * n, bpm);
        const double reported = clock + beatsIn (c.shiftSamples, bpm);
        const double out = *f.process (playingAt (c.bpmAfter, reported), n).ppq;
        EXPECT_EQ (out, c.followed ? reported : clock) << c.what;

        // and the clock runs on from there at the host's tempo
        const double next =
            *f.process (playingAt (c.bpmAfter, out + beatsIn (n, c.bpmAfter) + beatsIn (3.0, c.bpmAfter)), n).ppq;
        // The host reports 3 samples too far on, so echoing its beat would miss by about 0.00014
        // and fail.
        EXPECT_NEAR (next, out + beatsIn (n, c.bpmAfter), 1e-12) << c.what;
    }
}

TEST (HostBeatFollower, RunsOnThroughCyclesWithoutAPosition)
{
    // some wrappers deliver a position only in the cycles where something changed
    HostBeatFollower f;
    f.prepare ({rate, 512});
    const double bpm = 137.0;
    f.process (playingAt (bpm, 0.0), 256);
    HostPosition none;
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE (f.process (none, 256).ppq.has_value());

    // One block with a position and five without make 1536 samples, about 0.07307 beats. Rounding
    // to 140/1920 moves the report some 3 samples, so the result shows whether the clock counted
    // the empty cycles.
    const double clock = beatsIn (6 * 256, bpm);
    const double rounded = std::round (clock * 1920.0) / 1920.0;
    EXPECT_NEAR (*f.process (playingAt (bpm, rounded), 256).ppq, clock, 1e-12);
}

TEST (HostBeatFollower, LeavesPositionsItCannotFollowAlone)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    HostPosition noTempo = playingAt (120.0, 1.0);
    noTempo.bpm.reset();
    HostPosition zeroTempo = playingAt (0.0, 1.0);
    HostPosition nanTempo = playingAt (nan, 1.0);
    HostPosition noBeat = playingAt (120.0, std::nullopt);
    HostPosition nanBeat = playingAt (120.0, nan);

    for (const auto& reported : {noTempo, zeroTempo, nanTempo, noBeat, nanBeat})
    {
        HostBeatFollower f;
        f.prepare ({rate, 512});
        // Repeating the same position shows that no clock has started: one running at 120 BPM
        // would have moved on by 0.0213 beats per block.
        for (int k = 0; k < 3; ++k)
        {
            const auto out = f.process (reported, 512);
            EXPECT_EQ (out.bpm.has_value(), reported.bpm.has_value());
            ASSERT_EQ (out.ppq.has_value(), reported.ppq.has_value());
            // NaN never compares equal to itself, so a NaN beat passed through needs its own test.
            if (out.ppq.has_value())
                EXPECT_TRUE (out.ppq == reported.ppq || (std::isnan (*out.ppq) && std::isnan (*reported.ppq)));
        }
    }
}

TEST (HostBeatFollower, ResetForgetsTheClock)
{
    HostBeatFollower f;
    f.prepare ({rate, 512});
    f.process (playingAt (120.0, 0.0), 512);
    f.reset();
    const double rounded = 0.0215; // near the old clock's 0.02133, but nothing to compare with now
    // The two beats are 4 samples apart, well inside the 100-sample tolerance at 120 BPM, so
    // without the reset the old clock's value would come back.
    EXPECT_EQ (*f.process (playingAt (120.0, rounded), 512).ppq, rounded);
}
} // namespace
