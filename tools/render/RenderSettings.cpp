/*
 * Carries the parsed options into a processor, writes the processor's state to a file, and words
 * the options as text lines. applySettings() layers its sources so that later ones act on top of
 * earlier ones; timed writes are not applied here, only described. Problems come back as text that
 * quotes the name as the user gave it, and an empty string means success.
 */
#include "RenderSettings.h"

#include "PendingFile.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/SavedState.h"

namespace ombrelo::render
{
namespace
{
    // getChildFile() takes an absolute path as it is, so both relative and absolute names work.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
} // namespace

juce::String applySettings (ombrelo::OmbreloAudioProcessor& processor, const Options& o)
{
    // The first failure returns at once and undoes nothing: what earlier steps changed stays in
    // the processor, so a caller should not go on using it as configured.
    if (o.loadState.isNotEmpty())
        if (const auto problem = ombrelo::loadStateFile (processor, resolve (o.loadState)); problem.isNotEmpty())
            return "\"" + o.loadState + "\" is not a usable state (" + problem + ")";

    if (o.presetName.isNotEmpty())
        ombrelo::applyFactoryPreset (processor.parameters, ombrelo::findFactoryPreset (o.presetName));

    if (o.presetFile.isNotEmpty())
        if (const auto problem = ombrelo::loadPresetFile (processor, resolve (o.presetFile)); problem.isNotEmpty())
            return "\"" + o.presetFile + "\" is not a usable preset (" + problem + ")";

    // Runs last and in list order, so these writes land on top of the state and presets, and a
    // repeated id ends with its last value.
    for (const auto& w : o.sets)
        processor.setParameterPlain (w.id, w.value);

    return {};
}

juce::String saveStateIfAsked (ombrelo::OmbreloAudioProcessor& processor, const Options& o)
{
    if (o.saveState.isEmpty())
        return {};
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto reason = replaceFileAtomically (resolve (o.saveState), state.getData(), state.getSize());
    if (reason.isNotEmpty())
        return "cannot write state file \"" + o.saveState + "\": " + reason;
    return {};
}

// Reads only the options, so the lines tell what was asked for, not what values the processor
// holds.
juce::StringArray describeSettings (const Options& o)
{
    juce::StringArray lines;
    if (o.loadState.isNotEmpty())
        lines.add ("state " + o.loadState);
    if (o.presetName.isNotEmpty())
        lines.add ("preset \"" + o.presetName + "\"");
    if (o.presetFile.isNotEmpty())
        lines.add ("preset file " + o.presetFile);
    for (const auto& w : o.sets)
        lines.add ("set " + w.id + "=" + juce::String (w.value));
    for (const auto& t : o.timedSets)
        lines.add ("at " + juce::String (t.seconds) + " s " + t.write.id + "=" + juce::String (t.write.value));
    // Without a play head the tempo, loop, locate, stop and start options are left out, even if
    // they were given.
    if (o.noPlayHead)
        lines.add ("no play head");
    else
    {
        juce::String transport = "tempo " + juce::String (o.tempo) + " BPM";
        // A full stop takes precedence over a timed one; a negative stoppedUntil means there is
        // none.
        if (o.stopped)
            transport << ", stopped";
        else if (o.stoppedUntil >= 0.0)
            transport << ", stopped until " << juce::String (o.stoppedUntil) << " s";
        lines.add (transport);
        for (const auto& m : o.tempoMarks)
            lines.add ("tempo " + juce::String (m.bpm) + " BPM from " + juce::String (m.seconds) + " s");
        if (o.loop.has_value())
            lines.add ("loop " + juce::String (o.loop->start) + " s to " + juce::String (o.loop->end) + " s");
        for (const auto& l : o.locates)
            lines.add ("at " + juce::String (l.seconds) + " s locate to " + juce::String (l.target) + " s");
        for (const auto t : o.stopTimes)
            lines.add ("stop at " + juce::String (t) + " s");
        for (const auto t : o.startTimes)
            lines.add ("start at " + juce::String (t) + " s");
    }
    lines.add ("block " + juce::String (o.block) + ", tail " + juce::String (o.tail) + " s");
    return lines;
}
} // namespace ombrelo::render
