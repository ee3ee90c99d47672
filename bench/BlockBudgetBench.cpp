// The cost of single blocks against the time the host gives each one: the median, the 99th percentile
// and the worst block of a situation, as fractions of the block's real-time budget (block / rate).
// The worst block is what makes a host drop out, so the situations are the ones that make one block
// dearer than its neighbours: automation, an octave voice waking, freeze switched, the first block
// after prepare.

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include "BenchAutomation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
namespace ids = ombrelo::ids;

using Processor = ombrelo::OmbreloAudioProcessor;

using ombrelo::bench::automateFour;
using ombrelo::bench::setEveryStage;

enum class Situation
{
    steadyDefaults,
    steadyEveryStage,
    automatedDefaults,
    automatedEveryStage,
    octaveWaking,
    freezeSwitched,
    firstBlockAfterPrepare,
};

struct SituationInfo
{
    Situation situation;
    const char* name;
};

const SituationInfo situations[] = {
    {Situation::steadyDefaults, "steady defaults"},
    {Situation::steadyEveryStage, "steady every stage"},
    {Situation::automatedDefaults, "automation every block, defaults"},
    {Situation::automatedEveryStage, "automation every block, every stage"},
    {Situation::octaveWaking, "octave-down level leaving 0"},
    {Situation::freezeSwitched, "freeze on and off"},
    {Situation::firstBlockAfterPrepare, "first block after prepare"},
};
constexpr int numSituations = static_cast<int> (std::size (situations));

// Uniform noise in [-0.25, 0.25), long enough that no block repeats the one before.
std::vector<float> noise (int length, std::uint32_t seed)
{
    std::vector<float> x (static_cast<size_t> (length));
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = (static_cast<float> (seed >> 8) / 16777215.0f - 0.5f) * 0.5f;
    }
    return x;
}

class BlockFeed
{
public:
    BlockFeed (double rate, int block)
        : blockSize (block), left (noise (static_cast<int> (rate), 1u)), right (noise (static_cast<int> (rate), 2u)),
          buffer (2, block)
    {
    }

    // One block through the processor; returns its wall time in seconds.
    double process (Processor& p)
    {
        if (position + blockSize > static_cast<int> (left.size()))
            position = 0;
        buffer.copyFrom (0, 0, left.data() + position, blockSize);
        buffer.copyFrom (1, 0, right.data() + position, blockSize);
        position += blockSize;

        const auto start = std::chrono::steady_clock::now();
        p.processBlock (buffer, midi);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return std::chrono::duration<double> (stop - start).count();
    }

private:
    int blockSize;
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

std::vector<double> measure (Situation situation, double rate, int block)
{
    const int blocksPerSecond = static_cast<int> (std::ceil (rate / block));
    BlockFeed feed (rate, block);
    std::vector<double> times;

    if (situation == Situation::firstBlockAfterPrepare)
    {
        // a fresh prepare each time, every stage on: the block that must build every voice's state
        Processor p;
        setEveryStage (p);
        for (int round = 0; round < 20; ++round)
        {
            p.prepareToPlay (rate, block);
            times.push_back (feed.process (p));
            for (int b = 0; b < 4; ++b)
                feed.process (p);
        }
        return times;
    }

    Processor p;
    if (situation != Situation::steadyDefaults && situation != Situation::automatedDefaults &&
        situation != Situation::freezeSwitched)
        setEveryStage (p);
    if (situation == Situation::octaveWaking)
        p.setParameterPlain (ids::octaveLow, 0.0f);
    p.prepareToPlay (rate, block);

    // two seconds first, so the repeats, the feedback and every voice are sounding
    for (int b = 0; b < 2 * blocksPerSecond; ++b)
        feed.process (p);

    const int measuredBlocks = 4 * blocksPerSecond;
    for (int b = 0; b < measuredBlocks; ++b)
    {
        switch (situation)
        {
        case Situation::automatedDefaults:
        case Situation::automatedEveryStage:
            automateFour (p, b);
            break;
        case Situation::octaveWaking:
            // 0.5 s at rest, 0.25 s sounding: every wake is a block of its own
            if (b % (3 * blocksPerSecond / 4) == blocksPerSecond / 2)
                p.setParameterPlain (ids::octaveLow, 100.0f);
            else if (b % (3 * blocksPerSecond / 4) == 0)
                p.setParameterPlain (ids::octaveLow, 0.0f);
            break;
        case Situation::freezeSwitched:
            if (b % (blocksPerSecond / 2) == 0)
                p.setParameterPlain (ids::freeze, (b / (blocksPerSecond / 2)) % 2 == 0 ? 1.0f : 0.0f);
            break;
        default:
            break;
        }
        times.push_back (feed.process (p));
    }
    return times;
}

double quantile (std::vector<double> sorted, double q)
{
    const auto index = static_cast<size_t> (
        std::min<double> (q * static_cast<double> (sorted.size()), static_cast<double> (sorted.size() - 1)));
    return sorted[index];
}

void blockBudget (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& info = situations[state.range (0)];
    const double rate = static_cast<double> (state.range (1));
    const int block = static_cast<int> (state.range (2));
    const double budget = block / rate;

    std::vector<double> times;
    for (auto _ : state)
        times = measure (info.situation, rate, block);

    std::sort (times.begin(), times.end());
    state.SetLabel (std::string (info.name) + " @ " + juce::String (rate / 1000.0, 1).toStdString() + " kHz, block " +
                    std::to_string (block));
    state.counters["median%"] = 100.0 * quantile (times, 0.5) / budget;
    state.counters["p99%"] = 100.0 * quantile (times, 0.99) / budget;
    state.counters["max%"] = 100.0 * times.back() / budget;
}
BENCHMARK (blockBudget)
    ->ArgsProduct ({benchmark::CreateDenseRange (0, numSituations - 1, 1),
                    {44100, 48000, 96000, 192000},
                    {32, 64, 128, 512}})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace
