// ombrelo-snapshot: paints the editor offscreen and writes it to a PNG, for docs and visual checks.

#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <cstdio>

namespace
{
// Turns command-line options into one PNG of the editor, with no window on screen. main starts
// JUCE and hands the arguments to run, which applies presets and parameter values to the processor
// as it reads them but keeps size, artwork and reel angle for later. Only when all the arguments
// are accepted does it build the editor, size it, turn the reels, paint and write the file.
// timeFrames may then animate the same editor, after the picture is written. Errors leave through
// fail with exit status 2.
const char* const usageText =
    R"(usage: ombrelo-snapshot [options] OUTPUT.png

Builds the editor on a fresh processor, paints it offscreen and writes OUTPUT.png.

options:
  --size WxH          editor size (default 1200x800); limited to 900x600..1536x1024 at 3:2
  --preset "NAME"     apply the factory preset with that name first
  --set ID=VALUE      set parameter ID to the plain VALUE (ms, %, dB, 0/1, choice index); repeatable
  --reels RADIANS     turn both reels by this angle before painting (left +, right -)
  --time-frames N     after the snapshot, run N animation frames of 1/30 s as the window's timer
                      does (turn the reels, repaint what changed) and print the paint time per frame
  --no-artwork        paint as if the embedded artwork had failed to load
  --artwork DIR       paint ombrelo_background.png, doodle_cleanup.png and preset_panel.png from DIR
                      instead of the embedded pictures (a missing file stays empty)
  --help              print this text
)";

// Returns the exit status so that callers can report and leave in one statement; stderr keeps the
// message apart from the result lines on stdout.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "ombrelo-snapshot: %s\n", message.toRawUTF8());
    return 2;
}

// Splits at the first "=", so "time=350" gives the ID "time" and the plain value 350. Text without
// "=" leaves the value empty and is refused, as is an unknown ID.
bool setPlain (ombrelo::OmbreloAudioProcessor& processor, const juce::String& assignment)
{
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter == nullptr || value.isEmpty())
        return false;
    // The host-facing setter takes 0..1, so the plain value goes through the parameter's own range
    // first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.getFloatValue()));
    return true;
}

// Paints what each timer tick marks as changed into a back buffer, the way a window does.
void timeFrames (ombrelo::OmbreloAudioProcessorEditor& editor, int frames)
{
    // Kept across all frames: each frame repaints only the changed areas, and the rest must still
    // hold the earlier picture.
    juce::Image backBuffer (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (backBuffer);
        editor.paintEntireComponent (g, false); // the first full paint builds the cached pictures
    }

    double total = 0.0, fastest = 1.0e9;
    juce::int64 pixels = 0;
    for (int i = 0; i < frames; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // The step is fixed at 1/30 s however long painting takes, so the animation advances
        // equally on fast and slow machines.
        const auto changed = editor.advanceAnimation (1.0 / 30.0);
        {
            // The inner scope ends the Graphics context before the clock is read again, so work
            // done on its destruction is timed too.
            juce::Graphics g (backBuffer);
            g.reduceClipRegion (changed);
            editor.paintEntireComponent (g, false);
        }
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        total += elapsed;
        fastest = juce::jmin (fastest, elapsed);
        // Counted after the clock was read, so the sum adds nothing to the frame time.
        for (const auto& r : changed)
            pixels += (juce::int64)r.getWidth() * r.getHeight();
    }
    std::printf ("%d frames at %dx%d: %.3f ms per frame on average, %.3f ms fastest, %lld pixels repainted per frame\n",
                 frames, editor.getWidth(), editor.getHeight(), total / frames, fastest, (long long)(pixels / frames));
}

int run (const juce::StringArray& args)
{
    // Declared ahead of the editor so that it is destroyed after it.
    ombrelo::OmbreloAudioProcessor processor;
    int width = 1200, height = 800;
    bool withArtwork = true;
    juce::File artworkFolder;
    float reelTurn = 0.0f;
    int timedFrames = 0;
    juce::String output;

    // Options act in the order given: a --set that follows --preset changes the preset's values.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // An option that needs a value but comes last matches none of the branches below and ends
        // as an unknown option.
        const bool hasValue = i + 1 < args.size();

        if (arg == "--help")
        {
            std::printf ("%s", usageText);
            return 0;
        }
        if (arg == "--no-artwork")
            withArtwork = false;
        else if (arg == "--artwork" && hasValue)
            artworkFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--size" && hasValue)
        {
            const auto size = args[++i];
            // "1200x800" gives 1200 and 800, and a capital X works too. Without an "x" the height
            // reads as 0 and the size is refused.
            width = size.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            height = size.fromFirstOccurrenceOf ("x", false, true).getIntValue();
            if (width <= 0 || height <= 0)
                return fail ("bad size " + size);
        }
        else if (arg == "--preset" && hasValue)
        {
            const int index = ombrelo::findFactoryPreset (args[++i]);
            if (index < 0)
                return fail ("no factory preset named " + args[i]);
            ombrelo::applyFactoryPreset (processor.parameters, index);
            processor.setSelectedPreset ("factory", ombrelo::factoryPresets[index].name);
        }
        else if (arg == "--set" && hasValue)
        {
            if (!setPlain (processor, args[++i]))
                return fail ("bad --set " + args[i]);
        }
        else if (arg == "--reels" && hasValue)
            reelTurn = args[++i].getFloatValue();
        else if (arg == "--time-frames" && hasValue)
        {
            timedFrames = args[++i].getIntValue();
            // timeFrames divides by this count, so zero must not get through.
            if (timedFrames <= 0)
                return fail ("bad --time-frames " + args[i]);
        }
        else if (arg.startsWith ("--"))
            return fail ("unknown option " + arg + " (see --help)");
        else
            output = arg;
    }

    // The last argument that is not an option names the output.
    if (output.isEmpty())
        return fail ("no output file (see --help)");

    using Editor = ombrelo::OmbreloAudioProcessorEditor;
    std::unique_ptr<Editor> editor;
    // Empty images and no images argument are different cases: the second constructor uses the
    // embedded pictures. --no-artwork wins over --artwork when both are given.
    if (!withArtwork)
        editor = std::make_unique<Editor> (processor, Editor::ArtworkImages{});
    else if (artworkFolder != juce::File())
    {
        Editor::ArtworkImages images;
        images.background = juce::ImageFileFormat::loadFrom (artworkFolder.getChildFile ("ombrelo_background.png"));
        images.doodleCleanup = juce::ImageFileFormat::loadFrom (artworkFolder.getChildFile ("doodle_cleanup.png"));
        images.presetPanel = juce::ImageFileFormat::loadFrom (artworkFolder.getChildFile ("preset_panel.png"));
        editor = std::make_unique<Editor> (processor, images);
    }
    else
        editor = std::make_unique<Editor> (processor);
    // The constraint may change the size asked for, so the line printed at the end reads it back
    // from the editor.
    editor->setBoundsConstrained ({0, 0, width, height});
    editor->setReelAngles (reelTurn, -reelTurn);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);
    // FileOutputStream opens an existing file at its end, so an old picture would otherwise stay
    // in front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
        return fail ("cannot write " + file.getFullPathName());

    std::printf ("%s %dx%d\n", file.getFullPathName().toRawUTF8(), editor->getWidth(), editor->getHeight());
    if (timedFrames > 0)
        timeFrames (*editor, timedFrames);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive the processor and the editor; both are locals of run and are gone before this
    // is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray args;
    // Decoded as UTF-8 so that preset names and paths with non-ASCII characters survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));
    return run (args);
}
