// ombrelo-render: runs an audio file through the effect as an offline host would.

#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/SavedState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
const char* const usageText =
    R"(usage: ombrelo-render [options] INPUT.wav OUTPUT.wav

Runs INPUT.wav through Ombrelo and writes OUTPUT.wav (32-bit float stereo, same rate).

options:
  --load-state FILE        restore a saved plug-in state block first
  --preset "NAME"          apply the factory preset with that name (see --list-presets)
  --preset-file FILE       restore a user preset file (*.ombrelopreset)
  --set ID=VALUE           set parameter ID to the plain VALUE (ms, %, dB, 0/1, choice index);
                           repeatable, applied in order after the preset
  --at SECONDS ID=VALUE    the same write, made before the first block starting at or after SECONDS
  --block N                host block size (default 512)
  --tempo BPM              tempo the host reports (default 120)
  --no-playhead            the host provides no play head at all
  --stopped                the transport never plays
  --stopped-until SECONDS  stopped before SECONDS, playing from the first block at or after it
  --tail SECONDS           append that much silence to the input (default 0)
  --save-state FILE        write the plug-in state block after rendering
  --list-presets           print the factory preset names
  --help                   print this text

parameter IDs: time feedback fade age spread mix freeze sync division dotted octaveMode
               octaveBlend octaveLow octaveNormal octaveHigh ageMotion output
)";

struct UsageError
{
    juce::String message;
};

struct ParameterWrite
{
    juce::String id;
    float value = 0.0f;
    juce::int64 atSample = 0;
};

struct Options
{
    juce::String loadState, saveState, presetName, presetFile;
    std::vector<ParameterWrite> sets;
    std::vector<std::pair<double, ParameterWrite>> timedSets;
    int block = 512;
    double tempo = 120.0;
    bool noPlayHead = false, stopped = false, listPresets = false, help = false;
    double stoppedUntil = -1.0;
    double tail = 0.0;
    juce::String input, output;
};

double parseNumber (const juce::String& text, const juce::String& what)
{
    const auto s = text.trim();
    char* end = nullptr;
    const double v = std::strtod (s.toRawUTF8(), &end);
    if (s.isEmpty() || end == nullptr || *end != '\0' || ! std::isfinite (v))
        throw UsageError { what + " must be a number, got \"" + text + "\"" };
    return v;
}

ParameterWrite parseAssignment (const juce::String& text, CorvaneAudioProcessor& processor)
{
    if (! text.containsChar ('='))
        throw UsageError { "expected ID=VALUE, got \"" + text + "\"" };

    ParameterWrite w;
    w.id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (processor.parameters.getParameter (w.id) == nullptr)
        throw UsageError { "unknown parameter ID \"" + w.id + "\"" };

    w.value = static_cast<float> (parseNumber (text.fromFirstOccurrenceOf ("=", false, false), "the value of " + w.id));
    return w;
}

Options parseOptions (const juce::StringArray& args, CorvaneAudioProcessor& processor)
{
    Options o;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&] (const char* what) -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError { a + " needs " + what };
            return args[++i];
        };

        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--list-presets")
            o.listPresets = true;
        else if (a == "--load-state")
            o.loadState = next ("a FILE");
        else if (a == "--save-state")
            o.saveState = next ("a FILE");
        else if (a == "--preset")
            o.presetName = next ("a preset NAME");
        else if (a == "--preset-file")
            o.presetFile = next ("a FILE");
        else if (a == "--set")
            o.sets.push_back (parseAssignment (next ("ID=VALUE"), processor));
        else if (a == "--at")
        {
            const double seconds = parseNumber (next ("SECONDS ID=VALUE"), "--at SECONDS");
            if (seconds < 0.0)
                throw UsageError { "--at SECONDS must not be negative" };
            o.timedSets.push_back ({ seconds, parseAssignment (next ("ID=VALUE after SECONDS"), processor) });
        }
        else if (a == "--block")
        {
            const double n = parseNumber (next ("a block size N"), "--block N");
            if (n < 1.0 || n > 1048576.0 || n != std::floor (n))
                throw UsageError { "--block N must be a whole number from 1 to 1048576" };
            o.block = static_cast<int> (n);
        }
        else if (a == "--tempo")
            o.tempo = parseNumber (next ("a tempo BPM"), "--tempo BPM");
        else if (a == "--no-playhead")
            o.noPlayHead = true;
        else if (a == "--stopped")
            o.stopped = true;
        else if (a == "--stopped-until")
            o.stoppedUntil = parseNumber (next ("SECONDS"), "--stopped-until SECONDS");
        else if (a == "--tail")
        {
            o.tail = parseNumber (next ("SECONDS"), "--tail SECONDS");
            if (o.tail < 0.0 || o.tail > 3600.0)
                throw UsageError { "--tail SECONDS must be between 0 and 3600" };
        }
        else if (a.startsWith ("-") && a.length() > 1)
            throw UsageError { "unknown option \"" + a + "\"" };
        else
            positional.add (a);
    }

    if (o.presetName.isNotEmpty() && o.presetFile.isNotEmpty())
        throw UsageError { "use either --preset or --preset-file, not both" };

    if (o.presetName.isNotEmpty() && ombrelo::findFactoryPreset (o.presetName) < 0)
        throw UsageError { "unknown preset \"" + o.presetName + "\" (see --list-presets for the names)" };

    if (o.help || o.listPresets)
        return o;

    if (positional.size() != 2)
        throw UsageError { positional.size() < 2 ? "INPUT.wav and OUTPUT.wav are required"
                                                  : "too many file arguments: \"" + positional[2] + "\"" };

    o.input = positional[0];
    o.output = positional[1];
    return o;
}

// The host's transport as the options describe it.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (const Options& o, double rate)
        : tempo (o.tempo), sampleRate (rate), neverPlays (o.stopped),
          playFromSample (o.stoppedUntil >= 0.0 ? std::llround (o.stoppedUntil * rate) : 0)
    {
    }

    void setBlockStart (juce::int64 start)
    {
        playing = ! neverPlays && start >= playFromSample;
        if (playing && playStart < 0)
            playStart = start;
        blockStart = start;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (tempo);
        info.setPpqPosition (playing ? static_cast<double> (blockStart - playStart) * tempo / (60.0 * sampleRate) : 0.0);
        return info;
    }

private:
    double tempo, sampleRate;
    bool neverPlays;
    juce::int64 playFromSample;
    juce::int64 playStart = -1, blockStart = 0;
    bool playing = false;
};

int fail (const juce::String& message, bool showUsage)
{
    std::fprintf (stderr, "ombrelo-render: %s\n", message.toRawUTF8());
    if (showUsage)
        std::fprintf (stderr, "run 'ombrelo-render --help' for the accepted options\n");
    return showUsage ? 2 : 1;
}

void applyWrite (CorvaneAudioProcessor& processor, const ParameterWrite& w)
{
    processor.setParameterPlain (w.id, w.value);
}

class ProgressBar
{
public:
    explicit ProgressBar (juce::int64 total) : total (total), enabled (isatty (fileno (stderr)) && total > 0) {}

    void update (juce::int64 done)
    {
        if (! enabled)
            return;
        const int percent = static_cast<int> (100 * done / total);
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        const int filled = percent / 4;
        std::fprintf (stderr, "\r[%-25s] %3d%%", std::string (static_cast<size_t> (filled), '#').c_str(), percent);
        if (done >= total)
            std::fprintf (stderr, "\n");
        std::fflush (stderr);
    }

private:
    juce::int64 total;
    bool enabled;
    int lastPercent = -1;
};

int run (const juce::StringArray& args)
{
    CorvaneAudioProcessor processor;
    Options o;

    try
    {
        o = parseOptions (args, processor);
    }
    catch (const UsageError& e)
    {
        return fail (e.message, true);
    }

    if (o.help)
    {
        std::fputs (usageText, stdout);
        return 0;
    }

    if (o.listPresets)
    {
        for (const auto& p : ombrelo::factoryPresets)
            std::printf ("%s\n", p.name);
        return 0;
    }

    const juce::File inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.input);
    const juce::File outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.output);

    if (! inputFile.existsAsFile())
        return fail ("cannot read input \"" + o.input + "\": no such file", false);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inputFile.createInputStream().release(), true));
    if (reader == nullptr)
        return fail ("\"" + o.input + "\" is not a WAV file this tool reads (PCM 16/24/32-bit or 32-bit float)", false);
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return fail ("\"" + o.input + "\" has no usable audio", false);

    const double rate = reader->sampleRate;

    if (o.loadState.isNotEmpty())
    {
        const auto problem = ombrelo::loadStateFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (o.loadState));
        if (problem.isNotEmpty())
            return fail ("\"" + o.loadState + "\" is not a usable state (" + problem + ")", false);
    }

    if (o.presetName.isNotEmpty())
        ombrelo::applyFactoryPreset (processor, ombrelo::findFactoryPreset (o.presetName));

    if (o.presetFile.isNotEmpty())
    {
        const auto problem = ombrelo::loadPresetFile (processor, juce::File::getCurrentWorkingDirectory().getChildFile (o.presetFile));
        if (problem.isNotEmpty())
            return fail ("\"" + o.presetFile + "\" is not a usable preset (" + problem + ")", false);
    }

    for (const auto& w : o.sets)
        applyWrite (processor, w);

    for (auto& [seconds, w] : o.timedSets)
        w.atSample = std::llround (seconds * rate);

    const juce::int64 inputLength = reader->lengthInSamples;
    const juce::int64 total = inputLength + std::llround (o.tail * rate);

    RenderPlayHead playHead (o, rate);
    processor.setPlayHead (o.noPlayHead ? nullptr : &playHead);
    processor.setRateAndBufferSizeDetails (rate, o.block);
    processor.prepareToPlay (rate, o.block);

    // write next to the target and move into place only when complete
    const auto tempFile = outputFile.getSiblingFile ("." + outputFile.getFileName() + ".partial");
    tempFile.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (tempFile);
        if (! stream->openedOk())
            return fail ("cannot write output \"" + o.output + "\"", false);
        writer.reset (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        if (writer == nullptr)
            return fail ("cannot create a WAV writer for \"" + o.output + "\"", false);
        stream.release();
    }

    juce::AudioBuffer<float> block (2, o.block);
    juce::AudioBuffer<float> readBuffer (static_cast<int> (std::max (1u, reader->numChannels)), o.block);
    juce::MidiBuffer midi;
    ProgressBar progress (total);
    size_t nextTimed = 0;

    // timed writes in the order of their times, ties in command-line order
    std::stable_sort (o.timedSets.begin(), o.timedSets.end(),
                      [] (const auto& a, const auto& b) { return a.second.atSample < b.second.atSample; });

    bool ok = true;
    for (juce::int64 start = 0; start < total; start += o.block)
    {
        const int n = static_cast<int> (std::min<juce::int64> (o.block, total - start));

        while (nextTimed < o.timedSets.size() && o.timedSets[nextTimed].second.atSample <= start)
            applyWrite (processor, o.timedSets[nextTimed++].second);

        block.setSize (2, n, false, false, true);
        block.clear();
        const juce::int64 available = std::max<juce::int64> (0, std::min<juce::int64> (n, inputLength - start));
        if (available > 0)
        {
            readBuffer.setSize (readBuffer.getNumChannels(), n, false, false, true);
            reader->read (&readBuffer, 0, static_cast<int> (available), start, true, true);
            block.copyFrom (0, 0, readBuffer, 0, 0, static_cast<int> (available));
            block.copyFrom (1, 0, readBuffer, reader->numChannels > 1 ? 1 : 0, 0, static_cast<int> (available));
        }

        playHead.setBlockStart (start);
        processor.processBlock (block, midi);

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
        {
            ok = false;
            break;
        }
        progress.update (start + n);
    }

    if (total == 0)
        progress.update (0);

    writer.reset();

    if (! ok || ! tempFile.moveFileTo (outputFile))
    {
        tempFile.deleteFile();
        return fail ("writing \"" + o.output + "\" failed", false);
    }

    if (o.saveState.isNotEmpty())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.saveState);
        if (! stateFile.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write state file \"" + o.saveState + "\"", false);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
