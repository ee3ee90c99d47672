/*
 * Checks the processor from the host's side: its parameter list and value mapping, its fixed
 * answers to host queries, and its audio callback. The audio tests set parameters, call
 * prepareToPlay and then push a signal through processBlock, usually by way of render. Several
 * render the same input on two fresh instances that differ in one condition, such as block size or
 * the form of the reported beat, and demand equal or nearly equal output, so two instances with
 * the same settings have to behave alike. Because samples are compared from the very first one,
 * the settings are written before prepareToPlay there.
 */
#include "support/AudioThreadGuard.h"
#include "support/ProcessorHarness.h"

#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

using namespace ombrelo::test;

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    // Declared before the processor so that JUCE is initialised when the processor is built and
    // still is when it is destroyed; members are torn down in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::OmbreloAudioProcessor processor;

    // The id has to exist: getParameter returns null for an unknown one, and the result is
    // dereferenced unchecked.
    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }
    float plain (const char* id) const { return plainValue (processor, id); }
};
} // namespace

// ---- parameter set ---------------------------------------------------------------------------

TEST_F (ProcessorTest, ParametersAreListedInOrderWithNamesDefaultsAndLabels)
{
    struct Row
    {
        const char* id;
        const char* name;
        // In the parameter's own unit, not 0 to 1. Switches count as 0 or 1 and the choice as its
        // index, so division 2 is the entry shown as "1/8".
        float defaultPlain;
        const char* label;
        const char* text;
    };
    const Row rows[] = {
        {"time", "Time", 500.0f, "ms", "500.0"},
        {"feedback", "Feedback", 35.0f, "%", "35.00"},
        {"fade", "Fade", 40.0f, "ms", "40.0"},
        {"age", "Age", 25.0f, "%", "25.00"},
        {"spread", "Spread", 35.0f, "%", "35.00"},
        {"mix", "Mix", 50.0f, "%", "50.00"},
        {"freeze", "Freeze", 0.0f, "", "Off"},
        {"sync", "Sync", 0.0f, "", "Off"},
        {"division", "Division", 2.0f, "", "1/8"},
        {"dotted", "Dotted", 0.0f, "", "Off"},
        {"octaveMode", "Octave", 0.0f, "", "Off"},
        {"octaveBlend", "Octave Blend", 100.0f, "%", "100.00"},
        {"octaveLow", "Octave Low", 0.0f, "%", "0.00"},
        {"octaveNormal", "Octave Normal", 100.0f, "%", "100.00"},
        {"octaveHigh", "Octave High", 0.0f, "%", "0.00"},
        {"ageMotion", "Old", 0.0f, "%", "0.00"},
        {"output", "Output", 0.0f, "dB", "0.00"},
    };

    const auto& all = processor.getParameters();
    // ASSERT rather than EXPECT: the loop below indexes the list and the rows up to 16, so a wrong
    // count has to end the test here.
    ASSERT_EQ (all.size(), 17);

    for (int i = 0; i < 17; ++i)
    {
        // Parameter i is held against row i, so the order itself is under test: inserting or
        // moving a parameter fails from that index on.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        SCOPED_TRACE (rows[i].id);
        EXPECT_EQ (p->getParameterID(), rows[i].id);
        EXPECT_EQ (p->getName (100), rows[i].name);
        EXPECT_EQ (p->getLabel(), rows[i].label);
        EXPECT_EQ (plain (rows[i].id), rows[i].defaultPlain);
        EXPECT_EQ (p->getCurrentValueAsText(), rows[i].text);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }
}

TEST_F (ProcessorTest, SkewedRangesMapAsHostsSeeThem)
{
    auto& time = param ("time");
    // The figures fit a range of 50 to 4000 ms with a skew of 0.35: 50 + 3950 * 0.5^(1/0.35) is
    // about 595.1. At 0.25 the formula gives 125.24, so the expected 125.2 also pins the snapping
    // to 0.1 ms, which is far coarser than the tolerance.
    EXPECT_NEAR (time.convertFrom0to1 (0.25f), 125.2f, 1e-3f);
    EXPECT_NEAR (time.convertFrom0to1 (0.5f), 595.1f, 1e-3f);
    EXPECT_NEAR (time.convertFrom0to1 (0.75f), 1786.3f, 1e-3f);
    EXPECT_NEAR (time.getDefaultValue(), 0.4675f, 1e-4f);

    auto& fade = param ("fade");
    EXPECT_NEAR (fade.convertFrom0to1 (0.5f), 55.1f, 1e-3f);
    EXPECT_NEAR (fade.getDefaultValue(), 0.4299f, 1e-4f);

    auto& division = param ("division");
    // Six choices are spread evenly over 0 to 1, so index 2 sits at 2 / 5 = 0.4.
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ (division.convertTo0to1 (static_cast<float> (i)), i / 5.0f);
}

TEST_F (ProcessorTest, OutOfRangeWritesAreClampedAndSnapped)
{
    struct Case
    {
        const char* id;
        float written, stored;
    };
    // Values past either end go to the nearest limit, the choice to its last index 5. The 33.333
    // case is about the step of 0.01, and 0.7 on a switch rounds up to on. The tolerance of 1e-4
    // still tells 33.33 from 33.333.
    const Case cases[] = {{"time", 4010.0f, 4000.0f},
                          {"output", -70.0f, -60.0f},
                          {"feedback", 33.333f, 33.33f},
                          {"division", 7.0f, 5.0f},
                          {"freeze", 0.7f, 1.0f}};
    for (const auto& c : cases)
    {
        processor.setParameterPlain (c.id, c.written);
        EXPECT_NEAR (plain (c.id), c.stored, 1e-4f) << c.id;
    }
}

// ---- host contract ---------------------------------------------------------------------------

TEST_F (ProcessorTest, AcceptsOnlyStereoInAndOut)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // The 5.1 pair shows that equal input and output layouts are not enough. A disabled set has no
    // channels, which stands for a host that leaves the input bus off.
    const Case cases[] = {{Set::stereo(), Set::stereo(), true},
                          {Set::mono(), Set::stereo(), false},
                          {Set::stereo(), Set::mono(), false},
                          {Set::disabled(), Set::stereo(), false},
                          {Set::create5point1(), Set::create5point1(), false}};

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorTest, AnswersTheFixedHostQuestions)
{
    EXPECT_EQ (processor.getName(), "Ombrelo");
    EXPECT_EQ (processor.getTailLengthSeconds(), 30.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());

    // Index 3 lies beyond the single program reported above; selecting it must leave the
    // parameters as they were.
    const float before = plain ("time");
    processor.setCurrentProgram (3);
    EXPECT_EQ (plain ("time"), before);

    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST_F (ProcessorTest, TwoInstancesKeepSeparateSettings)
{
    ombrelo::OmbreloAudioProcessor other;
    processor.setParameterPlain ("mix", 80.0f);
    processor.setSelectedPreset ("factory", "Vocal Flip");
    // Read from the other instance, where 50 is still the default of "mix"; parameter or preset
    // data shared through statics would show up here.
    EXPECT_EQ (other.parameters.getRawParameterValue ("mix")->load(), 50.0f);
    EXPECT_TRUE (other.getSelectedPreset().name.isEmpty());
}

// ---- audio callback --------------------------------------------------------------------------

TEST_F (ProcessorTest, DryOnlyMixGivesExactlyTheInputTimesTheOutputGain)
{
    struct Case
    {
        float outputDb, gain;
    };
    // Gain is 10^(dB / 20), so -60 dB gives 0.001.
    for (const auto c : {Case{0.0f, 1.0f}, Case{-60.0f, 0.001f}})
    {
        ombrelo::OmbreloAudioProcessor p;
        p.setParameterPlain ("mix", 0.0f);
        p.setParameterPlain ("output", c.outputDb);
        // Keeps the feedback path busy so that wet signal leaking into a fully dry mix would be
        // noticed, while staying under the 90 % above which the output limiter acts.
        p.setParameterPlain ("feedback", 80.0f);
        p.prepareToPlay (48000.0, 256);
        const auto in = testSignal (20000, 48000.0);
        const auto out = render (p, in, 256);
        for (size_t i = 0; i < in.size(); ++i)
        {
            // Exact equality from sample 0 allows one multiplication by the gain and no glide from
            // the default settings. With 20000 samples, the last block holds only 32, so a short
            // block is covered too.
            ASSERT_EQ (out.left[i], in.left[i] * c.gain) << i;
            ASSERT_EQ (out.right[i], in.right[i] * c.gain) << i;
        }
    }
}

TEST_F (ProcessorTest, OutputLimiterActsOnlyAboveNinetyPercentFeedback)
{
    // Builds a new processor per call, so the limited run cannot influence the unlimited one.
    auto peakWith = [] (float feedback)
    {
        ombrelo::OmbreloAudioProcessor p;
        p.setParameterPlain ("feedback", feedback);
        p.setParameterPlain ("mix", 0.0f);
        p.setParameterPlain ("output", 6.0f);
        p.prepareToPlay (48000.0, 512);
        auto in = testSignal (48000, 48000.0);
        // Pushes the dry signal well over the ceiling: testSignal can reach 0.7 on the left, and
        // 0.7 * 2 * 1.995 (+6 dB) is about 2.8. Without limiting, the peak therefore has room to
        // pass the 1.5 asked for below.
        for (auto* ch : {&in.left, &in.right})
            for (auto& s : *ch)
                s *= 2.0f;
        const auto out = render (p, in, 512);
        float peak = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            peak = std::max ({peak, std::abs (out.left[i]), std::abs (out.right[i])});
        return peak;
    };

    // peak * (ceiling / peak) may round one ulp above the ceiling
    EXPECT_LE (peakWith (95.0f), std::nextafter (0.891250908f, 1.0f));
    EXPECT_GT (peakWith (90.0f), 1.5f); // 90 % is not above 90 %: nothing limits the +6 dB dry signal
}

TEST_F (ProcessorTest, EmptyBlocksBetweenBlocksChangeNothing)
{
    auto renderWith = [] (bool withEmptyBlocks)
    {
        ombrelo::OmbreloAudioProcessor p;
        p.setParameterPlain ("feedback", 50.0f);
        p.prepareToPlay (48000.0, 256);
        juce::MidiBuffer midi;
        // Two channels of zero samples. One such call goes in front of every real block, the first
        // directly after prepareToPlay, so block-start work must not advance any state when there
        // is nothing to render.
        juce::AudioBuffer<float> empty (2, 0);
        return render (p, testSignal (12000, 48000.0), 256, nullptr,
                       [&] (juce::int64)
                       {
                           if (withEmptyBlocks)
                               p.processBlock (empty, midi);
                       });
    };
    const auto a = renderWith (false);
    const auto b = renderWith (true);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST_F (ProcessorTest, BlockSizeDoesNotChangeTheOutput)
{
    // Each run announces the block size it then uses. Smoothing or modulation stepped once per
    // host block, instead of at fixed sample positions, would make the two runs drift apart.
    auto renderWith = [] (int block)
    {
        ombrelo::OmbreloAudioProcessor p;
        p.setParameterPlain ("feedback", 70.0f);
        p.setParameterPlain ("age", 60.0f);
        p.setParameterPlain ("octaveHigh", 50.0f);
        p.setParameterPlain ("ageMotion", 60.0f);
        p.setParameterPlain ("time", 120.0f);
        p.prepareToPlay (44100.0, block);
        return render (p, testSignal (30000, 44100.0), block);
    };

    const auto a = renderWith (512);
    // 37 shares no factor with 512, so after the start the block edges of the two runs meet only
    // at 37 * 512 = 18944 within the 30000 samples.
    const auto b = renderWith (37);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a.left[i], b.left[i]) << i;
        ASSERT_EQ (a.right[i], b.right[i]) << i;
    }
}

TEST_F (ProcessorTest, TransportStartResetsTheWholeEngineOnce)
{
    const double rate = 48000.0;
    const auto in = testSignal (40000, rate, 7);
    // It has to be a boundary because the play head moves once per block: a start inside a block
    // would be noticed only at the next one, and the two outputs would no longer line up.
    const juce::int64 playFrom = 9728; // a block boundary (19 * 512)

    // A runs stopped first, then plays; B starts fresh at the moment A starts playing.
    ombrelo::OmbreloAudioProcessor a;
    a.setParameterPlain ("feedback", 60.0f);
    a.setParameterPlain ("ageMotion", 40.0f);
    TestPlayHead headA;
    headA.rate = rate;
    headA.playFrom = playFrom;
    a.setPlayHead (&headA);
    a.prepareToPlay (rate, 512);
    const auto outA = render (a, in, 512, &headA);

    ombrelo::OmbreloAudioProcessor b;
    b.setParameterPlain ("feedback", 60.0f);
    b.setParameterPlain ("ageMotion", 40.0f);
    TestPlayHead headB;
    headB.rate = rate;
    b.setPlayHead (&headB);
    b.prepareToPlay (rate, 512);
    // Holds the 40000 - 9728 = 30272 samples that A hears from its transport start on, so both
    // instances process the same input in the same blocks.
    Stereo tail (in.size() - static_cast<size_t> (playFrom));
    std::copy (in.left.begin() + playFrom, in.left.end(), tail.left.begin());
    std::copy (in.right.begin() + playFrom, in.right.end(), tail.right.begin());
    const auto outB = render (b, tail, 512, &headB);

    // Exact comparison: whatever A kept from its 19 stopped blocks, be it audio in the loop or the
    // phase of a modulation, would make a sample differ.
    for (size_t i = 0; i < tail.size(); ++i)
    {
        ASSERT_EQ (outA.left[static_cast<size_t> (playFrom) + i], outB.left[i]) << i;
        ASSERT_EQ (outA.right[static_cast<size_t> (playFrom) + i], outB.right[i]) << i;
    }
}

TEST_F (ProcessorTest, AudioCallbackNeitherAllocatesNorLocks)
{
    if (!AudioThreadGuard::isAvailable())
        GTEST_SKIP() << "sanitizer build: the runtime owns operator new";

    // Above 90 %, so the output limiter runs within the measured callback as well.
    processor.setParameterPlain ("feedback", 96.0f);
    processor.setParameterPlain ("age", 100.0f);
    processor.setParameterPlain ("octaveLow", 100.0f);
    processor.setParameterPlain ("octaveHigh", 100.0f);
    processor.setParameterPlain ("ageMotion", 100.0f);
    processor.setParameterPlain ("sync", 1.0f);

    TestPlayHead head;
    head.rate = 48000.0;
    processor.setPlayHead (&head);

    for (const int prepared : {1, 64, 512})
    {
        processor.prepareToPlay (48000.0, prepared);
        const auto in = testSignal (24000, 48000.0);
        // Runs the announced size and about a third of it: 512 then 170, 64 then 21, and 1 twice.
        // The processor is not prepared again in between, so the second pass inherits the state of
        // the first.
        for (const int block : {prepared, std::max (1, prepared / 3)})
        {
            long allocations = 0, locks = 0;
            int blockIndex = 0;
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            // Takes whole blocks only; at 170 samples that is 141 blocks, and the last 30 samples
            // are left out.
            for (size_t start = 0; start + static_cast<size_t> (block) <= in.size();
                 start += static_cast<size_t> (block))
            {
                // toggles that reach every block-start path: freeze, sync, division, a transport start
                if (++blockIndex % 7 == 0)
                    processor.setParameterPlain ("freeze", (blockIndex / 7) % 2 == 0 ? 0.0f : 1.0f);
                // Walks through the choices: block 11 selects 1, block 22 selects 2, and block 66
                // is back at 0. As 7, 11 and 13 share no factors, the toggles fall together in
                // changing combinations, freeze and division first at block 77.
                if (blockIndex % 11 == 0)
                    processor.setParameterPlain ("division", static_cast<float> ((blockIndex / 11) % 6));
                // Using the current start as playFrom lets the transport start in this very block.
                if (blockIndex % 13 == 0)
                    head.playFrom = head.playFrom >= 0 ? -1 : static_cast<juce::int64> (start);
                head.blockStart = static_cast<juce::int64> (start);

                for (int i = 0; i < block; ++i)
                {
                    buffer.setSample (0, i, in.left[start + static_cast<size_t> (i)]);
                    buffer.setSample (1, i, in.right[start + static_cast<size_t> (i)]);
                }
                // Created after the parameter writes and the buffer fill, so that only
                // processBlock is measured; these steps and prepareToPlay may allocate or lock.
                AudioThreadGuard guard;
                processor.processBlock (buffer, midi);
                allocations += guard.allocations();
                locks += guard.locks();
            }
            EXPECT_EQ (allocations, 0) << "prepared " << prepared << " block " << block;
            EXPECT_EQ (locks, 0) << "prepared " << prepared << " block " << block;
        }
    }
}

TEST_F (ProcessorTest, SyncedGridFollowsTheSamplePositionWhenTheHostGivesNoBeat)
{
    const double rate = 48000.0;
    const auto in = testSignal (30000, rate, 3);
    // At 100 BPM this is 12345 * 100 / (60 * 48000), about 0.43 of a quarter note, so a grid
    // counted from the plug-in's own first block would land visibly elsewhere.
    const juce::int64 offset = 12345; // the host's transport started before this plug-in's first block

    auto renderWith = [&] (bool beatReported)
    {
        ombrelo::OmbreloAudioProcessor p;
        p.setParameterPlain ("sync", 1.0f);
        p.setParameterPlain ("division", 3.0f);
        // Fully wet, so the comparison rests on the synced repeats and is not diluted by the
        // identical dry signal.
        p.setParameterPlain ("mix", 100.0f);
        // tempo and sample position, and the musical position only when asked to: some LV2 hosts give
        // no running beat
        TestPlayHead head;
        head.bpm = 100.0;
        head.rate = rate;
        head.sampleOffset = offset;
        head.reportsSamplePosition = true;
        head.reportsBeat = beatReported;
        p.setPlayHead (&head);
        p.prepareToPlay (rate, 256);
        // The head is moved by the callback, hence nullptr for the play head argument.
        return render (p, in, 256, nullptr, [&] (juce::int64 start) { head.blockStart = start; });
    };

    const auto fromSamples = renderWith (false);
    const auto fromBeat = renderWith (true);
    for (size_t i = 0; i < in.size(); ++i)
    {
        // A small tolerance instead of equality, since a beat derived from the sample position may
        // round differently from one reported directly.
        ASSERT_NEAR (fromSamples.left[i], fromBeat.left[i], 1e-6f) << i;
        ASSERT_NEAR (fromSamples.right[i], fromBeat.right[i], 1e-6f) << i;
    }
}

namespace
{
// Keeps the two maxima apart so that a test can judge block edges against what the signal does by
// itself.
struct BlockEdgeSteps
{
    float atEdges = 0.0f, insideBlocks = 0.0f;
};

// Largest sample-to-sample step of the left channel at block edges and inside blocks.
BlockEdgeSteps blockEdgeSteps (const std::vector<float>& x, int block)
{
    BlockEdgeSteps s;
    for (size_t i = 1; i < x.size(); ++i)
    {
        // Index i is the first sample of a block when it divides evenly, so the step from i - 1 to
        // i crosses an edge; with blocks of 1024 the first is at i = 1024.
        auto& largest = i % static_cast<size_t> (block) == 0 ? s.atEdges : s.insideBlocks;
        largest = std::max (largest, std::abs (x[i] - x[i - 1]));
    }
    return s;
}
} // namespace

// Hosts that round or jitter their beat must not move the synced repeats at every block edge: a
// 1 kHz tone through fully wet synced repeats (1/8 dotted) shows any jump of the grid as a step
// far larger than the tone's own sample-to-sample steps.
TEST_F (ProcessorTest, SyncedRepeatsStayContinuousWhenTheHostRoundsOrJittersItsBeat)
{
    struct Case
    {
        const char* host;
        double bpm, ticksPerBeat;
        int jitterSamples;
    };
    // At 48 kHz and 120 BPM a beat is 24000 samples, so 1/1920 of it is 12.5 samples; 1/960 at 92
    // BPM is about 32.6. The jitter cases use 0 ticks, meaning no rounding.
    const Case cases[] = {
        {"ticks of 1/1920 beat", 137.0, 1920.0, 0}, {"ticks of 1/1920 beat", 120.0, 1920.0, 0},
        {"ticks of 1/960 beat", 92.0, 960.0, 0},    {"4 samples of jitter", 137.0, 0.0, 4},
        {"2 samples of jitter", 120.0, 0.0, 2},
    };

    const double rate = 48000.0;
    const int block = 1024;
    // 2.5 s leaves ample room for the repeat to sound: a dotted eighth is 0.75 beat, 18000 samples
    // at 120 BPM and about 23500 at 92 BPM.
    Stereo tone (120000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone.left[i] = tone.right[i] =
            0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * 1000.0 * static_cast<double> (i) / rate));

    for (const auto& c : cases)
    {
        auto renderWith = [&] (double ticksPerBeat, int jitterSamples)
        {
            ombrelo::OmbreloAudioProcessor p;
            // Feedback, age and spread at zero leave a plain repeat of the tone, so a step in the
            // output points to the beat grid and not to colouring or overlapping repeats.
            for (const auto& [id, value] : {std::pair{"sync", 1.0f},
                                            {"division", 2.0f},
                                            {"dotted", 1.0f},
                                            {"mix", 100.0f},
                                            {"feedback", 0.0f},
                                            {"age", 0.0f},
                                            {"spread", 0.0f}})
                p.setParameterPlain (id, value);
            // the beat as many hosts send it: rounded to a tick resolution, or a few samples early or late
            TestPlayHead head;
            head.reportsSamplePosition = true;
            head.bpm = c.bpm;
            head.rate = rate;
            head.ticksPerBeat = ticksPerBeat;
            head.jitterSamples = jitterSamples;
            p.setPlayHead (&head);
            p.prepareToPlay (rate, block);
            return render (p, tone, block, nullptr, [&] (juce::int64 start) { head.blockStart = start; });
        };

        // Same tempo and settings with an unrounded, steady beat, as the reference for the coarse
        // run.
        const auto exact = renderWith (0.0, 0);
        const auto coarse = renderWith (c.ticksPerBeat, c.jitterSamples);
        const auto steps = blockEdgeSteps (coarse.left, block);
        float fromExact = 0.0f;
        for (size_t i = 0; i < tone.size(); ++i)
            fromExact = std::max (fromExact, std::abs (coarse.left[i] - exact.left[i]));

        std::printf ("[coarse host] %s at %.0f BPM: largest step at block edges %.4f, inside blocks %.4f; "
                     "largest difference from exact positions %.2e\n",
                     c.host, c.bpm, steps.atEdges, steps.insideBlocks, fromExact);
        // The tone's own largest step is 2 * 0.5 * sin(pi / 48), about 0.065, so 0.05 is reached
        // only if it arrives near full level; silence would otherwise pass the next check.
        EXPECT_GT (steps.insideBlocks, 0.05f) << c.host << " at " << c.bpm; // the tone came through
        // A grid jump of 12 samples is a quarter of the 48-sample period and could add a step of
        // up to about 0.7, far over the 10 % margin.
        EXPECT_LE (steps.atEdges, 1.1f * steps.insideBlocks) << c.host << " at " << c.bpm << " BPM";
        // Also catches a shift too smooth to show as a step: a lasting offset of one sample would
        // already differ by up to 0.065.
        EXPECT_LT (fromExact, 1e-4f) << c.host << " at " << c.bpm << " BPM";
    }
}
