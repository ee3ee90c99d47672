// ombrelo-soak: a long render with random automation of every parameter, as a stability check.
// Reports the output peak, non-finite and subnormal samples, and the CPU time the audio callback used.

#include "OutputBound.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace
{
// Stress-tests the processor without a host, in one of two modes chosen by parse. The default mode
// renders blocks in a loop: it moves parameters, tempo and transport at random, fills the buffer
// from Material, times processBlock and checks each output sample against outputBound. The other
// mode, runEditorCycles, opens and closes the editor repeatedly on one processor and looks for
// what stays behind. Randomness comes from seeded Rng objects, so the same options give the same
// input and automation. Exit status is 0 for a pass, 1 for a failed check and 2 for bad arguments.
const char* const usageText =
    R"(usage: ombrelo-soak [--minutes M] [--rate HZ] [--block N] [--seed S]
       ombrelo-soak --editor-cycles N

Renders M minutes (default 60) of test material (noise bursts, sines, noise, silence) through
Ombrelo at HZ (default 48000) in blocks of N samples (default 512), with every parameter
automated at random and the transport stopping and starting. Prints the output peak, the number
of non-finite and subnormal output samples and the CPU time of the audio callback.
Exit status 1 when any output sample is non-finite, subnormal or above the proven bound.

--editor-cycles N opens and closes the editor N times on one processor instead (off screen),
with audio, parameter changes and message-loop turns in between, and reports the memory the
process gained; exit status 1 when an editor outlives its close or a window is left behind. Run
it in the sanitizer build (scripts/sanitize.sh) to have every leak reported at exit.
)";

// The defaults are repeated in usageText and must change together with it. Zero editorCycles
// selects the render.
struct Options
{
    double minutes = 60.0, rate = 48000.0;
    int block = 512;
    unsigned seed = 1;
    int editorCycles = 0;
};

// Returns false for an unknown option or a missing value. A repeated option keeps its last value.
bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue)
            o.minutes = std::atof (argv[++i]);
        else if (arg == "--rate" && hasValue)
            o.rate = std::atof (argv[++i]);
        else if (arg == "--block" && hasValue)
            o.block = std::atoi (argv[++i]);
        else if (arg == "--editor-cycles" && hasValue)
            o.editorCycles = std::atoi (argv[++i]);
        else if (arg == "--seed" && hasValue)
            o.seed = static_cast<unsigned> (std::strtoul (argv[++i], nullptr, 10));
        else
            return false;
    }
    // atof and atoi give 0 for text that is not a number, so "--minutes abc" is refused here by
    // the check above zero.
    return o.editorCycles >= 0 && o.minutes > 0.0 && o.rate >= 1000.0 && o.rate <= 768000.0 && o.block > 0 &&
           o.block <= 65536;
}

// A linear congruential generator on 32-bit unsigned arithmetic, whose wrap-around is part of the
// method. Each draw changes the state, so adding or removing a call shifts all the later values of
// a seed.
struct Rng
{
    unsigned state;
    explicit Rng (unsigned seed) : state (seed * 2654435761u + 12345u) {}
    float uniform()
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the weakest in this kind of generator. The 24 bits left fit a
        // float exactly, and the largest, 16777215, gives 1.0, so the range includes both ends.
        return static_cast<float> (state >> 8) / 16777215.0f;
    }
    // Since uniform() can return 1.0, below (4) could reach 4; the min brings it back to 3.
    int below (int n) { return std::min (n - 1, static_cast<int> (uniform() * static_cast<float> (n))); }
};

// Sections of half a second to four seconds, each one kind of sound, all within full scale.
class Material
{
public:
    Material (double r, unsigned seed) : rate (r), rng (seed) {}

    // Carries its state from call to call, so sections run on across block borders. Samples stay
    // within +-1, which the bound for an input of 1.0 in main depends on.
    void fill (float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // remaining starts at 0, so the very first sample opens a section.
            if (--remaining <= 0)
                startSection();
            const double twoPi = 2.0 * 3.14159265358979323846;
            float a = 0.0f, b = 0.0f;
            switch (kind)
            {
            case 0: // noise bursts
            {
                // Decays before the burst check, so a new burst starts at its full level.
                envelope *= decay;
                if (--untilBurst <= 0)
                {
                    envelope = 1.0f;
                    untilBurst = static_cast<long> ((0.05 + 0.6 * rng.uniform()) * rate);
                }
                a = level * envelope * (2.0f * rng.uniform() - 1.0f);
                b = level * envelope * (2.0f * rng.uniform() - 1.0f);
                break;
            }
            case 1: // sines, a little apart in the two channels
                a = level * static_cast<float> (std::sin (phase));
                b = level * static_cast<float> (std::sin (phase * 1.003 + 0.5));
                // Wraps after 1000 whole turns, not one, because the right channel runs at 1.003
                // times the phase: 1000 turns there make 1003, also whole, so neither sine jumps.
                phase = std::fmod (phase + twoPi * frequency / rate, twoPi * 1000.0);
                break;
            case 2: // noise
                a = level * (2.0f * rng.uniform() - 1.0f);
                b = level * (2.0f * rng.uniform() - 1.0f);
                break;
            default: // silence
                break;
            }
            l[i] = a;
            r[i] = b;
        }
    }

private:
    // Draws all the values whatever the kind, so every section uses the same number of draws here.
    // The phase is left alone and runs on into the next sine section.
    void startSection()
    {
        kind = rng.below (4);
        remaining = static_cast<long> ((0.5 + 3.5 * rng.uniform()) * rate);
        level = 0.05f + 0.95f * rng.uniform();
        // Spreads the pitch evenly by ratio from 40 Hz to 8000 Hz; a draw of 0.5 gives about 566
        // Hz.
        frequency = 40.0 * std::pow (200.0, static_cast<double> (rng.uniform()));
        // Per-sample factor for a fall to 1/e in 5 to 205 ms, whatever the sample rate.
        decay = static_cast<float> (std::exp (-1.0 / ((0.005 + 0.2 * rng.uniform()) * rate)));
        // Makes a noise-burst section begin with a burst at once instead of waiting out an old
        // count.
        untilBurst = 0;
    }

    double rate;
    Rng rng;
    int kind = 3;
    long remaining = 0, untilBurst = 0;
    float level = 0.0f, envelope = 0.0f, decay = 0.0f;
    double phase = 0.0, frequency = 220.0;
};

// Stands in for the host's transport. The render loop changes the fields between processBlock
// calls, on the same thread.
class SoakPlayHead : public juce::AudioPlayHead
{
public:
    bool playing = false;
    double bpm = 120.0, ppq = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }
};

// CPU time of all threads of the process, so it also includes making the material and checking the
// output.
double cpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

// CPU time of the calling thread alone: time spent waiting while other programs run does not count
// against a block.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}
} // namespace

namespace juce
{
// The framework's own step of its message loop (one queued message, or false when none is left).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The second number in statm is the resident size in pages; with 4096-byte pages, 2500 pages make
// 10000 kB. Gives 0 when the file cannot be read.
long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

// Opens and closes the editor `cycles` times on one processor while audio runs between the
// cycles; the editor's timer and painting get a few message-loop turns each time.
int runEditorCycles (int cycles)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ombrelo::OmbreloAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Taken before the first editor opens, so that only components added since then count as left
    // behind.
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    long memoryAfterWarmUp = 0;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < cycles; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        if (editor == nullptr)
            return 1;
        // Steps from 100 to 3610 and starts over every 40 cycles, so the value differs from one
        // cycle to the next while an editor is open.
        processor.setParameterPlain ("time", 100.0f + static_cast<float> (i % 40) * 90.0f);
        buffer.clear();
        processor.processBlock (buffer, midi);
        // Stops early when the queue is empty; the limit of 50 ends the loop even if timers keep
        // posting messages.
        for (int turn = 0; turn < 50 && juce::dispatchNextMessageOnSystemQueue (true); ++turn)
        {
        }
        editor.reset();
        // An editor's destructor takes it off its processor, so a pointer still set here means
        // that the close did not complete.
        if (processor.getActiveEditor() != nullptr)
            return 1;
        // First-time allocations should not count as growth, so the base is read after 100 cycles,
        // or after the last one in a shorter run: i = 99 for 500 cycles, i = 9 for 10.
        if (i == std::min (cycles - 1, 99))
            memoryAfterWarmUp = residentKilobytes();
    }

    // writes after the last close would reach freed controls if anything still listened
    for (auto* id : ombrelo::ids::all)
        processor.parameters.getParameter (id)->setValueNotifyingHost (0.3f);
    // Delivers what the writes above have queued before the windows are counted.
    for (int turn = 0; turn < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++turn)
    {
    }

    const int windowsLeft = juce::Desktop::getInstance().getNumComponents() - desktopBefore;
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    std::printf ("editor cycles   %d in %.1f s\n", cycles, seconds);
    std::printf ("windows left    %d\n", windowsLeft);
    std::printf ("memory gained   %ld kB after the first %d cycles\n", residentKilobytes() - memoryAfterWarmUp,
                 std::min (cycles, 100));
    return windowsLeft == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (!parse (argc, argv, options))
    {
        std::fputs (usageText, stderr);
        return 2;
    }
    if (options.editorCycles > 0)
        return runEditorCycles (options.editorCycles);

    // First of the locals, so JUCE is shut down only after the processor is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    ombrelo::OmbreloAudioProcessor processor;
    SoakPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (options.rate, options.block);

    struct Moving
    {
        juce::RangedAudioParameter* parameter;
        // True for every kind that is not continuous, choices included; these get the lower chance
        // of moving.
        bool isSwitch;
    };
    std::vector<Moving> params;
    for (const auto& d : ombrelo::parameterTable)
        params.push_back ({processor.parameters.getParameter (d.id), d.kind != ombrelo::ParameterKind::continuous});

    Rng rng (options.seed);
    // The neighbouring seed gives the sound a sequence of its own, apart from the automation.
    Material material (options.rate, options.seed + 1u);
    juce::AudioBuffer<float> buffer (2, options.block);
    juce::MidiBuffer midi;

    // An hour at 48000 Hz is 172,800,000 samples, or 337,500 blocks of 512.
    const auto total = static_cast<long long> (options.minutes * 60.0 * options.rate);
    // 1.0 is the largest magnitude Material produces; the bound then comes to about 307. Louder
    // material needs a larger argument here.
    const double bound = ombrelo::soak::outputBound (1.0);
    const double blockSeconds = options.block / options.rate;
    long long done = 0, nonFinite = 0, subnormal = 0, aboveBound = 0, blocks = 0, overBudget = 0;
    double peak = 0.0, peakAt = 0.0, callbackCpu = 0.0, worstBlock = 0.0, worstBlockAt = 0.0;
    const double cpuStart = cpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    while (done < total)
    {
        // The last block is cut short when the total is not a multiple of the block size.
        const int n = static_cast<int> (std::min<long long> (options.block, total - done));

        // each parameter moves on about one block in eight; the switches a little less often
        for (const auto& [p, isSwitch] : params)
            if (rng.uniform() < (isSwitch ? 0.01f : 0.125f))
                p->setValueNotifyingHost (rng.uniform());
        // the transport stops and starts now and then, the tempo wanders
        if (rng.uniform() < 0.002f)
            head.playing = !head.playing;
        // Gives 60 to 180 bpm, on average once in 200 blocks.
        if (rng.uniform() < 0.005f)
            head.bpm = 60.0 + 120.0 * rng.uniform();
        // Quarter notes in this block: 120 bpm and 512 samples at 48000 Hz give about 0.0213.
        head.ppq += head.bpm * n / (60.0 * options.rate);

        // The last argument keeps the memory already allocated, so a short final block changes
        // only the reported length, not the storage.
        buffer.setSize (2, n, false, false, true);
        material.fill (buffer.getWritePointer (0), buffer.getWritePointer (1), n);

        // Only processBlock lies between the two readings; automation and material are left out of
        // the callback time.
        const double before = threadCpuSeconds();
        processor.processBlock (buffer, midi);
        const double spent = threadCpuSeconds() - before;
        callbackCpu += spent;
        if (spent > worstBlock)
        {
            worstBlock = spent;
            worstBlockAt = static_cast<double> (done) / options.rate;
        }
        // The budget is the playing time of this very block, so a short last block gets a shorter
        // one.
        if (spent > n / options.rate)
            ++overBudget;

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* out = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const float x = out[i];
                if (!std::isfinite (x))
                {
                    ++nonFinite;
                    // Leaves the sample out of the other checks: an infinity would take over the
                    // peak, and a NaN fails every comparison.
                    continue;
                }
                // Subnormal numbers are finite, so they still pass through the bound and peak
                // checks below.
                if (std::fpclassify (x) == FP_SUBNORMAL)
                    ++subnormal;
                const double m = std::abs (static_cast<double> (x));
                if (m > bound)
                    ++aboveBound;
                if (m > peak)
                {
                    peak = m;
                    peakAt = static_cast<double> (done + i) / options.rate;
                }
            }
        }

        done += n;
        ++blocks;
    }

    const double cpu = cpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const double audioSeconds = static_cast<double> (total) / options.rate;

    std::printf ("rendered        %.1f s of audio at %.0f Hz in blocks of %d (%lld blocks, seed %u)\n", audioSeconds,
                 options.rate, options.block, blocks, options.seed);
    // The floor keeps the logarithm finite for a silent output, which prints as -600 dBFS.
    std::printf ("output peak     %.6f (%.2f dBFS) at %.3f s; proven bound %.1f\n", peak,
                 20.0 * std::log10 (std::max (peak, 1.0e-30)), peakAt, bound);
    std::printf ("non-finite      %lld\n", nonFinite);
    std::printf ("subnormal       %lld\n", subnormal);
    std::printf ("above bound     %lld\n", aboveBound);
    std::printf ("callback CPU    %.2f s (%.1f%% of real time, %.0fx faster than real time)\n", callbackCpu,
                 100.0 * callbackCpu / audioSeconds, audioSeconds / std::max (callbackCpu, 1.0e-9));
    std::printf ("worst block     %.1f us of a %.1f us budget at %.3f s; %lld blocks over budget\n", 1.0e6 * worstBlock,
                 1.0e6 * blockSeconds, worstBlockAt, overBudget);
    std::printf ("process CPU     %.2f s, wall %.2f s\n", cpu, wall);

    // Blocks over budget are reported but do not fail the run, since timing depends on the
    // machine.
    return nonFinite == 0 && subnormal == 0 && aboveBound == 0 ? 0 : 1;
}
