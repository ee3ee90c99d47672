/*
 * Turns the command line's arguments into one Options value, or throws a UsageError whose message
 * is meant for the user. parseOptions reads the arguments once from left to right, and the small
 * parse helpers refuse a bad value the moment it is met. checkCombinations runs after the last
 * argument, so rules between options hold in whatever order they were given. The processor is only
 * asked whether a parameter ID exists; nothing is written to it here. The functions at the end tie
 * file names, file types and sample formats together and turn seconds into sample positions.
 */
#include "RenderOptions.h"

#include "presets/FactoryPresets.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ombrelo::render
{
namespace
{
    // Printed as it stands, and the empty last line sets it apart from the parameter IDs that
    // follow. The limits it quotes, such as 20 to 400 BPM, are written out by hand, so a limit
    // changed in a parser has to be changed here as well.
    const char* const optionsText =
        R"(usage: ombrelo-render [options] INPUT OUTPUT
       ombrelo-render [options] --out-dir DIR INPUT... (files or folders)

Runs INPUT through Ombrelo and writes OUTPUT (stereo, same rate, as long as the input plus the tail).
Reads WAV (PCM 8-32 bit, float 32/64, extensible, RF64, W64), AIFF/AIFC, FLAC and Ogg Vorbis; writes
WAV, AIFF or FLAC as the output's extension says (.wav .aif .aiff .flac). OUTPUT "-" is standard
output, as a WAV stream (or FLAC with --format flac).

options:
  --load-state FILE        restore a saved plug-in state block first
  --preset "NAME"          apply the factory preset with that name (see --list-presets)
  --preset-file FILE       restore a user preset file (*.ombrelopreset)
  --set ID=VALUE           set parameter ID to the plain VALUE (ms, %, dB, 0/1, choice index);
                           repeatable, applied in order after the preset
  --at SECONDS ID=VALUE    the same write, made before the first block starting at or after SECONDS
  --at SECONDS tempo=BPM   a tempo mark at SECONDS of the host's timeline (20 to 400 BPM)
  --at SECONDS locate=POS  the host jumps to POS seconds of its timeline at SECONDS of the render,
                           without stopping
  --loop START END         loop range in seconds of the host's timeline: the host jumps back to
                           START whenever it reaches END, as often as the input lasts
  --stop-at SECONDS        the transport stops at SECONDS of the render (repeatable)
  --start-at SECONDS       and starts again where it stopped at SECONDS (repeatable)
  --block N                host block size (default 512)
  --tempo BPM              tempo the host reports, 20 to 400 (default 120)
  --no-playhead            the host provides no play head at all
  --stopped                the transport never plays
  --stopped-until SECONDS  stopped before SECONDS, playing from the first block at or after it
  --tail SECONDS           append that much silence to the input (default 0)
  --bits 16|24|32f         output samples: 16 or 24-bit integer (TPDF dithered) or 32-bit float
                           (default 32f for WAV and AIFF, 24 for FLAC)
  --save-state FILE        write the plug-in state block after rendering (one render only)
  --plot FILE.png          draw the input and output waveforms and spectrograms (one render only)
  --list-presets           print the factory preset names
  --quiet                  no progress line and no summary
  --help                   print this text
  --                       every later argument is a file, even one whose name begins with "-"

batches:
  --out-dir DIR            render every INPUT into DIR, named after the input
  --recursive              take the audio files of folders and their subfolders (the tree is kept)
  --suffix TEXT            append TEXT to each output name (default none)
  --format wav|aiff|flac   type of every output (default: the input's type, WAV for types not written)
  --jobs N                 files rendered at once (default: one per core)

)";

    // The IDs in the order hosts list them, wrapped under their heading.
    juce::String parameterIdLines()
    {
        constexpr int width = 90;
        const juce::String heading = "parameter IDs:";
        // As wide as the heading, 14 characters, so the IDs of every further line start in the
        // same column as those of the first.
        const auto indent = juce::String::repeatedString (" ", heading.length());

        juce::String text, line = heading;
        for (const auto* id : ombrelo::ids::all)
        {
            // The 1 counts the space put before the ID. The test comes before the ID is added, so
            // a line may be exactly 90 characters long but an ID is never split.
            if (line.length() + 1 + static_cast<int> (std::strlen (id)) > width)
            {
                text << line << "\n";
                line = indent;
            }
            line << " " << id;
        }
        // The loop stores a line only when the next ID does not fit, so the last line is still
        // waiting here.
        return text + line + "\n";
    }

    // Reads the whole text as one finite number: " 1e3 " gives 1000, while "12ms" is refused
    // because strtod stops at the "m".
    double parseNumber (const juce::String& text, const juce::String& what)
    {
        const auto s = text.trim();
        char* end = nullptr;
        const double v = std::strtod (s.toRawUTF8(), &end);
        // Empty text needs its own test, since strtod then stops at the terminating zero just as
        // it does after a complete number. The finiteness test refuses "nan" and "inf", which
        // strtod accepts, and numbers too large for a double.
        if (s.isEmpty() || end == nullptr || *end != '\0' || !std::isfinite (v))
            throw UsageError{what + " must be a number, got \"" + text + "\""};
        return v;
    }

    int parseWholeNumber (const juce::String& text, const juce::String& what, int lowest, int highest)
    {
        const double n = parseNumber (text, what);
        // The range is tested before the cast below, so the conversion to int cannot overflow.
        // "512.0" passes as 512; 512.5 differs from its floor and is refused.
        if (n < lowest || n > highest || n != std::floor (n))
            throw UsageError{what + " must be a whole number from " + juce::String (lowest) + " to " +
                             juce::String (highest)};
        return static_cast<int> (n);
    }

    // the plug-in follows host tempos from 20 to 400 BPM only and holds others at the nearest end,
    // so a tempo outside that range would not sound as asked
    double parseTempo (const juce::String& text, const juce::String& what)
    {
        const double bpm = parseNumber (text, what);
        if (bpm < 20.0 || bpm > 400.0)
            throw UsageError{what + " must be between 20 and 400, the tempos the plug-in follows"};
        return bpm;
    }

    // Zero is allowed and there is no upper limit: secondsToSample turns very late times into the
    // largest index.
    double parseSeconds (const juce::String& text, const juce::String& what)
    {
        const double seconds = parseNumber (text, what);
        if (seconds < 0.0)
            throw UsageError{what + " must not be negative"};
        return seconds;
    }

    // Splits at the first "=", so "ID = 5" works with spaces around the sign, and a second "="
    // lands in the value and is refused as not a number. The value only has to be finite; the
    // parameter's own range is not consulted.
    ParameterWrite parseAssignment (const juce::String& text, ombrelo::OmbreloAudioProcessor& processor)
    {
        if (!text.containsChar ('='))
            throw UsageError{"expected ID=VALUE, got \"" + text + "\""};

        ParameterWrite w;
        w.id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        if (processor.parameters.getParameter (w.id) == nullptr)
            throw UsageError{"unknown parameter ID \"" + w.id + "\""};

        w.value =
            static_cast<float> (parseNumber (text.fromFirstOccurrenceOf ("=", false, false), "the value of " + w.id));
        return w;
    }

    // The match is exact: "32" without the "f" is refused, so that nobody who expects 32-bit
    // integers gets floats unawares.
    SampleFormat parseBits (const juce::String& text)
    {
        if (text == "16")
            return SampleFormat::int16;
        if (text == "24")
            return SampleFormat::int24;
        if (text == "32f")
            return SampleFormat::float32;
        throw UsageError{"--bits must be 16, 24 or 32f, got \"" + text + "\""};
    }

    // Unlike the sample format, the type is matched without regard to case, and "aif" counts as
    // "aiff".
    FileType parseFormat (const juce::String& text)
    {
        if (text.equalsIgnoreCase ("wav"))
            return FileType::wav;
        if (text.equalsIgnoreCase ("aiff") || text.equalsIgnoreCase ("aif"))
            return FileType::aiff;
        if (text.equalsIgnoreCase ("flac"))
            return FileType::flac;
        throw UsageError{"--format must be wav, aiff or flac, got \"" + text + "\""};
    }

    // The order of the tests decides which message appears when several rules are broken at once.
    void checkCombinations (const Options& o)
    {
        if (o.presetName.isNotEmpty() && o.presetFile.isNotEmpty())
            throw UsageError{"use either --preset or --preset-file, not both"};

        if (o.presetName.isNotEmpty() && ombrelo::findFactoryPreset (o.presetName) < 0)
            throw UsageError{"unknown preset \"" + o.presetName + "\" (see --list-presets for the names)"};

        // The two preset rules above hold even together with --help. Everything below is skipped
        // for it and for --list-presets, because both are given without files and would fail the
        // INPUT and OUTPUT rules.
        if (o.help || o.listPresets)
            return;

        // An option that was not given holds no value and compares unequal to any, so this speaks
        // up only when both were asked for.
        if (o.bits == SampleFormat::float32 && o.batchType == FileType::flac)
            throw UsageError{"FLAC holds integer samples only: use --bits 16 or 24"};

        // --tempo is not part of hasTimeline(), so it may stand beside --no-playhead.
        if (o.noPlayHead && o.hasTimeline())
            throw UsageError{"--no-playhead leaves no host timeline for tempo marks, --loop, locates, "
                             "--stop-at or --start-at"};

        if (o.saveState == "-")
            throw UsageError{"--save-state writes a file, not standard output: a file named \"-\" is ./-"};

        if (o.plot.isNotEmpty() && !o.plot.endsWithIgnoreCase (".png"))
            throw UsageError{"--plot writes a PNG picture: its FILE must end in .png, got \"" + o.plot + "\""};

        // A batch leaves at the end of this block, so the rules for a single render below never
        // see it.
        if (o.isBatch())
        {
            if (o.files.isEmpty())
                throw UsageError{"--out-dir needs at least one INPUT file or folder"};
            if (o.plot.isNotEmpty())
                throw UsageError{"--plot draws one render: it cannot be used with --out-dir"};
            if (o.saveState.isNotEmpty())
                throw UsageError{"--save-state keeps the state of one render: it cannot be used with --out-dir"};
            return;
        }

        // a stream has no name to take its type from
        const bool toStandardOutput = o.files.size() == 2 && o.files[1] == "-";
        // Picks the first batch option found so that the message can name it. --format is let
        // through for standard output: "--format flac in.wav -" passes, while "--format flac
        // in.wav out.flac" does not. A job count of 0 means --jobs was not given, as its parser
        // takes nothing below 1.
        const char* batchOnly = o.recursive                                    ? "--recursive"
                                : o.suffix.isNotEmpty()                        ? "--suffix"
                                : o.batchType.has_value() && !toStandardOutput ? "--format"
                                : o.jobs > 0                                   ? "--jobs"
                                                                               : nullptr;
        if (batchOnly != nullptr)
            throw UsageError{juce::String (batchOnly) + " belongs to a batch: give --out-dir DIR as well"};

        if (o.files.size() != 2)
            throw UsageError{o.files.size() < 2 ? "INPUT.wav and OUTPUT.wav are required"
                                                : "too many file arguments: \"" + o.files[2] +
                                                      "\" (use --out-dir DIR to render several files)"};

        // This has to come before the type is looked up: "out/" has an empty name after the slash,
        // which fileTypeForName would take for a WAV without an extension.
        if (o.files[1].endsWithChar ('/'))
            throw UsageError{"cannot write \"" + o.files[1] +
                             "\": the output is a file name (use --out-dir DIR to render into a folder)"};

        const auto type = toStandardOutput ? o.batchType.value_or (FileType::wav) : fileTypeForName (o.files[1]);
        if (!type)
            throw UsageError{"cannot write \"" + o.files[1] +
                             "\": the output must be .wav, .aif, .aiff or .flac (or \"-\" for standard output)"};
        // The same rule as for --format, now for a type that comes from the name, such as
        // "out.flac" with --bits 32f.
        if (*type == FileType::flac && o.bits == SampleFormat::float32)
            throw UsageError{"FLAC holds integer samples only: use --bits 16 or 24"};
    }
} // namespace

juce::String usageText()
{
    return optionsText + parameterIdLines();
}

// A single-valued option given twice keeps the last value, while --set, --at and the other
// repeatable ones are appended in the order given. The first mistake ends the parse, so a --help
// after it is not reached.
Options parseOptions (const juce::StringArray& args, ombrelo::OmbreloAudioProcessor& processor)
{
    Options o;
    // Set by "--" and never cleared, so a second "--" is a file name too.
    bool onlyFiles = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (onlyFiles)
        {
            o.files.add (a);
            continue;
        }
        // Moves the loop's own index on, so the value is not read again as an option. The value is
        // taken whatever it looks like: in "--tail -1" the -1 reaches the range test instead of
        // being called an unknown option.
        auto next = [&] (const char* what) -> juce::String
        {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs " + what};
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
                throw UsageError{"--at SECONDS must not be negative"};
            const auto what = next ("ID=VALUE after SECONDS");
            // "tempo" and "locate" are recognised before parameter IDs. "--at 2 tempo=90"
            // therefore adds a tempo mark, and other keys go to parseAssignment, which refuses
            // unknown ones.
            const auto key = what.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = what.fromFirstOccurrenceOf ("=", false, false);
            if (what.containsChar ('=') && key == "tempo")
                o.tempoMarks.push_back ({seconds, parseTempo (value, "--at SECONDS tempo=BPM")});
            else if (what.containsChar ('=') && key == "locate")
                o.locates.push_back ({seconds, parseSeconds (value, "--at SECONDS locate=POS")});
            else
                o.timedSets.push_back ({seconds, parseAssignment (what, processor)});
        }
        else if (a == "--loop")
        {
            const double start = parseSeconds (next ("START END"), "--loop START");
            const double end = parseSeconds (next ("END after START"), "--loop END");
            // Equal ends are refused as well, since a loop without length has nothing to play.
            if (!(end > start))
                throw UsageError{"--loop END must come after START"};
            o.loop = LoopRange{start, end};
        }
        else if (a == "--stop-at")
            o.stopTimes.push_back (parseSeconds (next ("SECONDS"), "--stop-at SECONDS"));
        else if (a == "--start-at")
            o.startTimes.push_back (parseSeconds (next ("SECONDS"), "--start-at SECONDS"));
        else if (a == "--block")
            o.block = parseWholeNumber (next ("a block size N"), "--block N", 1, 1048576);
        else if (a == "--tempo")
        {
            // the plug-in follows host tempos from 20 to 400 BPM only and holds others at the nearest
            // end, so a tempo outside that range would not sound as asked
            o.tempo = parseTempo (next ("a tempo BPM"), "--tempo BPM");
        }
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
                throw UsageError{"--tail SECONDS must be between 0 and 3600"};
        }
        else if (a == "--bits")
            o.bits = parseBits (next ("16, 24 or 32f"));
        else if (a == "--plot")
            o.plot = next ("a FILE.png");
        else if (a == "--quiet" || a == "-q")
            o.quiet = true;
        else if (a == "--out-dir")
        {
            o.outDir = next ("a folder DIR");
            // An empty folder name would make isBatch() answer no, and the command would be judged
            // as a single render.
            if (o.outDir.isEmpty())
                throw UsageError{"--out-dir needs a folder DIR"};
        }
        else if (a == "--recursive" || a == "-r")
            o.recursive = true;
        else if (a == "--suffix")
            o.suffix = next ("a TEXT");
        else if (a == "--format")
            o.batchType = parseFormat (next ("wav, aiff or flac"));
        else if (a == "--jobs" || a == "-j")
            o.jobs = parseWholeNumber (next ("a number N"), "--jobs N", 1, 256);
        else if (a == "--")
            onlyFiles = true;
        else if (a.startsWith ("-") && a.length() > 1)
            throw UsageError{"unknown option \"" + a + "\"" +
                             (juce::File::getCurrentWorkingDirectory().getChildFile (a).exists()
                                  ? juce::String (" (a file whose name begins with \"-\" goes after \"--\")")
                                  : juce::String())};
        else
            o.files.add (a);
    }

    // The suffix becomes part of a file name, and a separator in it would send the output to
    // another folder.
    if (o.suffix.containsAnyOf ("/\\") || o.suffix.containsChar (0))
        throw UsageError{"--suffix must not contain a path separator"};

    checkCombinations (o);
    return o;
}

std::optional<FileType> fileTypeForName (const juce::String& fileName)
{
    // The folders are dropped first, so a dot in one of them is not taken for an extension:
    // "v1.2/take" leaves "take", which counts as WAV.
    const auto name = fileName.fromLastOccurrenceOf ("/", false, false);
    // The dot is kept and the case folded, so "Take.FLAC" gives ".flac". Keeping the dot also
    // makes a hidden name such as ".out" equal to its own extension, which the test for WAV relies
    // on.
    const auto ext =
        name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false).toLowerCase() : juce::String();
    if (ext == ".aif" || ext == ".aiff" || ext == ".aifc")
        return FileType::aiff;
    if (ext == ".flac")
        return FileType::flac;
    // a name without an extension (or a hidden name such as ".out") has always been WAV
    if (ext.isEmpty() || ext == name || ext == ".wav" || ext == ".wave" || ext == ".rf64")
        return FileType::wav;
    // An unknown extension gives no type instead of WAV, so "mix.mp3" can be refused before WAV
    // data is written under that name.
    return std::nullopt;
}

juce::String extensionFor (FileType type)
{
    // There is no default case, so a compiler that checks enum switches can point here when a file
    // type is added.
    switch (type)
    {
    case FileType::aiff:
        return ".aif";
    case FileType::flac:
        return ".flac";
    case FileType::wav:
        break;
    }
    return ".wav";
}

SampleFormat defaultSampleFormat (FileType type)
{
    return type == FileType::flac ? SampleFormat::int24 : SampleFormat::float32;
}

// Rounds to the nearest sample: 1.5 seconds at 44100 Hz gives 66150.
juce::int64 secondsToSample (double seconds, double rate)
{
    const double position = seconds * rate;
    // the largest double below 2^63 converts safely; anything later is as good as never
    if (!(position < 9.2e18))
        return std::numeric_limits<juce::int64>::max();
    return std::llround (position);
}
} // namespace ombrelo::render
