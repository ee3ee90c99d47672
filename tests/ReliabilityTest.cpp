// The processor driven as the harshest host would: every sample rate and block size, preparing again
// with new values, automation storms, state round trips while audio runs, poisoned input and hostile
// host values. Every output sample must be finite, never subnormal and inside a proven bound, and the
// audio callback must neither allocate nor lock.
#include "support/AudioThreadGuard.h"
#include "support/ProcessorHarness.h"

#include "../tools/soak/OutputBound.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

using namespace ombrelo::test;

namespace
{
constexpr float limiterCeiling = 0.891250908f; // -1 dBFS
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

using ombrelo::soak::outputBound;

// Everything the checks saw in the output.
struct OutputStats
{
    long samples = 0, nonFinite = 0, subnormal = 0, aboveBound = 0, aboveLimiter = 0;
    double peak = 0.0;

    void add (float x, double bound, bool limiterActive)
    {
        ++samples;
        if (!std::isfinite (x))
        {
            ++nonFinite;
            return;
        }
        if (std::fpclassify (x) == FP_SUBNORMAL)
            ++subnormal;
        const double m = std::abs (static_cast<double> (x));
        peak = std::max (peak, m);
        if (m > bound)
            ++aboveBound;
        if (limiterActive && m > limiterCeiling * (1.0 + 4.0 * FLT_EPSILON))
            ++aboveLimiter;
    }

    bool clean() const { return nonFinite == 0 && subnormal == 0 && aboveBound == 0 && aboveLimiter == 0; }
};

// Test material in short sections: tone with noise bursts, noise, silence, hot bursts far above full
// scale, and subnormal dust.
class Material
{
public:
    static constexpr float peak = 4.0f;

    Material (double rateIn, juce::uint32 seed) : rate (rateIn), rng (seed) {}

    void fill (float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i, ++t)
        {
            if (--remaining <= 0)
            {
                kind = (kind + 1) % 5; // every kind in every cell
                remaining = 1 + static_cast<long> ((0.01 + 0.05 * rng.unit()) * rate);
            }
            const float noise = rng.bipolar();
            const double seconds = static_cast<double> (t) / rate;
            const float tone = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * seconds));
            const float burst = static_cast<float> (std::exp (-30.0 * std::fmod (seconds, 0.09)));
            float a = 0.0f, b = 0.0f;
            switch (kind)
            {
            case 0:
                a = 0.3f * tone + 0.4f * noise * burst;
                b = 0.25f * tone - 0.3f * noise * burst;
                break;
            case 1:
                a = 0.5f * noise;
                b = 0.5f * (rng.bipolar());
                break;
            case 2:
                break;
            case 3:
                a = peak * noise * burst;
                b = -peak * burst * tone;
                break;
            default:
                a = 1.0e-41f * noise;
                b = -1.0e-42f;
                break;
            }
            l[i] = a;
            r[i] = b;
        }
    }

private:
    double rate;
    Noise rng;
    long t = 0, remaining = 0;
    int kind = 4;
};

// Host automation of all 17 parameters, one round of writes per 32 samples. In a storm every
// parameter, switches included, takes a new value each round; between storms the switches mostly
// hold, so frozen loops, freeze releases and the beat grid get time to run.
class Automation
{
public:
    explicit Automation (ombrelo::OmbreloAudioProcessor& p, juce::uint32 seed) : rng (seed)
    {
        for (auto* id : ombrelo::ids::all)
            params.push_back (p.parameters.getParameter (id));
    }

    void round (bool storm)
    {
        for (auto* p : params)
        {
            const bool isSwitch = p->getNumSteps() <= 6;
            if (isSwitch && !storm && !rng.chance (1.0f / 48.0f))
                continue;
            float v = rng.unit();
            if (rng.chance (0.1f))
                v = rng.chance (0.5f) ? 0.0f : 1.0f; // the ends of every range
            p->setValueNotifyingHost (v);
        }
    }

private:
    Noise rng;
    std::vector<juce::RangedAudioParameter*> params;
};

struct CellResult
{
    OutputStats stats;
    long allocations = 0, locks = 0, blocks = 0;
    bool stateRestored = true;
};

// One cell of the matrix: prepare (again) on the same processor and run a stretch of hostile host
// behaviour. `maxBlock` is what the host announces; `blockFor` picks each block's actual size.
CellResult runCell (ombrelo::OmbreloAudioProcessor& processor, TestPlayHead& head, double rate, int maxBlock,
                    const std::function<int (Noise&)>& blockFor, juce::uint32 seed)
{
    CellResult result;
    Noise rng (seed);
    Material material (rate, seed);
    Automation automation (processor, seed + 17u);

    processor.prepareToPlay (rate, maxBlock);

    const long total = std::max (static_cast<long> (0.25 * rate), 8L * maxBlock);
    const double bound = outputBound (Material::peak);
    const long stormLength = std::max (64L, static_cast<long> (0.04 * rate));
    const juce::int64 saveAt = total / 3, restoreAt = 2 * total / 3;

    juce::AudioBuffer<float> buffer (2, std::max (1, 4 * std::max (1, maxBlock)));
    juce::MidiBuffer midi;
    juce::MemoryBlock saved;
    Values savedValues;
    bool savedOnce = false, restoredOnce = false;
    double beat = 0.0;

    for (long done = 0; done < total;)
    {
        const int n = static_cast<int> (std::min<long> (blockFor (rng), total - done));

        // one automation round for every 32-sample boundary reached since the last block
        for (long s = (done + 31) / 32 * 32; s <= done + std::max (n - 1, 0); s += 32)
            automation.round ((s / stormLength) % 2 == 0);

        // the host's transport: mostly sane, sometimes stopping and starting, sometimes nonsense
        if (rng.chance (0.02f))
            head.playing = !*head.playing;
        head.reportsPosition = !rng.chance (0.02f);
        const double bpm = 40.0 + 200.0 * rng.unit();
        head.bpm = bpm;
        head.ppq = beat;
        if (rng.chance (0.03f))
        {
            const double wildBpm[] = {std::nan (""), 0.0, -90.0, HUGE_VAL, 1.0e9, 1.0e-9};
            const double wildPpq[] = {std::nan (""), HUGE_VAL, -1.0e9, 1.0e15, -4.0, -HUGE_VAL};
            head.bpm = wildBpm[rng.below (6)];
            head.ppq = wildPpq[rng.below (6)];
            if (rng.chance (0.3f))
                head.bpm.reset();
        }
        beat += bpm * n / (60.0 * rate);

        if (!savedOnce && done >= saveAt)
        {
            processor.setSelectedPreset ("factory", "Dotted Eighth");
            processor.getStateInformation (saved);
            savedValues = allValues (processor);
            processor.setSelectedPreset ("user", "Something Else");
            savedOnce = true;
        }
        if (!restoredOnce && done >= restoreAt)
        {
            processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            const auto restored = allValues (processor);
            for (const auto& [id, value] : savedValues)
                if (std::abs (restored.at (id) - value) > 1e-4f * std::max (1.0f, std::abs (value)))
                    result.stateRestored = false;
            if (const auto selected = processor.getSelectedPreset();
                selected.kind != "factory" || selected.name != "Dotted Eighth")
                result.stateRestored = false;
            restoredOnce = true;
        }

        if (n > buffer.getNumSamples())
            buffer.setSize (2, n);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        material.fill (block.getWritePointer (0), block.getWritePointer (1), n);
        const bool limiterActive = plainValue (processor, ombrelo::ids::feedback) > 90.0f;

        {
            AudioThreadGuard guard;
            processor.processBlock (block, midi);
            result.allocations += guard.allocations();
            result.locks += guard.locks();
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                result.stats.add (block.getSample (ch, i), bound, limiterActive);

        done += n;
        ++result.blocks;
    }

    return result;
}

class TortureMatrix : public ::testing::TestWithParam<double>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

std::string cellText (const CellResult& r)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%s %.3f",
                   r.stats.clean() && r.allocations == 0 && r.locks == 0 && r.stateRestored ? "ok" : "FAIL",
                   r.stats.peak);
    return text;
}
} // namespace

// One rate per test, all block-size patterns on one processor, each prepared again on top of the
// previous one (never released), the first on top of a different rate.
TEST_P (TortureMatrix, EveryBlockPatternStaysFiniteBoundedAndRealTimeSafe)
{
    const double rate = GetParam();
    const bool guardWorks = AudioThreadGuard::isAvailable();

    ombrelo::OmbreloAudioProcessor processor;
    TestPlayHead head; // answers whatever runCell states, including no position at all
    head.playing = false;
    head.ppq = 0.0;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate == 48000.0 ? 44100.0 : 48000.0, 333);
    {
        juce::AudioBuffer<float> warm (2, 333);
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
        {
            Material (48000.0, 3).fill (warm.getWritePointer (0), warm.getWritePointer (1), 333);
            processor.processBlock (warm, midi);
        }
    }

    struct Pattern
    {
        const char* name;
        int maxBlock;
        std::function<int (Noise&)> size;
    };
    const Pattern patterns[] = {
        {"1", 1, [] (Noise&) { return 1; }},
        {"2", 2, [] (Noise&) { return 2; }},
        {"17", 17, [] (Noise&) { return 17; }},
        {"64", 64, [] (Noise&) { return 64; }},
        {"512", 512, [] (Noise&) { return 512; }},
        {"4096", 4096, [] (Noise&) { return 4096; }},
        // random sizes up to the announced maximum, empty blocks included
        {"random", 1500, [] (Noise& r) { return r.chance (0.05f) ? 0 : r.below (1501); }},
        // a host that sends more than it announced
        {"oversize", 64, [] (Noise& r) { return 65 + r.below (4032); }},
    };

    std::string row;
    double peak = 0.0;
    juce::uint32 seed = static_cast<juce::uint32> (rate);
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE (std::string ("block ") + pattern.name);
        const auto r = runCell (processor, head, rate, pattern.maxBlock, pattern.size, ++seed);
        EXPECT_EQ (r.stats.nonFinite, 0);
        EXPECT_EQ (r.stats.subnormal, 0);
        EXPECT_EQ (r.stats.aboveBound, 0) << "bound " << outputBound (Material::peak);
        EXPECT_EQ (r.stats.aboveLimiter, 0) << "above -1 dBFS while feedback is above 90 %";
        EXPECT_TRUE (r.stateRestored);
        if (guardWorks)
        {
            EXPECT_EQ (r.allocations, 0);
            EXPECT_EQ (r.locks, 0);
        }
        row += std::string (" | ") + pattern.name + ": " + cellText (r);
        peak = std::max (peak, r.stats.peak);
    }
    std::printf ("[matrix] %6.0f Hz%s | peak %.4f (bound %.1f)\n", rate, row.c_str(), peak,
                 outputBound (Material::peak));
}

INSTANTIATE_TEST_SUITE_P (Rates, TortureMatrix,
                          ::testing::Values (4000.0, 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0,
                                             192000.0, 384000.0),
                          [] (const ::testing::TestParamInfo<double>& rate)
                          { return std::to_string (static_cast<int> (rate.param)) + "Hz"; });

// ---- poisoned input ---------------------------------------------------------------------------

namespace
{
class PoisonedInput : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;

    // A loop that holds on to what it is given: long feedback, full age (power envelopes and
    // loudness gain), octave voices and tape motion.
    static void configure (ombrelo::OmbreloAudioProcessor& p, bool frozen)
    {
        setPlain (p, "time", 120.0f);
        setPlain (p, "feedback", 60.0f);
        setPlain (p, "age", 100.0f);
        setPlain (p, "octaveHigh", 60.0f);
        setPlain (p, "octaveLow", 40.0f);
        setPlain (p, "ageMotion", 70.0f);
        setPlain (p, "freeze", frozen ? 1.0f : 0.0f);
    }

    // freezeAfter: the first sample of the block from which "freeze" is on (-1: never)
    static Stereo run (const Stereo& in, double rate, juce::int64 freezeAfter = -1)
    {
        ombrelo::OmbreloAudioProcessor p;
        configure (p, false);
        p.prepareToPlay (rate, 256);
        return render (p, in, 256, nullptr,
                       [&] (juce::int64 start)
                       {
                           if (freezeAfter >= 0 && start >= freezeAfter)
                               setPlain (p, "freeze", 1.0f);
                       });
    }

    static float maxDifference (const Stereo& a, const Stereo& b, size_t from, size_t to)
    {
        float d = 0.0f;
        for (size_t i = from; i < to; ++i)
            d = std::max ({d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i])});
        return d;
    }

    static bool allFinite (const Stereo& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            if (!std::isfinite (s.left[i]) || !std::isfinite (s.right[i]))
                return false;
        return true;
    }
};

// Poison `count` samples from `at` on: every one on the left, every other one on the right.
Stereo poisoned (const Stereo& clean, size_t at, size_t count, float value)
{
    auto s = clean;
    for (size_t i = at; i < at + count; ++i)
    {
        s.left[i] = value;
        if (i % 2 == 0)
            s.right[i] = value;
    }
    return s;
}
} // namespace

// NaN or infinity from the host is silence where it enters: the output is identical, sample for
// sample, to that of the same input with zeros in its place, so nothing lingers in the loop.
TEST_F (PoisonedInput, NonFiniteSamplesPlayAsSilence)
{
    constexpr double rate = 48000.0;
    const size_t length = static_cast<size_t> (2.0 * rate), at = static_cast<size_t> (0.5 * rate) + 37;
    const auto clean = testSignal (length, rate, 5);

    for (const size_t count : {size_t{1}, size_t{700}}) // a single sample, and more than a block
    {
        const auto reference = run (poisoned (clean, at, count, 0.0f), rate);
        for (const float value : {quietNaN, infinity, -infinity})
        {
            const auto out = run (poisoned (clean, at, count, value), rate);
            EXPECT_EQ (maxDifference (out, reference, 0, length), 0.0f) << value << " x " << count;
        }
    }
}

// A finite sample so large that its square overflows is bounded where it enters: the burst is
// heard but stays finite, and once the loop has let go of it the effect sounds exactly as if it had
// never come. The slowest memory is the loudness gain of the coloration: its power envelopes
// (180 ms) need about four seconds to forget a +80 dBFS excess, and the gain then glides back
// within another four (350 ms).
TEST_F (PoisonedInput, HugeFiniteSamplesAreBoundedAndForgotten)
{
    constexpr double rate = 24000.0;
    const size_t length = static_cast<size_t> (12.0 * rate), at = static_cast<size_t> (1.0 * rate) + 37;
    const size_t count = 700;
    const size_t settled = at + static_cast<size_t> (9.0 * rate);
    const auto clean = testSignal (length, rate, 5);
    const auto reference = run (poisoned (clean, at, count, 0.0f), rate);

    for (const float value : {1.0e30f, -FLT_MAX})
    {
        const auto out = run (poisoned (clean, at, count, value), rate);
        ASSERT_TRUE (allFinite (out)) << value;
        float peak = 0.0f;
        for (size_t i = 0; i < length; ++i)
            peak = std::max ({peak, std::abs (out.left[i]), std::abs (out.right[i])});
        EXPECT_LE (peak, outputBound (10000.0)) << value; // the bound for the largest input let in

        EXPECT_LT (maxDifference (out, reference, settled, length), 1.0e-4f) << value;
    }
    EXPECT_GT (maxDifference (reference, Stereo (length), settled, length), 0.05f); // still sounding
}

// While frozen the input never reaches the loop: a poisoned stretch only touches the dry samples
// it arrives with, and the frozen loop plays on untouched.
TEST_F (PoisonedInput, FrozenLoopIgnoresBadSamples)
{
    constexpr double rate = 48000.0;
    const size_t length = static_cast<size_t> (3.0 * rate), at = static_cast<size_t> (1.5 * rate), count = 1000;
    const auto clean = testSignal (length, rate, 9);
    const auto reference = run (clean, rate, static_cast<juce::int64> (rate / 2));

    for (const float value : {quietNaN, infinity, -infinity, 1.0e30f, -FLT_MAX})
    {
        const auto out = run (poisoned (clean, at, count, value), rate, static_cast<juce::int64> (rate / 2));
        ASSERT_TRUE (allFinite (out)) << value;
        EXPECT_EQ (maxDifference (out, reference, 0, at), 0.0f) << value;
        EXPECT_EQ (maxDifference (out, reference, at + count, length), 0.0f) << value;
    }
}

// Subnormal input is flushed by the arithmetic: no output sample is ever subnormal.
TEST_F (PoisonedInput, SubnormalInputGivesNoSubnormalOutput)
{
    ombrelo::OmbreloAudioProcessor p;
    configure (p, false);
    setPlain (p, "mix", 0.0f); // dry only: the input samples reach the output most directly
    p.prepareToPlay (44100.0, 128);
    Stereo in (44100);
    for (size_t i = 0; i < in.size(); ++i)
    {
        in.left[i] = (i % 3 == 0 ? -1.0f : 1.0f) * FLT_MIN * 0.5f;
        in.right[i] = std::numeric_limits<float>::denorm_min();
    }
    const auto out = render (p, in, 128);
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NE (std::fpclassify (out.left[i]), FP_SUBNORMAL) << i;
        ASSERT_NE (std::fpclassify (out.right[i]), FP_SUBNORMAL) << i;
    }
}

// ---- hostile host values ----------------------------------------------------------------------

namespace
{
class HostileHost : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// Rates and sizes no host should send: nothing crashes, allocates in the callback or goes non-finite,
// in blocks of any size including ones far beyond what was announced.
TEST_F (HostileHost, NonsensePrepareValuesStillGiveFiniteSilentSafeBlocks)
{
    struct Case
    {
        double rate;
        int size;
    };
    const Case cases[] = {{0.0, 512}, {-48000.0, 512},   {std::nan (""), 512}, {HUGE_VAL, 0}, {-HUGE_VAL, -7},
                          {1.0, 1},   {1.0e12, 1 << 30}, {48000.0, 0},         {48000.0, -7}, {44100.0, 1 << 30}};

    for (const auto [rate, size] : cases)
    {
        SCOPED_TRACE (std::to_string (rate) + " Hz, block " + std::to_string (size));
        ombrelo::OmbreloAudioProcessor p;
        setPlain (p, "feedback", 80.0f);
        setPlain (p, "sync", 1.0f);
        setPlain (p, "ageMotion", 50.0f);
        TestPlayHead head;
        p.setPlayHead (&head);
        p.prepareToPlay (rate, size);
        EXPECT_TRUE (std::isfinite (p.getInternalRate()));

        const auto in = testSignal (4000, 48000.0, 2);
        long allocations = 0;
        bool finite = true;
        juce::MidiBuffer midi;
        size_t pos = 0;
        for (const int n : {0, 1, 64, 0, 512, 1500})
        {
            juce::AudioBuffer<float> buffer (2, n);
            for (int i = 0; i < n; ++i, ++pos)
            {
                buffer.setSample (0, i, in.left[pos % in.size()]);
                buffer.setSample (1, i, in.right[pos % in.size()]);
            }
            head.blockStart = static_cast<juce::int64> (pos);
            AudioThreadGuard guard;
            p.processBlock (buffer, midi);
            allocations += guard.allocations();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }
        EXPECT_TRUE (finite);
        if (AudioThreadGuard::isAvailable())
        {
            EXPECT_EQ (allocations, 0);
        }
    }
}

namespace
{
// Renders with parameter `id` moved away from its default and later written by the host either as
// NaN or as its default; true when both renders are identical.
bool nanPlaysAsTheDefault (const char* id)
{
    const auto in = testSignal (30000, 48000.0, 4);
    auto renderWith = [&] (bool poisoned)
    {
        ombrelo::OmbreloAudioProcessor p;
        setPlain (p, "feedback", 50.0f);
        setPlain (p, "octaveHigh", 30.0f);
        setPlain (p, "ageMotion", 30.0f);
        // the note value is heard only in sync mode
        const bool noteValue = juce::String (id) == "division" || juce::String (id) == "dotted";
        setPlain (p, "sync", noteValue ? 1.0f : 0.0f);
        auto* param = p.parameters.getParameter (id);
        const float nonDefault = param->getDefaultValue() < 0.5f ? 0.8f : 0.2f;
        p.prepareToPlay (48000.0, 256);
        return render (p, in, 256, nullptr,
                       [&] (juce::int64 start)
                       {
                           if (start == 2560)
                               param->setValueNotifyingHost (nonDefault);
                           if (start == 10240)
                               param->setValueNotifyingHost (poisoned ? quietNaN : param->getDefaultValue());
                       });
    };
    const auto poisoned = renderWith (true);
    const auto reference = renderWith (false);
    return poisoned.left == reference.left && poisoned.right == reference.right;
}
} // namespace

// Host automation that writes NaN: the block read falls back to the parameter's default, so the
// output is exactly that of an instance standing at the default. Every parameter the audio thread
// reads, the one choice (division) included.
TEST_F (HostileHost, NaNAutomationPlaysAsTheDefault)
{
    for (const auto* id : {"time", "feedback", "fade", "age", "spread", "mix", "freeze", "sync", "division", "dotted",
                           "octaveLow", "octaveNormal", "octaveHigh", "ageMotion", "output"})
        EXPECT_TRUE (nanPlaysAsTheDefault (id)) << id;
}
