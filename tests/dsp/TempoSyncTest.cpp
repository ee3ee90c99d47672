/*
 * Checks how host tempo and transport position become note lengths in milliseconds and a beat grid
 * in the delay engine. The first test calls the conversion to milliseconds on its own. The fixture
 * tests chain both objects: TempoSync reads the host position and advances its beat clock, and the
 * block's first beat and beats per sample go on to ReverseDelayEngine, whose grid is then
 * inspected. The last test drives TempoSync alone through blocks with no position. State carries
 * over between blocks, so the order of calls within a test matters.
 */
#include "TempoSync.h"
#include "ReverseDelayEngine.h"

#include "support/HostPositions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using namespace ombrelo::dsp;
using ombrelo::test::playingAt;
using ombrelo::test::stopped;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------

struct TimeCase
{
    std::optional<double> bpm;
    // division is a list index passed as a float, from 0 (1/32) to 5 (1 bar); dotted is a switch
    // that turns on at 0.5 and lengthens the note by half.
    float division, dotted;
    float expectedMs;
};

// A quarter lasts 60000 / BPM ms with the tempo held to 20..400. The longest result is a dotted
// bar at 20 BPM: 4 beats * 3000 ms * 1.5 = 18000 ms.
TEST (GetSyncedTimeMs, NoteLengthsTemposAndClamps)
{
    const TimeCase cases[] = {
        {120.0, 3.0f, 0.0f, 500.0f},        // 1/4
        {120.0, 3.0f, 1.0f, 750.0f},        // 1/4 dotted
        {120.0, 5.0f, 0.0f, 2000.0f},       // 1 Bar, whatever the time signature
        {400.0, 0.0f, 0.0f, 18.75f},        // 1/32 at the fastest tempo
        {20.0, 5.0f, 1.0f, 18000.0f},       // 1 Bar dotted at the slowest tempo
        {1000.0, 3.0f, 0.0f, 150.0f},       // counts as 400 BPM
        {5.0, 3.0f, 0.0f, 3000.0f},         // counts as 20 BPM
        {0.0, 3.0f, 0.0f, 3000.0f},         // zero is a number: clamped to 20
        {std::nullopt, 2.0f, 0.0f, 250.0f}, // no tempo: 120 BPM
        {nan, 2.0f, 0.0f, 250.0f},          // not a number counts as no tempo
        {120.0, 2.9f, 0.49f, 250.0f},       // division truncated, dotted below 0.5
        {120.0, 2.0f, 0.5f, 375.0f},        // dotted at 0.5
        {120.0, 9.0f, 0.0f, 2000.0f},       // division clamped to the last entry
        {120.0, -2.0f, 0.0f, 62.5f},        // and to the first
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (getSyncedTimeMs (c.bpm, c.division, c.dotted), c.expectedMs)
            << "bpm " << c.bpm.value_or (-1.0) << ", division " << c.division << ", dotted " << c.dotted;
}

// ---------------------------------------------------------------------------------------------

class TempoSyncGrid : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;

    // gtest builds a new fixture object for each test, so the beat clock, transport state and grid
    // start afresh here. The host rate equals the internal rate unless a test changes it.
    void SetUp() override
    {
        engine.prepare ({rate, 256});
        sync.prepare ({rate, 512});
        sync.setHostRate (rate);
    }

    // Runs the per-block control path without rendering audio. The position has to be read before
    // the clock advances, because it decides the beat this block starts on; advanceBlock returns
    // that starting beat and leaves the clock n samples further on.
    void block (const HostPosition& pos, bool syncOn, float division, float dotted = 0.0f, int n = 256)
    {
        sync.readTransport (pos);
        const auto beat = sync.advanceBlock (n);
        engine.startBlock (syncOn, beat.beat, beat.beatsPerSample, noteLengthFor (division, dotted));
    }

    // Feeds silence and drops the output. The crossfade counts down per processed sample, not per
    // block() call, so tests use this to let it run.
    void processSamples (int n)
    {
        float l, r;
        for (int i = 0; i < n; ++i)
            engine.process (0.0f, 0.0f, l, r);
    }

    ReverseDelayEngine engine;
    TempoSync sync;
};

// The cases share one TempoSync, which keeps the last tempo when a position is missing. The empty
// position must therefore come before the usable tempos, or it would report theirs instead of 120.
TEST_F (TempoSyncGrid, BlockTempoFallsBackTo120AndClamps)
{
    struct Case
    {
        HostPosition pos;
        double tempo;
    };
    HostPosition none;
    const Case cases[] = {
        {none, 120.0},
        {playingAt (std::nullopt), 120.0},
        {playingAt (0.0), 120.0}, // unlike the synced time, 0 or less means no tempo here
        {playingAt (-30.0), 120.0},
        {playingAt (nan), 120.0},
        {playingAt (inf), 120.0},
        {playingAt (1000.0), 400.0},
        {playingAt (10.0), 20.0},
        {playingAt (97.5), 97.5},
    };

    for (const auto& c : cases)
    {
        block (c.pos, true, 3.0f);
        EXPECT_DOUBLE_EQ (engine.getGrid().beatsPerSample, c.tempo / (60.0 * rate)) << c.pos.bpm.value_or (-1.0);
    }
}

TEST_F (TempoSyncGrid, TransportStartIsReportedOncePerStopToPlay)
{
    struct Step
    {
        HostPosition pos;
        bool started;
    };
    // The start is an edge: it is reported on the first playing block and not on those that
    // follow. The empty position after the stop neither counts as a start nor hides the next one.
    const Step steps[] = {
        {stopped(), false}, {playingAt (120.0), true}, {playingAt (120.0), false}, {playingAt (120.0), false},
        {stopped(), false}, {HostPosition{}, false},   {playingAt (120.0), true},
    };

    for (size_t i = 0; i < std::size (steps); ++i)
        EXPECT_EQ (sync.readTransport (steps[i].pos), steps[i].started) << "block " << i;
}

TEST_F (TempoSyncGrid, BeatClockRunsOnWithoutHostPositions)
{
    EXPECT_EQ (sync.getBeatClock(), 0.0);

    block (HostPosition{}, true, 3.0f, 0.0f, 480); // 10 ms at 120 BPM
    // The grid holds the beat at the block's start, while the clock already stands at its end: 480
    // samples are 0.01 s, times 2 beats per second gives 0.02.
    EXPECT_DOUBLE_EQ (engine.getGrid().beat, 0.0);
    EXPECT_DOUBLE_EQ (sync.getBeatClock(), 0.02);

    block (playingAt (60.0, 8.5), true, 3.0f, 0.0f, 480); // the host's position wins
    EXPECT_DOUBLE_EQ (engine.getGrid().beat, 8.5);
    EXPECT_DOUBLE_EQ (sync.getBeatClock(), 8.51);

    // The clock carries on from the 8.51 left by the block before, although this position's tempo
    // is still usable.
    block (playingAt (60.0, nan), true, 3.0f, 0.0f, 480); // a non-finite position is not used
    EXPECT_DOUBLE_EQ (engine.getGrid().beat, 8.51);

    // Negative beats are valid positions and must reach the grid unclamped.
    block (playingAt (60.0, -1.25), true, 3.0f, 0.0f, 480); // pre-roll
    EXPECT_DOUBLE_EQ (engine.getGrid().beat, -1.25);
}

TEST_F (TempoSyncGrid, HostileHostRateFallsBackToTheInternalRate)
{
    for (const double hostRate : {0.0, -44100.0, nan, inf})
    {
        // Preparing again returns the beat clock to 0; without that the second rate would read
        // 0.04 instead of 0.02.
        sync.prepare ({rate, 512});
        sync.setHostRate (hostRate);
        block (HostPosition{}, true, 3.0f, 0.0f, 480);
        EXPECT_DOUBLE_EQ (sync.getBeatClock(), 0.02) << hostRate;
    }
}

// Segments are in beats. A dotted half, for example, is 2 * 1.5 = 3 beats, so its segment is 1.5.
TEST_F (TempoSyncGrid, SegmentIsHalfTheNoteValue)
{
    struct Case
    {
        float division, dotted;
        double segment;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0625}, {1.0f, 0.0f, 0.125}, {2.0f, 1.0f, 0.375},
        {3.0f, 0.0f, 0.5},    {4.0f, 1.0f, 1.5},   {5.0f, 1.0f, 3.0},
    };

    for (const auto& c : cases)
    {
        block (HostPosition{}, false, c.division, c.dotted); // off: the next "on" starts a fresh grid
        block (HostPosition{}, true, c.division, c.dotted);
        EXPECT_DOUBLE_EQ (engine.getGrid().segment, c.segment);
        EXPECT_DOUBLE_EQ (engine.getGrid().previousSegment, c.segment);
        EXPECT_EQ (engine.getGrid().crossfadeRemaining, 0);
    }
}

TEST_F (TempoSyncGrid, DivisionChangeCrossfadesOver30ms)
{
    const int Lx = 1440; // 30 ms at 48 kHz
    block (HostPosition{}, true, 3.0f);
    processSamples (256);

    block (HostPosition{}, true, 2.0f); // 1/4 -> 1/8
    // A reference, not a copy: the checks below see the grid change as further blocks and samples
    // run.
    const auto& grid = engine.getGrid();
    EXPECT_DOUBLE_EQ (grid.previousSegment, 0.5);
    EXPECT_DOUBLE_EQ (grid.segment, 0.25);
    EXPECT_EQ (grid.crossfadeLength, Lx);
    EXPECT_EQ (grid.crossfadeRemaining, Lx);

    processSamples (256);
    EXPECT_EQ (grid.crossfadeRemaining, Lx - 256);

    block (HostPosition{}, true, 2.0f); // the same value again starts nothing
    EXPECT_EQ (grid.crossfadeRemaining, Lx - 256);
    // 1184 samples are still left here, so running 1440 also shows that the count stops at 0 and
    // does not go negative.
    processSamples (Lx);
    EXPECT_EQ (grid.crossfadeRemaining, 0);
    block (HostPosition{}, true, 2.0f);
    EXPECT_EQ (grid.crossfadeRemaining, 0);

    block (HostPosition{}, true, 3.0f); // a change during the crossfade restarts it from the present value
    processSamples (100);
    block (HostPosition{}, true, 5.0f);
    // The fade from 0.25 to 0.5 was cut off after 100 samples. The new one starts from its target,
    // 0.5, and has the full 1440 samples again.
    EXPECT_DOUBLE_EQ (grid.previousSegment, 0.5);
    EXPECT_DOUBLE_EQ (grid.segment, 2.0);
    EXPECT_EQ (grid.crossfadeRemaining, Lx);
}

TEST_F (TempoSyncGrid, SyncToggleFollowsTheEngineAndRestartsTheGridWithoutCrossfade)
{
    block (HostPosition{}, true, 3.0f);
    EXPECT_TRUE (engine.getSyncFlag());
    EXPECT_TRUE (engine.getGrid().ready);

    // The division changes while sync is off. As the grid is no longer ready, the next synced
    // block takes 0.25 directly instead of fading from the quarter's 0.5.
    block (HostPosition{}, false, 2.0f);
    EXPECT_FALSE (engine.getSyncFlag());
    EXPECT_FALSE (engine.getGrid().ready);

    block (HostPosition{}, true, 2.0f);
    EXPECT_TRUE (engine.getSyncFlag());
    EXPECT_DOUBLE_EQ (engine.getGrid().segment, 0.25);
    EXPECT_EQ (engine.getGrid().crossfadeRemaining, 0);
}

TEST_F (TempoSyncGrid, EngineResetKeepsTheSyncFlagAndStartsAFreshGrid)
{
    block (HostPosition{}, true, 3.0f);
    block (HostPosition{}, true, 2.0f);
    ASSERT_GT (engine.getGrid().crossfadeRemaining, 0);

    // The reset ends the running crossfade and marks the grid not ready, but leaves the last
    // segment value in place. The next block replaces it with 1.0 without a fade, since a grid
    // that is not ready has nothing to fade from.
    engine.reset (false);
    EXPECT_TRUE (engine.getSyncFlag());
    EXPECT_FALSE (engine.getGrid().ready);
    EXPECT_EQ (engine.getGrid().crossfadeRemaining, 0);
    EXPECT_DOUBLE_EQ (engine.getGrid().segment, 0.25);

    block (HostPosition{}, true, 4.0f);
    EXPECT_DOUBLE_EQ (engine.getGrid().segment, 1.0);
    EXPECT_EQ (engine.getGrid().crossfadeRemaining, 0);
}
} // namespace

// Some wrappers deliver a position only on the cycles where the host sent one; the blocks in
// between must neither fall back to 120 BPM nor look like a new transport start.
TEST (TempoSyncMissingPositions, KeepTheLastTempoAndTransportState)
{
    TempoSync sync;
    sync.prepare ({48000.0, 512});
    sync.setHostRate (48000.0);

    // Playing in the very first position counts as a start, as the state after prepare is stopped.
    EXPECT_TRUE (sync.readTransport (playingAt (90.0, 0.0)));
    const double beatsPerSampleAt90 = sync.advanceBlock (512).beatsPerSample;
    EXPECT_DOUBLE_EQ (beatsPerSampleAt90, 90.0 / (60.0 * 48000.0));

    const HostPosition none; // no position this cycle
    for (int block = 0; block < 5; ++block)
    {
        EXPECT_FALSE (sync.readTransport (none));
        EXPECT_DOUBLE_EQ (sync.advanceBlock (512).beatsPerSample, beatsPerSampleAt90);
    }
    // One block with a position and five without, 3072 samples at 90 BPM, make 0.096 beats: the
    // clock ran on at the kept tempo.
    EXPECT_DOUBLE_EQ (sync.getBeatClock(), 6 * 512 * 90.0 / (60.0 * 48000.0));
    EXPECT_EQ (sync.getLastReportedBpm(), std::optional<double> (90.0));

    // the position comes back while playing: no second transport start
    EXPECT_FALSE (sync.readTransport (playingAt (90.0, 6 * 512 * 90.0 / (60.0 * 48000.0))));
    // a real stop and start still counts
    EXPECT_FALSE (sync.readTransport (stopped()));
    // The stop just before rearms the detection; without it this position would be taken as
    // continued playback.
    EXPECT_TRUE (sync.readTransport (playingAt (90.0, 0.0)));
}
