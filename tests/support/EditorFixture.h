#pragma once

#include "PresetFolderFixture.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (one queued message, or false when none is left).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Reaches the editor's preset bar and interaction state.
struct EditorInteractionTestAccess
{
    using Editor = ombrelo::OmbreloAudioProcessorEditor;

    static juce::ComboBox& presetBox (Editor& e) { return e.presetBar.presetBox; }
    static juce::TextButton& deleteButton (Editor& e) { return e.presetBar.deletePresetButton; }
    static juce::TextButton& saveButton (Editor& e) { return e.presetBar.savePresetButton; }
    static juce::TextButton& previousButton (Editor& e) { return e.presetBar.previousPresetButton; }
    static juce::TextButton& nextButton (Editor& e) { return e.presetBar.nextPresetButton; }
    static juce::ToggleButton& syncToggle (Editor& e) { return e.syncToggle; }
    static juce::ToggleButton& freezeToggle (Editor& e) { return e.freezeToggle; }
    static juce::Array<int> presetItemIds (Editor& e) { return e.presetBar.presets.entryIds(); }
    static const juce::Array<juce::File>& userPresetFiles (Editor& e) { return e.presetBar.presets.userPresetFiles(); }

    static float leftReelAngle (Editor& e) { return e.reels.leftAngle(); }
    static float rightReelAngle (Editor& e) { return e.reels.rightAngle(); }
    static void setLastFrameMs (Editor& e, double ms) { e.reels.setLastFrameMs (ms); }
    static void setLastVBlankMs (Editor& e, double ms) { e.reels.setLastRefreshMs (ms); }
    static void tick (Editor& e) { e.reels.timerFired (juce::Time::getMillisecondCounterHiRes()); }
    static void vBlank (Editor& e) { e.reels.refreshArrived (juce::Time::getMillisecondCounterHiRes()); }
    static int timerInterval (Editor& e) { return e.reels.timerIntervalMs(); }
    // The editor as if its window were on screen (these editors have none).
    static void seen (Editor& e)
    {
        e.reels.setVisibilityProbe ([] { return ombrelo::WindowState{true, true, false, true, false}; });
    }
};

namespace ombrelo::test
{
// Delivers what the message thread has queued (asynchronous box changes, button clicks).
inline void deliverPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// A processor and an editor on the message thread, with the user presets in a scratch folder.
class EditorFixture : public PresetFolderFixture
{
protected:
    using Editor = ombrelo::OmbreloAudioProcessorEditor;
    using Access = EditorInteractionTestAccess;

    // Without artwork: painting is not what these tests look at, and decoding it is slow.
    std::unique_ptr<Editor> openEditor (int width = 1536, int height = 1024)
    {
        auto editor = std::make_unique<Editor> (processor, Editor::ArtworkImages{}, presetFolder);
        editor->setSize (width, height);
        Access::seen (*editor);
        return editor;
    }
};
} // namespace ombrelo::test
