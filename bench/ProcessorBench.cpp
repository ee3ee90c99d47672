// processBlock speed as times real time (seconds of audio processed per second of CPU) at three
// rates, and the memory one prepared instance holds.

#include "presets/FactoryPresets.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "BenchAutomation.h"
#include "BenchSignal.h"

namespace
{
namespace ids = ombrelo::ids;

// One row of the benchmark table. The values are written on top of the preset, so a row that has
// both would override single controls of that preset.
struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    const char* factoryPreset = nullptr; // applied before the values
};

// The row number is the benchmark's first argument and the name goes into the result's label, so
// inserting a row shifts the argument of the rows after it.
const Setting settings[] = {
    {"defaults", {}},
    // every stage doing work: full age and motion, all three voices, near-full feedback, sync, full spread
    {"every_stage",
     {{ids::age, 100.0f},
      {ids::ageMotion, 100.0f},
      {ids::octaveLow, 100.0f},
      {ids::octaveNormal, 100.0f},
      {ids::octaveHigh, 100.0f},
      {ids::feedback, 95.0f},
      {ids::sync, 1.0f},
      {ids::spread, 100.0f}}},
    {"Clean Backspin", {}, "Clean Backspin"},
    {"Dotted Eighth", {}, "Dotted Eighth"},
    {"Sick Tape", {}, "Sick Tape"},
    {"Dark Octave Down", {}, "Dark Octave Down"},
    {"Crooked Family", {}, "Crooked Family"},
};
// Feeds the argument range below, whose upper end is inclusive: 7 rows give indices 0 to 6, and a
// new row is picked up by itself.
constexpr int numSettings = static_cast<int> (std::size (settings));

// Sets up one processor, runs it until the effect is in full swing, then times single blocks. The
// benchmark library may call this several times while it looks for an iteration count; each call
// starts from a new processor and warms up again.
void processBlockRealTime (benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it: JUCE stays initialised for
    // the processor's whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& setting = settings[state.range (0)];
    const double rate = static_cast<double> (state.range (1));
    constexpr int block = ombrelo::bench::block;

    ombrelo::OmbreloAudioProcessor p;
    if (setting.factoryPreset != nullptr)
        ombrelo::applyFactoryPreset (p.parameters, ombrelo::findFactoryPreset (setting.factoryPreset));
    for (const auto& [id, v] : setting.values)
        p.setParameterPlain (id, v);
    p.prepareToPlay (rate, block);

    const auto left = ombrelo::bench::noiseBlock (1u);
    const auto right = ombrelo::bench::noiseBlock (2u);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // a few seconds first, so the repeats, the feedback and every voice are sounding
    const int warmUpBlocks = static_cast<int> (3.0 * rate / block);
    // 3 s at 48 kHz is 144000 / 512 = 281 whole blocks.
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        // processBlock overwrites the buffer with its output, so the input is copied in afresh
        // before each block; otherwise the effect would be fed its own result. The gain halves the
        // noise to peaks of about 0.25.
        buffer.copyFrom (0, 0, left.data(), block, 0.5f);
        buffer.copyFrom (1, 0, right.data(), block, 0.5f);
        p.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        // The copies sit inside the timed loop, so their small cost is part of the figure.
        buffer.copyFrom (0, 0, left.data(), block, 0.5f);
        buffer.copyFrom (1, 0, right.data(), block, 0.5f);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel ((juce::String (setting.name) + " @ " + juce::String (rate / 1000.0, 1) + " kHz").toStdString());
    // The library multiplies this by the iterations and divides by the CPU time. At 48 kHz a block
    // lasts 512 / 48000 = 10.67 ms, so one processed in 0.1 ms reads as about 107.
    state.counters["x_realtime"] =
        benchmark::Counter (static_cast<double> (block) / rate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (processBlockRealTime)
    ->ArgsProduct ({benchmark::CreateDenseRange (0, numSettings - 1, 1), {44100, 48000, 96000}})
    ->Unit (benchmark::kMicrosecond);

// The same setting held still and moving, times real time at 48 kHz: each motion is read against
// "held" of the same base setting, run beside it.
enum class Motion
{
    // The order matters: the values arrive as the benchmark's second argument and also index
    // motionNames.
    held,
    automatedEveryBlock, // four controls, before every block
    feedbackHeldAtZero,
    freezeHeldOn, // switched on once the loop is full, then held
};

void processBlockUnderMotion (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const bool everyStage = state.range (0) != 0;
    const auto motion = static_cast<Motion> (state.range (1));
    constexpr double rate = ombrelo::bench::rate;
    constexpr int block = ombrelo::bench::block;

    ombrelo::OmbreloAudioProcessor p;
    if (everyStage)
        ombrelo::bench::setEveryStage (p);
    // Must follow setEveryStage, which writes 95 to the same control.
    if (motion == Motion::feedbackHeldAtZero)
        p.setParameterPlain (ids::feedback, 0.0f);
    p.prepareToPlay (rate, block);

    const auto left = ombrelo::bench::noiseBlock (1u);
    const auto right = ombrelo::bench::noiseBlock (2u);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto run = [&]
    {
        buffer.copyFrom (0, 0, left.data(), block, 0.5f);
        buffer.copyFrom (1, 0, right.data(), block, 0.5f);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (int b = 0; b < static_cast<int> (3.0 * rate / block); ++b)
        run();
    // Comes after the warm-up but before timing, so the first timed block is the one that meets
    // the switch.
    if (motion == Motion::freezeHeldOn)
        p.setParameterPlain (ids::freeze, 1.0f);

    int blockIndex = 0;
    for (auto _ : state)
    {
        // The parameter writes are timed with the block. They also replace the feedback and age
        // that setEveryStage wrote, so those two sweep in both base settings.
        if (motion == Motion::automatedEveryBlock)
            ombrelo::bench::automateFour (p, blockIndex++);
        run();
    }

    static const char* const motionNames[] = {"held", "automated every block", "feedback held at 0", "freeze held on"};
    state.SetLabel (std::string (everyStage ? "every stage" : "defaults") + ", " +
                    motionNames[static_cast<int> (motion)]);
    state.counters["x_realtime"] =
        benchmark::Counter (static_cast<double> (block) / rate, benchmark::Counter::kIsIterationInvariantRate);
}
// Two base settings by four motions, 8 runs; the 3 is the last Motion value and has to grow with
// the enum.
BENCHMARK (processBlockUnderMotion)
    ->ArgsProduct ({{0, 1}, benchmark::CreateDenseRange (0, 3, 1)})
    ->Unit (benchmark::kMicrosecond);

// Takes the difference in allocated bytes around building and preparing one processor.
void preparedInstanceMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const double rate = static_cast<double> (state.range (0));
    double bytes = 0.0;
    for (auto _ : state)
    {
        // Read after JUCE is initialised, so what that start-up allocates is not counted.
        const auto before = mallinfo2();
        // On the heap rather than the stack, so the size of the object itself is included.
        auto p = std::make_unique<ombrelo::OmbreloAudioProcessor>();
        p->prepareToPlay (rate, 512);
        const auto after = mallinfo2();
        bytes = static_cast<double> ((after.uordblks + after.hblkhd) -
                                     (before.uordblks + before.hblkhd)); // heap plus mmapped blocks
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}
// Bytes are assigned, not summed, so one iteration gives the whole figure; the time shown is that
// of construction, prepare and destruction.
BENCHMARK (preparedInstanceMemory)->Arg (48000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
