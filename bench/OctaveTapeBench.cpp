#include "AgeColoration.h"
#include "TapeAge.h"
#include "WetOctaveShifter.h"

#include <benchmark/benchmark.h>

#include "BenchSignal.h"

#include <type_traits>
#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif
#include <utility>

namespace
{
using ombrelo::bench::block;
using ombrelo::bench::rate;

// True when a stage has a block-wise process (float* left, float* right, int samples).
template <typename Stage, typename = void>
struct HasBlockProcess : std::false_type
{
};

template <typename Stage>
struct HasBlockProcess<
    Stage, std::void_t<decltype (std::declval<Stage&>().process (std::declval<float*>(), std::declval<float*>(), 0))>>
    : std::true_type
{
};

void countRealTime (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

// Per-block run of a stage; items are samples, so the "realtime" counter is the real-time factor
// of the stage alone at 48 kHz. With blockWise the stage's block method is used where it has one
// (a build without it falls back to the per-sample calls, so the same figure compares builds).
template <typename Stage, typename SetTargets>
void runStage (benchmark::State& state, Stage& stage, SetTargets setTargets, bool blockWise)
{
    const auto left = ombrelo::bench::noiseBlock (1u);
    const auto right = ombrelo::bench::noiseBlock (2u);
    auto l = left, r = right;

    for (auto _ : state)
    {
        setTargets (stage);
        l = left;
        r = right;
        if constexpr (HasBlockProcess<Stage>::value)
        {
            if (blockWise)
            {
                stage.process (l.data(), r.data(), block);
                benchmark::DoNotOptimize (l.data());
                benchmark::DoNotOptimize (r.data());
                benchmark::ClobberMemory();
                continue;
            }
        }
        for (int i = 0; i < block; ++i)
            stage.process (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
        benchmark::ClobberMemory();
    }
    countRealTime (state);
}

void octaveAllVoices (benchmark::State& state, bool blockWise)
{
    ombrelo::dsp::WetOctaveShifter shifter;
    shifter.prepare ({rate, block});
    runStage (
        state, shifter, [] (auto& s) { s.setLevels (100.0f, 100.0f, 100.0f); }, blockWise);
}

void octaveDefaults (benchmark::State& state, bool blockWise)
{
    ombrelo::dsp::WetOctaveShifter shifter;
    shifter.prepare ({rate, block});
    runStage (
        state, shifter, [] (auto& s) { s.setLevels (0.0f, 100.0f, 0.0f); }, blockWise);
}

// The block in which the octave-down level rises from rest: the voice's high-pass is warmed up
// from the buffer before the block. Timed alone, the resting block before it is not.
void octaveDownRising (benchmark::State& state)
{
#if defined(__SSE__) || defined(_M_X64)
    // as in the processor, tiny values flush to zero: the level's glide then ends on exactly 0
    const unsigned int controlWord = _mm_getcsr();
    _mm_setcsr (controlWord | 0x8040u);
#endif
    ombrelo::dsp::WetOctaveShifter shifter;
    shifter.prepare ({rate, block});
    auto l = ombrelo::bench::noiseBlock (1u);
    auto r = ombrelo::bench::noiseBlock (2u);

    for (auto _ : state)
    {
        state.PauseTiming();
        shifter.setLevels (0.0f, 100.0f, 0.0f);
        // long enough at 0 for the level's glide to end there and the voice to rest
        for (int k = 0; k < 400; ++k)
            shifter.process (l.data(), r.data(), block);
        state.ResumeTiming();

        shifter.setLevels (100.0f, 100.0f, 0.0f);
        shifter.process (l.data(), r.data(), block);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }
    countRealTime (state);
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr (controlWord);
#endif
}

void tapeFullMotion (benchmark::State& state, bool blockWise)
{
    ombrelo::dsp::TapeAge tape;
    tape.prepare ({rate, block});
    runStage (
        state, tape, [] (auto& t) { t.setMotion (100.0f); }, blockWise);
}

void tapeNoMotion (benchmark::State& state, bool blockWise)
{
    ombrelo::dsp::TapeAge tape;
    tape.prepare ({rate, block});
    runStage (
        state, tape, [] (auto& t) { t.setMotion (0.0f); }, blockWise);
}

// The age calls the engine makes per sample: wander, read offset, coloration and the feedback
// saturation, on the same stereo noise.
void ageCalls (benchmark::State& state, float G)
{
    ombrelo::dsp::AgeColoration age;
    age.prepare ({rate, 512});
    const auto left = ombrelo::bench::noiseBlock (1u);
    const auto right = ombrelo::bench::noiseBlock (2u);

    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            age.updateWander (G);
            double offset = age.readOffset (G);
            float l = left[static_cast<size_t> (i)], r = right[static_cast<size_t> (i)];
            age.colour (G, l, r);
            age.feedbackSaturate (G, l, r);
            benchmark::DoNotOptimize (offset);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
        }
    }
    countRealTime (state);
}
} // namespace

static void BM_WetOctaveShifterAllVoices (benchmark::State& state)
{
    octaveAllVoices (state, false);
}
BENCHMARK (BM_WetOctaveShifterAllVoices);
static void BM_WetOctaveShifterAllVoicesBlock (benchmark::State& state)
{
    octaveAllVoices (state, true);
}
BENCHMARK (BM_WetOctaveShifterAllVoicesBlock);
static void BM_WetOctaveShifterDefaultsBlock (benchmark::State& state)
{
    octaveDefaults (state, true);
}
BENCHMARK (BM_WetOctaveShifterDefaultsBlock);

static void BM_WetOctaveShifterDownLevelRisingBlock (benchmark::State& state)
{
    octaveDownRising (state);
}
BENCHMARK (BM_WetOctaveShifterDownLevelRisingBlock)->Iterations (200);

static void BM_TapeAgeFullMotion (benchmark::State& state)
{
    tapeFullMotion (state, false);
}
BENCHMARK (BM_TapeAgeFullMotion);
static void BM_TapeAgeFullMotionBlock (benchmark::State& state)
{
    tapeFullMotion (state, true);
}
BENCHMARK (BM_TapeAgeFullMotionBlock);
static void BM_TapeAgeNoMotionBlock (benchmark::State& state)
{
    tapeNoMotion (state, true);
}
BENCHMARK (BM_TapeAgeNoMotionBlock);

static void BM_AgeColorationFullAge (benchmark::State& state)
{
    ageCalls (state, 1.0f);
}
BENCHMARK (BM_AgeColorationFullAge);
static void BM_AgeColorationAgeZero (benchmark::State& state)
{
    ageCalls (state, 0.0f);
}
BENCHMARK (BM_AgeColorationAgeZero);
