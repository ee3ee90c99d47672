// processBlock cost as a real-time factor (time spent / audio time), and the memory one prepared
// instance holds.

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

const Setting settings[] = {
    { "defaults", {} },
    { "age100_feedback95_sync", { { "age", 100.0f }, { "feedback", 95.0f }, { "sync", 1.0f } } },
    { "octaves100_old100", { { "octaveLow", 100.0f }, { "octaveNormal", 100.0f }, { "octaveHigh", 100.0f }, { "ageMotion", 100.0f } } },
};

void processBlockAt48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& setting = settings[state.range (0)];
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    CorvaneAudioProcessor p;
    for (const auto& [id, v] : setting.values)
        p.setParameterPlain (id, v);
    p.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (setting.name);
    // seconds of CPU per second of audio
    state.counters["realtime_factor"] = benchmark::Counter (static_cast<double> (block) / rate,
                                                            benchmark::Counter::kIsIterationInvariantRate
                                                                | benchmark::Counter::kInvert);
}
BENCHMARK (processBlockAt48k)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);

void preparedInstanceMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const double rate = static_cast<double> (state.range (0));
    double bytes = 0.0;
    for (auto _ : state)
    {
        const auto before = mallinfo2();
        auto p = std::make_unique<CorvaneAudioProcessor>();
        p->prepareToPlay (rate, 512);
        const auto after = mallinfo2();
        bytes = static_cast<double> ((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd)); // heap plus mmapped blocks
        benchmark::DoNotOptimize (p.get());
    }
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK (preparedInstanceMemory)->Arg (48000)->Arg (192000)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
