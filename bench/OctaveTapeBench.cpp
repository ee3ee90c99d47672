#include "TapeAge.h"
#include "WetOctaveShifter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

std::vector<float> benchNoise (std::uint32_t seed)
{
    std::vector<float> x (benchBlock);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (seed >> 8) / 16777215.0f - 0.5f;
    }
    return x;
}

// Per-block run of a stage as the processor drives it; items are samples, so items/s over 48000
// is the real-time factor of the stage alone.
template <typename Stage, typename SetTargets>
void runStage (benchmark::State& state, Stage& stage, SetTargets setTargets)
{
    const auto left = benchNoise (1u);
    const auto right = benchNoise (2u);

    for (auto _ : state)
    {
        setTargets (stage);
        for (int i = 0; i < benchBlock; ++i)
        {
            float l = left[static_cast<size_t> (i)], r = right[static_cast<size_t> (i)];
            stage.process (l, r);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }
    state.SetItemsProcessed (state.iterations() * benchBlock);
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * benchBlock / benchRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

static void BM_WetOctaveShifterAllVoices (benchmark::State& state)
{
    ombrelo::dsp::WetOctaveShifter shifter;
    shifter.prepare (benchRate, benchBlock);
    runStage (state, shifter, [] (auto& s) { s.setLevels (100.0f, 100.0f, 100.0f); });
}
BENCHMARK (BM_WetOctaveShifterAllVoices);

static void BM_TapeAgeFullMotion (benchmark::State& state)
{
    ombrelo::dsp::TapeAge tape;
    tape.prepare (benchRate, benchBlock);
    runStage (state, tape, [] (auto& t) { t.setMotion (100.0f); });
}
BENCHMARK (BM_TapeAgeFullMotion);
