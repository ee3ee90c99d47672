// Synced repeats through a transport that loops, locates, changes tempo, stops and starts: a
// 997 Hz half-scale sine through fully wet synced repeats (1/4 note at 120 BPM) shows any jump of
// the read as a sample step far above the sine's own (0.065). A 1 kHz tone would cross zero on
// many block edges at 48 kHz and hide a click there.

#include "HostTimeline.h"
#include "RenderOptions.h"
#include "RenderSettings.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using ombrelo::render::HostTimeline;
using ombrelo::render::Options;

// Shared by the sine, the host timelines and the processors, so that seconds and frames convert
// alike in each.
constexpr double rate = 48000.0;

// Output of one run, each channel as long as the input, with the blocks joined so that a step
// across a block edge is seen too.
struct Render
{
    std::vector<float> left, right;
};

std::vector<float> sine997 (int frames)
{
    std::vector<float> x (static_cast<size_t> (frames));
    // The phase comes from the index and is not accumulated, so no rounding error builds up. The
    // largest step between neighbours is 2 * 0.5 * sin(pi * 997 / 48000), about 0.0652.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f *
               static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * 997.0 * static_cast<double> (i) / rate));
    return x;
}

class TransportMotion : public ::testing::Test
{
protected:
    // Keeps JUCE initialised for as long as the test's processors exist.
    juce::ScopedJuceInitialiser_GUI gui;

    // Puts the shared synced, fully wet settings in front of the test's own options and two file
    // names behind them. The file names only complete the command line, as render() makes its
    // input itself and returns the output in memory. Bad options leave here as a UsageError.
    Options parse (const juce::StringArray& timeline)
    {
        ombrelo::OmbreloAudioProcessor ids;
        juce::StringArray args{"--set", "sync=1", "--set", "division=3", "--set", "mix=100"};
        args.addArray (timeline);
        args.addArray ({"in.wav", "out.wav"});
        return ombrelo::render::parseOptions (args, ids);
    }

    // The render tool's blocks over the host timeline the options describe.
    Render render (const juce::StringArray& timeline, double seconds = 9.0)
    {
        const auto o = parse (timeline);
        ombrelo::OmbreloAudioProcessor p;
        EXPECT_TRUE (ombrelo::render::applySettings (p, o).isEmpty());
        HostTimeline head (o, rate);
        p.setPlayHead (&head);
        p.prepareToPlay (rate, o.block);

        const auto in = sine997 (static_cast<int> (seconds * rate));
        Render out{std::vector<float> (in.size()), std::vector<float> (in.size())};
        juce::AudioBuffer<float> buffer (2, o.block);
        juce::MidiBuffer midi;
        const auto total = static_cast<juce::int64> (in.size());
        for (juce::int64 start = 0; start < total;)
        {
            // The timeline has to be placed at this block before it is asked for the block's
            // length and before the processor reads the position from it.
            head.setBlockStart (start);
            // A block may come out shorter than o.block so that a transport jump falls on a block
            // edge, and the last one is cut to the input that is left.
            const int n = static_cast<int> (std::min<juce::int64> (head.blockLength (start, o.block), total - start));
            // The last argument lets the buffer change length without a new allocation.
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, in[static_cast<size_t> (start + i)]),
                    buffer.setSample (1, i, in[static_cast<size_t> (start + i)]);
            p.processBlock (buffer, midi);
            // Given the frames really processed, n, not the nominal block size, so that the
            // timeline advances in step with start.
            head.endBlock (n);
            for (int i = 0; i < n; ++i)
            {
                out.left[static_cast<size_t> (start + i)] = buffer.getSample (0, i);
                out.right[static_cast<size_t> (start + i)] = buffer.getSample (1, i);
            }
            start += n;
        }
        return out;
    }

    // Returns 0 for fewer than two samples, so a caller also needs a lower bound to notice missing
    // output.
    static float largestStep (const std::vector<float>& x)
    {
        float largest = 0.0f;
        for (size_t i = 1; i < x.size(); ++i)
            largest = std::max (largest, std::abs (x[i] - x[i - 1]));
        return largest;
    }
};

TEST_F (TransportMotion, NoStepAboveTheSinesOwnThroughLoopsLocatesTempoChangesAndStarts)
{
    struct Case
    {
        const char* what;
        juce::StringArray timeline;
    };
    // At 120 BPM a second is two beats, so 2.0 to 5.3 s is 3.3 * 2 = 6.6 beats and 2.1 to 5.3 s is
    // 6.4. These two jump to another place within the beat, while 2.0 to 4.0 s is four whole beats
    // and keeps it.
    const Case cases[] = {
        {"loop of 6.6 beats", {"--loop", "2.0", "5.3"}},
        {"loop of 6.4 beats", {"--loop", "2.1", "5.3"}},
        {"loop on bar lines", {"--loop", "2.0", "4.0"}},
        {"tempo 120 -> 93", {"--at", "3.13", "tempo=93"}},
        {"locate while rolling", {"--at", "3.13", "locate=1.37"}},
        {"stop and start", {"--stop-at", "3.13", "--start-at", "3.61"}},
        {"stop, locate, start", {"--stop-at", "3.13", "--at", "3.3", "locate=1.37", "--start-at", "3.61"}},
        {"start off the grid", {"--stopped-until", "1.13"}},
    };

    for (const auto& c : cases)
    {
        const auto out = render (c.timeline);
        const float steps[] = {largestStep (out.left), largestStep (out.right)};
        std::printf ("[transport] %-22s largest step L %.4f R %.4f\n", c.what, steps[0], steps[1]);
        for (const float step : steps)
        {
            // Silence has no steps and would pass the upper bound alone. The upper bound leaves
            // some room above the sine's own 0.065.
            EXPECT_GT (step, 0.05f) << c.what; // the sine came through
            EXPECT_LE (step, 0.1f) << c.what;
        }
    }
}

// The hold at a transport start: the last wet sample before the start, crossfaded linearly into
// the new wet over 4 ms; here the new wet is silence, so the output falls from the held value in
// equal steps and is 0 from the end of the hold.
TEST_F (TransportMotion, TransportStartHoldsTheLastWetAndFadesItOverFourMilliseconds)
{
    const auto out = render (
        {"--set", "feedback=0", "--set", "age=0", "--set", "spread=0", "--stop-at", "1.13", "--start-at", "1.3712"},
        1.6);
    // 1.3712 * 48000 is 65817.6, so the start is frame 65818; the hold lasts 0.004 * 48000 = 192
    // frames.
    const auto start = static_cast<size_t> (std::llround (1.3712 * rate));
    const int length = static_cast<int> (std::lround (0.004 * rate));
    const float held = out.left[start - 1];
    // With a held value near 0 the ramp below would match plain silence and prove nothing.
    ASSERT_GT (std::abs (held), 0.05f); // a transport start inside a repeat
    EXPECT_EQ (out.left[start], held);
    for (int k = 0; k < length; ++k)
    {
        // At k = 0 the blend is 0 and the held value is untouched, at k = 96 half of it is left,
        // and at k = 191 a 192nd part. Zero is first reached at start + 192, where the next loop
        // begins.
        const float blend = static_cast<float> (1.0 - static_cast<double> (length - k) / static_cast<double> (length));
        EXPECT_NEAR (out.left[start + static_cast<size_t> (k)], held + (0.0f - held) * blend, 1e-6f) << k;
    }
    // Covers the rest of the 50 ms after the start; the 1.6 s render is long enough for these
    // indices. ASSERT stops at the first bad sample instead of reporting thousands.
    for (size_t i = start + static_cast<size_t> (length); i < start + 2400; ++i)
        ASSERT_EQ (out.left[i], 0.0f) << i;
}

TEST_F (TransportMotion, TimelineReportsTheHostsBeatThroughLoopsTempoMarksAndStops)
{
    const auto beatsAt120 = [] (double seconds) { return seconds * 2.0; };
    struct Probe
    {
        // Time since the render began, not the position on the host's timeline; the two part after
        // a loop or locate. Probes must be in ascending order, as the loop below moves through
        // them once.
        double renderSeconds;
        bool playing;
        double beat, bpm;
    };
    struct Case
    {
        const char* what;
        juce::StringArray timeline;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"steady", {}, {{0.0, true, 0.0, 120.0}, {5.0, true, beatsAt120 (5.0), 120.0}}},
        // back to 2.0 s at 5.3 s, and again 3.3 s later
        {"loop",
         {"--loop", "2.0", "5.3"},
         {{5.3, true, 4.0, 120.0}, {6.0, true, beatsAt120 (2.7), 120.0}, {8.6, true, 4.0, 120.0}}},
        // 6 beats at 120, then 93 per minute
        {"tempo mark", {"--at", "3.0", "tempo=93"}, {{2.0, true, 4.0, 120.0}, {4.0, true, 6.0 + 93.0 / 60.0, 93.0}}},
        {"locate", {"--at", "3.0", "locate=1.0"}, {{3.0, true, 2.0, 120.0}, {4.0, true, 4.0, 120.0}}},
        // stopped, the position holds; it plays on from there
        {"stop, start", {"--stop-at", "1.0", "--start-at", "2.0"}, {{1.5, false, 0.0, 120.0}, {3.0, true, 4.0, 120.0}}},
    };

    for (const auto& c : cases)
    {
        HostTimeline head (parse (c.timeline), rate);
        size_t next = 0;
        for (juce::int64 start = 0; start < static_cast<juce::int64> (10.0 * rate) && next < c.probes.size();)
        {
            head.setBlockStart (start);
            const auto& probe = c.probes[next];
            const auto at = static_cast<juce::int64> (std::llround (probe.renderSeconds * rate));
            // Needs an exact hit, which the block length below arranges by ending a block on the
            // probe's frame. The probe at 5.0 s is frame 240000; with 512-frame blocks the one
            // from 239616 is cut to 384.
            if (start == at)
            {
                const auto info = head.getPosition();
                EXPECT_EQ (info->getIsPlaying(), probe.playing) << c.what << " at " << probe.renderSeconds;
                EXPECT_NEAR (*info->getPpqPosition(), probe.beat, 1e-9) << c.what << " at " << probe.renderSeconds;
                EXPECT_EQ (*info->getBpm(), probe.bpm) << c.what << " at " << probe.renderSeconds;
                ++next;
            }
            // blocks end where the transport jumps; probes split them too, as a host would not
            const int n =
                static_cast<int> (std::min<juce::int64> (head.blockLength (start, 512), at > start ? at - start : 512));
            head.endBlock (n);
            start += n;
        }
        // A probe that was stepped over is not matched later, so next stays short of the count.
        EXPECT_EQ (next, c.probes.size()) << c.what << ": a probe fell inside a block";
    }
}

TEST_F (TransportMotion, TimelineOptionsRefuseWhatNoHostCouldDo)
{
    // Each entry is the sole bad part of its command line, since parse() adds the same settings
    // that the other tests use successfully.
    const juce::StringArray refused[] = {
        {"--loop", "5.3", "2.0"},
        {"--loop", "-1", "2.0"},
        {"--at", "1", "tempo=500"},
        {"--at", "1", "locate=-2"},
        {"--no-playhead", "--stop-at", "1"},
        {"--stop-at", "x"},
    };
    for (const auto& args : refused)
        EXPECT_THROW (parse (args), ombrelo::render::UsageError) << args.joinIntoString (" ");
}
} // namespace

namespace
{
// A tempo map of 120 BPM, then 93 from changeFrame, reported with the beat or, as some LV2 hosts
// do, with the sample position and tempo only.
class TempoMapPlayHead : public juce::AudioPlayHead
{
public:
    // A multiple of 512, the block size of the test below, so the tempo changes exactly on a block
    // edge. Frame 150016 is beat 6.2507, which is off the beat grid.
    static constexpr juce::int64 changeFrame = 293 * 512;
    juce::int64 blockStart = 0;
    bool reportsBeat = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        const bool after = blockStart >= changeFrame;
        info.setBpm (after ? 93.0 : 120.0);
        info.setTimeInSamples (blockStart);
        // Without this the beat stays unset and the processor has to work it out from samples and
        // tempo. Multiplying the whole position by the current tempo would not do: at changeFrame
        // it falls from 6.2507 to 150016 * 93 / 2880000 = 4.8443 beats.
        if (reportsBeat)
            info.setPpqPosition (after ? beats (changeFrame, 120.0) + beats (blockStart - changeFrame, 93.0)
                                       : beats (blockStart, 120.0));
        return info;
    }

private:
    static double beats (juce::int64 frames, double bpm) { return static_cast<double> (frames) * bpm / (60.0 * rate); }
};
} // namespace

TEST_F (TransportMotion, BeatFromTheSamplePositionStaysOnTheHostsGridThroughATempoChange)
{
    const auto in = sine997 (static_cast<int> (6.0 * rate));
    // Builds a new processor for each run, so neither inherits delayed sound or tempo history from
    // the other.
    const auto renderWith = [&] (bool reportsBeat)
    {
        ombrelo::OmbreloAudioProcessor p;
        for (const auto& [id, value] : {std::pair{"sync", 1.0f}, {"division", 3.0f}, {"mix", 100.0f}})
            p.setParameterPlain (id, value);
        TempoMapPlayHead head;
        head.reportsBeat = reportsBeat;
        p.setPlayHead (&head);
        p.prepareToPlay (rate, 512);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Whole blocks only: 562 of them fit into 288000 frames, and the last 256 frames are left
        // out in both runs.
        for (size_t start = 0; start + 512 <= in.size(); start += 512)
        {
            head.blockStart = static_cast<juce::int64> (start);
            for (int i = 0; i < 512; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, in[start + static_cast<size_t> (i)]);
            p.processBlock (buffer, midi);
            // One channel is enough for the comparison, as both get the same input and the two
            // runs differ only in what the host reports.
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }
        return out;
    };

    const auto fromBeat = renderWith (true), fromSamples = renderWith (false);
    float apart = 0.0f;
    for (size_t i = 0; i < fromBeat.size(); ++i)
        apart = std::max (apart, std::abs (fromBeat[i] - fromSamples[i]));
    // Far below the sine's own step of 0.065, so a read position even one sample off in one of the
    // runs would show.
    EXPECT_LT (apart, 1e-5f);
}
