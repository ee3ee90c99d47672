#include "ReverseDelayEngine.h"
#include "TempoSync.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSignal.h"

namespace
{
using ombrelo::bench::block;
using ombrelo::bench::rate;

// Blocks of 512 as the processor drives the engine (grid update at each block start when synced),
// the whole block in one call as while no control ramps, or sample by sample as during a ramp;
// items are samples, so the "realtime" counter is how many seconds of 48 kHz audio run per second.
void runEngine (benchmark::State& state, const ombrelo::dsp::EngineControls& controls, bool syncOn,
                bool perSample = false)
{
    using namespace ombrelo::dsp;

    ReverseDelayEngine engine;
    engine.prepare ({rate, block});
    engine.setControls (controls);

    TempoSync sync;
    sync.prepare ({rate, 512});
    sync.setHostRate (rate);

    HostPosition position;
    position.available = true;
    position.playing = true;
    position.bpm = 120.0;

    const auto left = ombrelo::bench::noiseBlock (1u);
    const auto right = ombrelo::bench::noiseBlock (2u);
    std::vector<float> outL (block), outR (block);

    for (auto _ : state)
    {
        sync.readTransport (position);
        const auto beat = sync.advanceBlock (block);
        engine.startBlock (syncOn, beat.beat, beat.beatsPerSample, noteLengthFor (3.0f, 0.0f));

        if (perSample)
        {
            for (int i = 0; i < block; ++i)
            {
                float l, r;
                engine.process (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)], l, r);
                benchmark::DoNotOptimize (l);
                benchmark::DoNotOptimize (r);
            }
        }
        else
        {
            engine.process (left.data(), right.data(), outL.data(), outR.data(), block);
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
        }
    }

    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_ReverseDelayEngineDefault (benchmark::State& state)
{
    runEngine (state, ombrelo::dsp::EngineControls{}, false);
}
BENCHMARK (BM_ReverseDelayEngineDefault);

static void BM_ReverseDelayEngineDefaultPerSample (benchmark::State& state)
{
    runEngine (state, ombrelo::dsp::EngineControls{}, false, true);
}
BENCHMARK (BM_ReverseDelayEngineDefaultPerSample);

static void BM_ReverseDelayEngineSyncedHighFeedbackFullAge (benchmark::State& state)
{
    ombrelo::dsp::EngineControls c;
    c.feedback = 0.95f;
    c.age = 1.0f;
    runEngine (state, c, true);
}
BENCHMARK (BM_ReverseDelayEngineSyncedHighFeedbackFullAge);
