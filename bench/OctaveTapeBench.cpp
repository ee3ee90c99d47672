#include "TapeAge.h"
#include "WetOctaveShifter.h"

#include <benchmark/benchmark.h>

#include "BenchSignal.h"

namespace
{
using ombrelo::bench::block;
using ombrelo::bench::rate;

// Per-block run of a stage as the processor drives it; items are samples, so items/s over 48000
// is the real-time factor of the stage alone.
template <typename Stage, typename SetTargets>
void runStage (benchmark::State& state, Stage& stage, SetTargets setTargets)
{
    const auto left = ombrelo::bench::noiseBlock (1u);
    const auto right = ombrelo::bench::noiseBlock (2u);

    for (auto _ : state)
    {
        setTargets (stage);
        for (int i = 0; i < block; ++i)
        {
            float l = left[static_cast<size_t> (i)], r = right[static_cast<size_t> (i)];
            stage.process (l, r);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

static void BM_WetOctaveShifterAllVoices (benchmark::State& state)
{
    ombrelo::dsp::WetOctaveShifter shifter;
    shifter.prepare (rate, block);
    runStage (state, shifter, [] (auto& s) { s.setLevels (100.0f, 100.0f, 100.0f); });
}
BENCHMARK (BM_WetOctaveShifterAllVoices);

static void BM_TapeAgeFullMotion (benchmark::State& state)
{
    ombrelo::dsp::TapeAge tape;
    tape.prepare (rate, block);
    runStage (state, tape, [] (auto& t) { t.setMotion (100.0f); });
}
BENCHMARK (BM_TapeAgeFullMotion);
