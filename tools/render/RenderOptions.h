#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace ombrelo
{
class OmbreloAudioProcessor;
}

namespace ombrelo::render
{
// The text of --help.
juce::String usageText();

// A mistake on the command line: printed with a pointer to --help, exit status 2.
struct UsageError
{
    juce::String message;
};

struct ParameterWrite
{
    juce::String id;
    float value = 0.0f;
};

struct TimedWrite
{
    double seconds = 0.0;
    ParameterWrite write;
};

// The host's timeline: tempo marks at positions on it, a loop range, locates and stops and starts.
struct TempoMark
{
    double seconds = 0.0; // on the host's timeline
    double bpm = 120.0;
};

struct LoopRange
{
    double start = 0.0, end = 0.0; // seconds on the host's timeline
};

struct Locate
{
    double seconds = 0.0; // of the render
    double target = 0.0;  // on the host's timeline
};

enum class FileType
{
    wav,
    aiff,
    flac
};

enum class SampleFormat
{
    int16,
    int24,
    float32
};

struct Options
{
    juce::String loadState, saveState, presetName, presetFile;
    std::vector<ParameterWrite> sets;
    std::vector<TimedWrite> timedSets;
    int block = 512;
    double tempo = 120.0;
    bool noPlayHead = false, stopped = false, listPresets = false, help = false;
    double stoppedUntil = -1.0;
    std::vector<TempoMark> tempoMarks;
    std::optional<LoopRange> loop;
    std::vector<Locate> locates;
    std::vector<double> stopTimes, startTimes; // seconds of the render

    bool hasTimeline() const
    {
        return !tempoMarks.empty() || loop.has_value() || !locates.empty() || !stopTimes.empty() || !startTimes.empty();
    }
    double tail = 0.0;

    std::optional<SampleFormat> bits;  // unset: the output type's default
    std::optional<FileType> batchType; // unset: each output keeps its input's type where it can
    juce::String outDir, suffix, plot;
    bool recursive = false, quiet = false;
    int jobs = 0; // 0: one per core

    juce::StringArray files; // INPUT OUTPUT for one render, or every input of a batch

    bool isBatch() const { return outDir.isNotEmpty(); }
};

// Throws UsageError. `processor` only answers which parameter IDs exist.
Options parseOptions (const juce::StringArray& args, OmbreloAudioProcessor& processor);

// The type an output file name asks for: .aif/.aiff/.aifc and .flac choose those, .wav/.wave/.rf64 or no
// extension WAV; any other extension (.ogg, .mp3, .mp4, .au, .png, .txt ...) names something this tool
// does not write and is refused.
std::optional<FileType> fileTypeForName (const juce::String& fileName);
juce::String extensionFor (FileType type);
SampleFormat defaultSampleFormat (FileType type);

// SECONDS at `rate` as a sample index; times past any possible render saturate instead of wrapping.
juce::int64 secondsToSample (double seconds, double rate);
} // namespace ombrelo::render
