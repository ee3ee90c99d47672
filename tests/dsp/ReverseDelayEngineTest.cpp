#include "ReverseDelayEngine.h"
#include "DspMath.h"
#include "TempoSync.h"

#include "support/Noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrelo::dsp
{
// Reads the loop state the limits are defined on.
struct ReverseDelayEngineProbe
{
    static float lastWritten (const ReverseDelayEngine& e, int ch)
    {
        const auto& record = e.record;
        return record.frameAt (wrapIndex (record.getWritePosition() - 1, record.getLength()), ch);
    }
    static float tap (const ReverseDelayEngine& e, int ch) { return e.tap.get (ch); }
    static float inputEnvelope (const ReverseDelayEngine& e) { return e.inputEnvelope; }
    static int holdCrossfadeLength (const ReverseDelayEngine& e) { return e.hold.length; }

    // Puts the synced feedback line into a chosen state and reads it back.
    static void setFeedbackState (ReverseDelayEngine& e, int writePos, int fillCount, float atZero)
    {
        auto& line = e.syncedFeedback;
        line.writePosition = writePos;
        line.filled = fillCount;
        line.frames[0] = atZero;
        line.frames[1] = -atZero;
    }
    static void readFeedback (ReverseDelayEngine& e, float& l, float& r)
    {
        auto& line = e.syncedFeedback;
        const int atWrite = line.getWritePosition();
        float q[2];
        line.read (line.locate (e.getGrid(), 1.0f, atWrite), atWrite, line.getFilled(), q);
        l = q[0];
        r = q[1];
    }
};
} // namespace ombrelo::dsp

namespace
{
using namespace ombrelo::dsp;
using ombrelo::test::Noise;

// The order is time, feedback, fade, age, spread, with both times in milliseconds. All five are
// plain floats, so a swapped pair still compiles.
EngineControls controlsWith (float T, float F, float A, float G, float S)
{
    EngineControls c;
    c.timeMs = T;
    c.feedback = F;
    c.fadeMs = A;
    c.age = G;
    c.spread = S;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Zero feedback: every input sample is played back at most once, reversed.

int countBursts (const std::vector<float>& out, float threshold)
{
    // Starting far below zero makes a loud sample at index 0 open a burst too, since 0 - (-1000)
    // is more than 8.
    int bursts = 0, last = -1000;
    for (int n = 0; n < static_cast<int> (out.size()); ++n)
        if (std::abs (out[static_cast<size_t> (n)]) > threshold)
        {
            // Loud samples up to 8 apart belong to one burst. Hits at 10, 18 and 27 count as two:
            // 18 joins 10, but 27 is 9 past 18.
            if (n - last > 8)
                ++bursts;
            last = n;
        }
    return bursts;
}

std::vector<float> renderPattern (int at, const std::vector<float>& pattern, int length)
{
    ReverseDelayEngine e;
    e.prepare ({8000.0, 64});
    e.setControls (controlsWith (100.0f, 0.0f, 2.0f, 0.0f, 0.0f)); // 800-sample segments

    std::vector<float> out (static_cast<size_t> (length));
    for (int n = 0; n < length; ++n)
    {
        const int k = n - at;
        const float x = k >= 0 && k < static_cast<int> (pattern.size()) ? pattern[static_cast<size_t> (k)] : 0.0f;
        float l, r;
        e.process (x, x, l, r);
        out[static_cast<size_t> (n)] = l;
    }
    return out;
}

TEST (ReverseDelayEngineZeroFeedback, PatternComesBackOnceReversed)
{
    const auto out = renderPattern (1000, {1.0f, 0.5f, 0.25f}, 16000);

    // Three adjacent samples lie well inside the burst gap, so the whole reversed pattern counts
    // as one.
    ASSERT_EQ (countBursts (out, 1e-6f), 1);

    const auto first =
        std::find_if (out.begin(), out.end(), [] (float v) { return std::abs (v) > 1e-3f; }) - out.begin();
    // The pattern occupies 1000 to 1002, and a reversed playback cannot begin before its last
    // sample has been recorded.
    ASSERT_GT (first, 1002);
    // a lone head inside its segment plays at the normalised level 1/sqrt(2)
    EXPECT_NEAR (out[static_cast<size_t> (first)], 0.25f * 0.70710678f, 1e-3f);
    EXPECT_NEAR (out[static_cast<size_t> (first + 1)], 0.5f * 0.70710678f, 1e-3f);
    EXPECT_NEAR (out[static_cast<size_t> (first + 2)], 1.0f * 0.70710678f, 1e-3f);

    // The three pattern samples are over by this point. The comparison is with exact zero, so even
    // a repeat too faint for the burst threshold fails.
    for (size_t n = static_cast<size_t> (first) + 8; n < out.size(); ++n)
        ASSERT_EQ (out[n], 0.0f) << "repeat heard again at " << n;
}

TEST (ReverseDelayEngineZeroFeedback, NoImpulsePositionIsHeardTwice)
{
    // sweeps the impulse across two segments, over both heads' restarts and fades
    for (int at = 1000; at < 2600; at += 13)
        ASSERT_LE (countBursts (renderPattern (at, {1.0f}, 7000), 1e-6f), 1) << "impulse at " << at;
}

// ---------------------------------------------------------------------------------------------
// Full feedback: the loop stays bounded.

struct FullFeedbackCase
{
    float age;
    float amplitude;
    // Mono input lets the wet level be compared with the input envelope, a check the stereo cases
    // skip.
    bool mono;
};

class ReverseDelayEngineFullFeedback : public ::testing::TestWithParam<FullFeedbackCase>
{
};

TEST_P (ReverseDelayEngineFullFeedback, WrittenTapAndWetStayWithinLimits)
{
    const auto p = GetParam();
    ReverseDelayEngine e;
    e.prepare ({8000.0, 64});
    e.setControls (controlsWith (300.0f, 1.0f, 40.0f, p.age, 0.0f));

    Noise noise (12345u);
    float maxWritten = 0.0f, maxTap = 0.0f, worstCeilingRatio = 0.0f;

    for (int n = 0; n < 40000; ++n)
    {
        // loud noise, then a quiet tail where the loop would otherwise keep growing
        const float level = n < 16000 ? p.amplitude : 0.01f;
        const float l = noise.bipolar() * level;
        const float r = p.mono ? l : noise.bipolar() * level;
        float outL, outR;
        e.process (l, r, outL, outR);

        for (int ch = 0; ch < 2; ++ch)
        {
            maxWritten = std::max (maxWritten, std::abs (ReverseDelayEngineProbe::lastWritten (e, ch)));
            maxTap = std::max (maxTap, std::abs (ReverseDelayEngineProbe::tap (e, ch)));
        }

        if (p.mono) // with spread 0 a mono wet passes the spread stage unchanged
        {
            const float ceiling = std::max (ReverseDelayEngineProbe::inputEnvelope (e), 0.00001f);
            worstCeilingRatio = std::max (worstCeilingRatio, std::max (std::abs (outL), std::abs (outR)) / ceiling);
        }
    }

    // ceiling/peak times peak may round one float step above the ceiling
    EXPECT_LE (maxWritten, std::nextafter (0.891250908f, 1.0f));
    EXPECT_GT (maxWritten, 0.85f) << "the limiter should have been driven";
    EXPECT_LE (maxTap, 1.5f);
    if (p.mono)
    {
        EXPECT_LE (worstCeilingRatio, 1.0001f);
    }
}

// Ages 0 and 1 are each run with stereo noise at amplitude 1 and with mono noise at amplitude 4.
INSTANTIATE_TEST_SUITE_P (Cases, ReverseDelayEngineFullFeedback,
                          ::testing::Values (FullFeedbackCase{0.0f, 1.0f, false}, FullFeedbackCase{1.0f, 1.0f, false},
                                             FullFeedbackCase{0.0f, 4.0f, true}, FullFeedbackCase{1.0f, 4.0f, true}));

// Above 90 % feedback the wet may rise above the recent input peak by a headroom that narrows
// linearly from 1.5 times just above 90 % to 1 times at 100 %. Quiet noise keeps the write
// limiter out of the way, so the ceiling alone bounds the wet, and the loop drives it there.
TEST (ReverseDelayEngineCeiling, HeadroomAboveTheInputPeakNarrowsWithTheFeedback)
{
    struct Case
    {
        float feedback, headroom;
    };
    for (const auto c : {Case{0.92f, 1.4f}, Case{0.95f, 1.25f}, Case{0.98f, 1.1f}})
    {
        ReverseDelayEngine e;
        e.prepare ({8000.0, 64});
        e.setControls (controlsWith (300.0f, c.feedback, 40.0f, 0.0f, 0.0f));
        Noise noise (777u);
        float worstRatio = 0.0f;
        for (int n = 0; n < 24000; ++n)
        {
            const float x = noise.bipolar() * 0.05f;
            float outL, outR;
            e.process (x, x, outL, outR); // mono: the spread stage at 0 passes it unchanged
            const float ceiling = std::max (ReverseDelayEngineProbe::inputEnvelope (e), 0.00001f);
            worstRatio = std::max (worstRatio, std::max (std::abs (outL), std::abs (outR)) / ceiling);
        }
        EXPECT_LE (worstRatio, c.headroom * 1.0001f) << c.feedback;
        EXPECT_GE (worstRatio, c.headroom * 0.999f) << c.feedback << ": the ceiling should have been met";
    }
}

// With zero feedback a segment restart that meets erased content glides from the last output
// over 4 ms, whole samples to the nearest.
TEST (ReverseDelayEngineZeroFeedback, RestartCrossfadeLastsFourMilliseconds)
{
    struct Case
    {
        double rate;
        int samples;
    };
    for (const auto c : {Case{8000.0, 32}, Case{44100.0, 176}, Case{96000.0, 384}})
    {
        ReverseDelayEngine e;
        e.prepare ({c.rate, 64});
        EXPECT_EQ (ReverseDelayEngineProbe::holdCrossfadeLength (e), c.samples) << c.rate;
    }
}

// ---------------------------------------------------------------------------------------------
// Freeze: input shut off, the loop recirculates; the release fades out and forgets.

class ReverseDelayEngineFreeze : public ::testing::Test
{
protected:
    static constexpr double rate = 8000.0;
    // 0.03 s at 8000 Hz. The tests take this as the exact length of the release, so it must change
    // together with the engine's own fade.
    static constexpr int Lz = 240; // 30 ms

    static void record (ReverseDelayEngine& e, float feedback)
    {
        e.prepare ({rate, 64});
        e.setControls (controlsWith (200.0f, feedback, 20.0f, 0.3f, 0.4f));
        Noise noise (12345u);
        float l, r;
        for (int n = 0; n < 4000; ++n)
            e.process (noise.bipolar() * 0.5f, noise.bipolar() * 0.5f, l, r);
        e.handleFreezeEdge (true);
    }

    // Returns the summed squares of both outputs, a measure of whether anything sounded. With no
    // noise source the input is silence; otherwise the right channel gets the left one inverted.
    static float run (ReverseDelayEngine& e, int samples, Noise* input = nullptr)
    {
        float energy = 0.0f, l, r;
        for (int n = 0; n < samples; ++n)
        {
            const float x = input != nullptr ? input->bipolar() : 0.0f;
            e.process (x, -x, l, r);
            energy += l * l + r * r;
        }
        return energy;
    }
};

// Both engines are frozen with equal contents, then one is fed noise and the other silence. Exact
// equality means that not even a trace of the input passes, and the energy check rules out two
// silent outputs agreeing.
TEST_F (ReverseDelayEngineFreeze, InputNoLongerReachesTheLoop)
{
    ReverseDelayEngine fed, silent;
    record (fed, 0.5f);
    record (silent, 0.5f);

    Noise noise (12345u);
    float energy = 0.0f;
    for (int n = 0; n < 8000; ++n)
    {
        const float x = noise.bipolar();
        float l1, r1, l2, r2;
        fed.process (x, x, l1, r1);
        silent.process (0.0f, 0.0f, l2, r2);
        ASSERT_EQ (l1, l2) << n;
        ASSERT_EQ (r1, r2) << n;
        energy += l1 * l1;
    }
    EXPECT_GT (energy, 1.0f) << "the frozen loop should keep sounding";
}

TEST_F (ReverseDelayEngineFreeze, TapIsWrittenBackWithTheFrozenGain)
{
    struct Case
    {
        float feedback, gain;
    };
    // Feedback 0 and 0.5 share the gain 0.94, so a frozen loop keeps sounding even when the
    // feedback control would let it die at once. Full feedback raises the gain to 0.985, still
    // below 1, so the loop decays slowly.
    for (const auto& c : {Case{0.0f, 0.94f}, Case{0.5f, 0.94f}, Case{1.0f, 0.985f}})
    {
        ReverseDelayEngine e;
        record (e, c.feedback);
        for (int n = 0; n < 500; ++n)
        {
            // The tap must be read before process: the frame written during a call is the tap left
            // by the call before, and the call then replaces it. The constant input of 1 would
            // show up in the written frame if it leaked in.
            const float tapL = ReverseDelayEngineProbe::tap (e, 0), tapR = ReverseDelayEngineProbe::tap (e, 1);
            float l, r;
            e.process (1.0f, 1.0f, l, r);
            ASSERT_FLOAT_EQ (ReverseDelayEngineProbe::lastWritten (e, 0), tapL * c.gain) << c.feedback;
            ASSERT_FLOAT_EQ (ReverseDelayEngineProbe::lastWritten (e, 1), tapR * c.gain) << c.feedback;
        }
    }
}

// The held engine shows what the loop would have played, so dividing the release into loop and
// fade needs no model of the loop itself.
TEST_F (ReverseDelayEngineFreeze, ReleaseFadesOverLzSamplesThenForgetsEverything)
{
    ReverseDelayEngine released, held;
    record (released, 0.6f);
    record (held, 0.6f);
    run (released, 3000);
    run (held, 3000);

    released.handleFreezeEdge (false);
    for (int k = 0; k < Lz; ++k)
    {
        float l1, r1, l2, r2;
        released.process (0.3f, 0.3f, l1, r1); // still frozen: the input is ignored
        held.process (0.3f, 0.3f, l2, r2);
        // The fade is already below 1 on the first sample: k = 0 gives 239/240, k = 120 gives
        // 119/240, and k = 239 gives exactly 0.
        const float fade = static_cast<float> (Lz - 1 - k) / static_cast<float> (Lz);
        ASSERT_NEAR (l1, l2 * fade, 1e-6f) << k;
        ASSERT_NEAR (r1, r2 * fade, 1e-6f) << k;
    }

    // nothing recorded before the release comes back
    float l, r;
    // 8000 samples are five segments, long enough for old audio left in the loop to come round.
    for (int n = 0; n < 8000; ++n)
    {
        released.process (0.0f, 0.0f, l, r);
        ASSERT_LT (std::abs (l) + std::abs (r), 1e-6f) << n;
    }
    // The engine that was never released still sounds, so the silence above comes from the release
    // and not from ordinary decay.
    EXPECT_GT (run (held, 2000), 1.0f);

    // and new input is recorded and repeated again
    Noise noise (12345u);
    EXPECT_GT (run (released, 4000, &noise), 1.0f);
}

TEST_F (ReverseDelayEngineFreeze, RefreezingDuringTheReleaseKeepsTheLoop)
{
    // One sample in, halfway, and the last sample before the release completes. A full 240 samples
    // would be too late, as the loop is forgotten by then.
    for (const int offFor : {1, Lz / 2, Lz - 1})
    {
        ReverseDelayEngine refrozen, held;
        record (refrozen, 0.6f);
        record (held, 0.6f);
        run (refrozen, 2000);
        run (held, 2000);

        refrozen.handleFreezeEdge (false);
        // The faded output of this stretch is thrown away. Only the loop behind it must match, and
        // that has to keep turning in step with the held engine.
        run (refrozen, offFor);
        run (held, offFor);
        refrozen.handleFreezeEdge (true);

        for (int n = 0; n < 4000; ++n)
        {
            float l1, r1, l2, r2;
            refrozen.process (0.0f, 0.0f, l1, r1);
            held.process (0.0f, 0.0f, l2, r2);
            // Equality is exact from the first sample after the second edge, so the release may
            // fade the output but must not touch the loop, and full level returns at once.
            ASSERT_EQ (l1, l2) << "off for " << offFor << ", sample " << n;
            ASSERT_EQ (r1, r2) << "off for " << offFor << ", sample " << n;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sync mode: each segment starts on the beat grid and plays the previous one backwards.

TEST (ReverseDelayEngineSync, SegmentsPlayThePreviousSegmentReversedOnTheGrid)
{
    constexpr double rate = 8000.0;
    constexpr int block = 250;
    ReverseDelayEngine e;
    TempoSync sync;
    e.prepare ({rate, block});
    sync.prepare ({rate, 512});
    sync.setHostRate (rate);
    e.setControls (controlsWith (500.0f, 0.0f, 2.0f, 0.0f, 0.0f));

    // no host position: 120 BPM from beat 0, "1/4" gives 0.5-beat segments of 2000 samples
    Noise noise (12345u);
    std::vector<float> in, out;
    for (int b = 0; b < 40; ++b)
    {
        sync.readTransport (HostPosition{});
        const auto beat = sync.advanceBlock (block);
        e.startBlock (true, beat.beat, beat.beatsPerSample, noteLengthFor (3.0f, 0.0f));
        for (int i = 0; i < block; ++i)
        {
            const float x = noise.bipolar();
            float l, r;
            e.process (x, x, l, r);
            in.push_back (x);
            out.push_back (l);
        }
    }

    for (const int start : {4000, 6000, 8000})
        for (int k = 50; k < 1950; ++k) // away from the 16-sample fades at the segment edges
            ASSERT_NEAR (out[static_cast<size_t> (start + k)], in[static_cast<size_t> (start - k - 1)], 1e-4f)
                << "segment at " << start << ", sample " << k;
}

// ---------------------------------------------------------------------------------------------
// Sync mode at 44.1 kHz, 60.48 BPM, "1/8": the synced feedback delay is 21875.000000000004
// samples, so at wf = 21875 the read position lies a hair below 0.

class ReverseDelayEngineSyncWrap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare ({44100.0, 512});
        sync.prepare ({44100.0, 512});
        sync.setHostRate (44100.0);
        engine.setControls (controlsWith (500.0f, 0.6f, 40.0f, 0.0f, 0.0f));
    }

    // n must be the number of samples processed next, because TempoSync advances its beat by that
    // much. At this tempo a beat is 44100 * 60 / 60.48 = 43750 samples, so the feedback delay is
    // half a beat.
    void startBlock (int n)
    {
        HostPosition pos;
        pos.available = true;
        pos.playing = true;
        pos.bpm = 60.48;
        sync.readTransport (pos);
        const auto beat = sync.advanceBlock (n);
        engine.startBlock (true, beat.beat, beat.beatsPerSample, noteLengthFor (2.0f, 0.0f));
    }

    ReverseDelayEngine engine;
    TempoSync sync;
};

TEST_F (ReverseDelayEngineSyncWrap, FeedbackReadAtTheWrapTakesTheFirstSample)
{
    // Has to come first, because the probe reads the feedback line with the segment and beat step
    // that this call puts in the grid.
    startBlock (512);
    // Position minus delay comes out about 4e-12 below zero. The read must still return the first
    // frame, neither treating it as missing nor taking a frame from the far end of the line.
    ReverseDelayEngineProbe::setFeedbackState (engine, 21875, 21875, 0.5f);

    float l = 0.0f, r = 0.0f;
    ReverseDelayEngineProbe::readFeedback (engine, l, r);
    EXPECT_FLOAT_EQ (l, 0.5f);
    EXPECT_FLOAT_EQ (r, -0.5f);
}

TEST_F (ReverseDelayEngineSyncWrap, LongRunStaysFiniteAndBounded)
{
    Noise noise (12345u);
    float peak = 0.0f;
    // 102400 samples pass the 21875-sample delay more than four times, so the wrap is also met in
    // normal running.
    for (int block = 0; block < 200; ++block)
    {
        startBlock (512);
        for (int i = 0; i < 512; ++i)
        {
            float l, r;
            engine.process (noise.bipolar() * 0.5f, noise.bipolar() * 0.5f, l, r);
            // Tested separately because std::max keeps its first argument when the second is NaN,
            // so a NaN would never reach the peak.
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
        }
    }
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 4.0f);
}

// ---------------------------------------------------------------------------------------------
// A chunk in one call gives the same bits as the same chunk sample by sample: the chunk path
// reorders the steps across samples, and reads ahead of the writes where that changes nothing.

struct ChunkCase
{
    const char* name;
    EngineControls controls;
    bool sync;
    int block;
    double seconds;
    int freezeFrom = -1, freezeTo = -1; // blocks
    // every alternateEvery blocks (0: never) the controls switch between controls and alternate,
    // and the note value between a quarter and an eighth, so the grid crossfades
    int alternateEvery = 0;
    EngineControls alternate{};
    // every motionEvery blocks (0: never) the host's beat jumps back by 1.3 beats or its tempo
    // changes, in turn, and once the engine resets off the grid, as at a transport start
    int motionEvery = 0;
    // glideBlocks > 0: the controls glide sample by sample from controls to alternate and back,
    // there and back over 2 glideBlocks blocks, resting a while at each end
    int glideBlocks = 0;
};

// The controls of sample i of block b while a case glides.
EngineControls glidingControls (const ChunkCase& p, int b, int i)
{
    const int period = 2 * p.glideBlocks * p.block;
    const int at = (b * p.block + i) % period;
    const float triangle = static_cast<float> (at < period / 2 ? at : period - at) / static_cast<float> (period / 2);
    const float t = std::clamp (1.5f * triangle - 0.25f, 0.0f, 1.0f);
    const auto mix = [t] (float from, float to) { return from + t * (to - from); };
    const auto &a = p.controls, &z = p.alternate;
    return controlsWith (mix (a.timeMs, z.timeMs), mix (a.feedback, z.feedback), mix (a.fadeMs, z.fadeMs),
                         mix (a.age, z.age), mix (a.spread, z.spread));
}

class ReverseDelayEngineChunks : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P (ReverseDelayEngineChunks, MatchSampleBySampleBitForBit)
{
    const auto& p = GetParam();
    constexpr double rate = 8000.0;
    ReverseDelayEngine chunked, single;
    TempoSync sync;
    for (auto* e : {&chunked, &single})
        e->prepare ({rate, p.block});
    sync.prepare ({rate, 512});
    sync.setHostRate (rate);
    HostPosition position;
    position.available = position.playing = true;
    position.bpm = 137.0;

    Noise noise (777u);
    std::vector<float> inL (static_cast<size_t> (p.block)), inR (inL), outL (inL), outR (inL);
    std::vector<EngineControls> perSample (static_cast<size_t> (p.block));
    const int blocks = static_cast<int> (p.seconds * rate / p.block);
    double jumpedBy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        const bool motion = p.motionEvery > 0 && b > 0 && b % p.motionEvery == 0;
        const int turn = motion ? b / p.motionEvery : 0;
        if (motion && turn % 2 == 0)
            position.bpm = *position.bpm == 137.0 ? 93.0 : 137.0;
        if (motion && turn % 2 == 1)
            jumpedBy -= 1.3;
        if (motion && turn == 5)
            for (auto* e : {&chunked, &single})
                e->reset (false);
        for (int i = 0; i < p.block; ++i)
        {
            // bursts with silence between them, so the loop empties and refills
            const float level = (b / 8) % 3 == 2 ? 0.0f : 0.7f;
            inL[static_cast<size_t> (i)] = noise.bipolar() * level;
            inR[static_cast<size_t> (i)] = noise.bipolar() * level;
        }
        sync.readTransport (position);
        const auto beat = sync.advanceBlock (p.block);
        const bool frozen = b >= p.freezeFrom && b < p.freezeTo;
        const bool alternated = p.alternateEvery > 0 && (b / p.alternateEvery) % 2 == 1;
        for (auto* e : {&chunked, &single})
        {
            e->setControls (p.glideBlocks > 0 ? glidingControls (p, b, 0) : alternated ? p.alternate : p.controls);
            e->startBlock (p.sync, beat.beat + jumpedBy, beat.beatsPerSample,
                           noteLengthFor (alternated ? 3.0f : 4.0f, 0.0f), motion && turn % 2 == 1);
            e->handleFreezeEdge (frozen);
        }

        if (p.glideBlocks > 0)
        {
            for (int i = 0; i < p.block; ++i)
                perSample[static_cast<size_t> (i)] = glidingControls (p, b, i);
            chunked.process (inL.data(), inR.data(), perSample.data(), outL.data(), outR.data(), p.block);
        }
        else
            chunked.process (inL.data(), inR.data(), outL.data(), outR.data(), p.block);
        for (int i = 0; i < p.block; ++i)
        {
            if (p.glideBlocks > 0)
                single.setControls (perSample[static_cast<size_t> (i)]);
            float l, r;
            single.process (inL[static_cast<size_t> (i)], inR[static_cast<size_t> (i)], l, r);
            ASSERT_EQ (l, outL[static_cast<size_t> (i)]) << "block " << b << " sample " << i;
            ASSERT_EQ (r, outR[static_cast<size_t> (i)]) << "block " << b << " sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ReverseDelayEngineChunks,
    ::testing::Values (
        ChunkCase{"defaults", EngineControls{}, false, 512, 4.0},
        // the shortest segments, the read offset reaching ahead of the newest frame
        ChunkCase{"shortFullAge", controlsWith (18.0f, 0.6f, 2.0f, 1.0f, 1.0f), false, 100, 3.0},
        ChunkCase{"nearFullLimiters", controlsWith (40.0f, 0.97f, 5.0f, 0.8f, 0.5f), false, 61, 3.0},
        ChunkCase{"syncedLimiters", controlsWith (300.0f, 0.95f, 20.0f, 1.0f, 1.0f), true, 512, 3.0},
        ChunkCase{"freezeCycle", controlsWith (120.0f, 0.5f, 10.0f, 0.5f, 0.3f), false, 64, 3.0, 20, 120},
        // the synced chunk path taking over from the per-sample steps once a release forgets the loop
        ChunkCase{"syncedAfterFreezeRelease", controlsWith (300.0f, 0.95f, 20.0f, 1.0f, 1.0f), true, 64, 3.0, 20, 120},
        // controls and note value changing between blocks: new segment lengths under running heads,
        // the synced repeats crossfading from the previous segment's delay
        ChunkCase{"freeControlsChange", controlsWith (40.0f, 0.97f, 5.0f, 0.8f, 0.5f), false, 64, 6.0, -1, -1, 16,
                  controlsWith (120.0f, 0.6f, 10.0f, 0.5f, 0.3f)},
        // the feedback leaving and re-entering the limiters' range more often than a head restarts
        ChunkCase{"limitersComeAndGo", controlsWith (900.0f, 0.97f, 20.0f, 0.8f, 0.5f), false, 64, 6.0, -1, -1, 2,
                  controlsWith (900.0f, 0.6f, 20.0f, 0.8f, 0.5f)},
        ChunkCase{"syncedGridCrossfades", controlsWith (300.0f, 0.95f, 20.0f, 1.0f, 1.0f), true, 100, 6.0, -1, -1, 9,
                  controlsWith (300.0f, 0.5f, 60.0f, 0.3f, 0.5f)},
        // zero feedback erasing each played segment, its crossfade running across chunks
        ChunkCase{"zeroFeedbackErasing", controlsWith (120.0f, 0.0f, 10.0f, 0.5f, 0.3f), false, 64, 4.0},
        ChunkCase{"zeroFeedbackSynced", controlsWith (300.0f, 0.0f, 20.0f, 1.0f, 1.0f), true, 100, 3.0},
        // feedback switching to zero and back while the crossfade of a restart runs
        ChunkCase{"zeroFeedbackComesAndGoes", controlsWith (60.0f, 0.0f, 5.0f, 0.8f, 0.5f), false, 16, 4.0, -1, -1, 3,
                  controlsWith (60.0f, 0.5f, 5.0f, 0.8f, 0.5f)},
        // frozen near full feedback, where the ceiling limiter rests, and frozen at zero feedback,
        // where the heads do not erase
        ChunkCase{"freezeNearFull", controlsWith (40.0f, 0.97f, 5.0f, 0.8f, 0.5f), false, 61, 3.0, 10, 90},
        ChunkCase{"freezeAtZeroFeedback", controlsWith (120.0f, 0.0f, 10.0f, 0.5f, 0.3f), false, 64, 3.0, 20, 120},
        // loop jumps and tempo changes crossfading the synced read, a record started off the grid
        ChunkCase{"syncedTransportMotion", controlsWith (300.0f, 0.6f, 20.0f, 0.7f, 0.5f), true, 100, 8.0, -1, -1, 23,
                  controlsWith (300.0f, 0.5f, 60.0f, 0.3f, 0.5f), 7},
        // past the record's length, where every position holds audio
        ChunkCase{"recordWrapped", controlsWith (900.0f, 0.4f, 60.0f, 0.4f, 0.2f), false, 512, 38.0},
        // every control gliding under running heads, in and out of the limiters' range and down to
        // zero feedback, where the heads erase; free, synced, and frozen on the way
        ChunkCase{"freeGlides", controlsWith (40.0f, 0.97f, 5.0f, 0.8f, 0.5f), false, 100, 6.0, -1, -1, 0,
                  controlsWith (300.0f, 0.0f, 60.0f, 0.1f, 1.0f), 0, 7},
        ChunkCase{"syncedGlides", controlsWith (300.0f, 0.95f, 20.0f, 1.0f, 1.0f), true, 64, 6.0, -1, -1, 0,
                  controlsWith (250.0f, 0.0f, 60.0f, 0.2f, 0.3f), 0, 11},
        ChunkCase{"frozenGlides", controlsWith (120.0f, 0.5f, 10.0f, 0.5f, 0.3f), false, 64, 4.0, 20, 90, 0,
                  controlsWith (60.0f, 0.95f, 30.0f, 1.0f, 0.8f), 0, 5}),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace

namespace
{
// A host jump that lands on the same place of the synced grid (a loop on bar lines) reads on as if
// nothing had moved; one that lands elsewhere crossfades from the old read.
TEST (ReverseDelayEngineSyncJump, OnlyAJumpOffTheGridChangesTheRead)
{
    constexpr double rate = 48000.0, bpm = 120.0;
    constexpr int block = 480;
    const double beatsPerSample = bpm / (60.0 * rate);

    const auto renderWith = [&] (double jumpBy, bool reported)
    {
        ReverseDelayEngine e;
        e.prepare ({rate, block});
        e.setControls (controlsWith (500.0f, 0.5f, 20.0f, 0.0f, 0.0f));
        Noise noise (99u);
        std::vector<float> out;
        for (int b = 0; b < 120; ++b)
        {
            const bool jump = b == 70;
            const double beat = static_cast<double> (b * block) * beatsPerSample + (b >= 70 ? jumpBy : 0.0);
            e.startBlock (true, beat, beatsPerSample, noteLengthFor (3.0f, 0.0f), jump && reported);
            for (int i = 0; i < block; ++i)
            {
                const float x = noise.bipolar() * 0.5f;
                float l, r;
                e.process (x, x, l, r);
                out.push_back (l);
            }
        }
        return out;
    };

    // two bars back: the same grid position, bit for bit as an unreported beat
    EXPECT_EQ (renderWith (-8.0, true), renderWith (-8.0, false));

    // 1.3 beats back: the reported jump crossfades, so it differs from the hard cut right after
    // the jump and not before it
    const auto faded = renderWith (-1.3, true), cut = renderWith (-1.3, false);
    const auto jumpAt = static_cast<size_t> (70 * block);
    EXPECT_TRUE (std::equal (faded.begin(), faded.begin() + static_cast<std::ptrdiff_t> (jumpAt), cut.begin()));
    float apart = 0.0f;
    for (size_t i = jumpAt; i < jumpAt + 48; ++i)
        apart = std::max (apart, std::abs (faded[i] - cut[i]));
    EXPECT_GT (apart, 0.01f);
}
} // namespace
