// ombrelo-render batches: wall time for a set of files with one job and with one job per core, as
// seconds of audio rendered per second ("x real time"). Run alone for clean figures:
//   build/bench/ombrelo_bench --benchmark_filter=renderBatch

#include "BatchRunner.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <sndfile.h>

namespace
{
// Writes `count` files of `seconds` each (44.1 kHz stereo float noise bursts) into a fresh folder.
std::vector<ombrelo::render::RenderTask> makeFiles (const juce::File& folder, int count, double seconds)
{
    folder.deleteRecursively();
    folder.getChildFile ("out").createDirectory();
    std::vector<ombrelo::render::RenderTask> tasks;
    const auto frames = static_cast<sf_count_t> (seconds * 44100.0);
    std::vector<float> samples (static_cast<size_t> (frames) * 2);
    juce::Random random (7);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * (random.nextFloat() - 0.5f) * static_cast<float> ((i / 2) % 20000 < 3000);

    for (int n = 0; n < count; ++n)
    {
        ombrelo::render::RenderTask t;
        t.input = folder.getChildFile ("in" + juce::String (n) + ".wav");
        t.output = folder.getChildFile ("out").getChildFile (t.input.getFileName());
        t.inputName = t.input.getFileName();
        t.outputName = "out/" + t.inputName;
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open (t.input.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        sf_writef_float (f, samples.data(), frames);
        sf_close (f);
        tasks.push_back (t);
    }
    return tasks;
}

void renderBatch (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int count = static_cast<int> (state.range (0));
    const double seconds = static_cast<double> (state.range (1));
    const int jobs = state.range (2) > 0 ? static_cast<int> (state.range (2)) : ombrelo::render::defaultJobCount();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ombrelo-batch-bench");
    const auto tasks = makeFiles (folder, count, seconds);

    ombrelo::render::Options options;
    options.quiet = true;
    for (auto _ : state)
    {
        const auto outcomes = ombrelo::render::runRenders (options, tasks, jobs, [] (const auto&, const auto&) {});
        for (const auto& o : outcomes)
            if (!o.succeeded())
                state.SkipWithError (o.error.toRawUTF8());
    }
    state.counters["jobs"] = jobs;
    state.counters["x_real_time"] =
        benchmark::Counter (count * seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
    folder.deleteRecursively();
}

// 100 one-second files, and one ten-minute file; jobs 1 and 0 (one per core)
BENCHMARK (renderBatch)
    ->Args ({100, 1, 1})
    ->Args ({100, 1, 0})
    ->Args ({1, 600, 1})
    ->Args ({1, 600, 0})
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kSecond);
} // namespace
