#pragma once

#include "editor/ArtworkLayout.h"
#include "editor/ProcessorPresets.h"
#include "presets/PresetController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// test access, defined by the tests
struct EditorTestAccess;
struct EditorInteractionTestAccess;

namespace ombrelo
{
class OmbreloAudioProcessor;

// The preset box and its four buttons, and what choosing, stepping, saving and deleting do.
// The controls are children of the editor itself (the bar is no component of its own), so they
// keep their place in the editor's stacking order.
class PresetBar
{
public:
    // Text only, the shapes behind it come from the backdrop artwork. Owns the typewriter face
    // that the painted labels use too.
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();
        // Builds the face from other font bytes (tests use this to exercise the fallback).
        LookAndFeel (const void* fontData, size_t fontDataSize);
        ~LookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
        juce::Font getPopupMenuFont() override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;

        // The label font at the given height; the default sans-serif face when the typeface is missing.
        juce::Font paperFont (float height) const;

        bool hasTypeface() const noexcept { return typeface != nullptr; }

    private:
        juce::Typeface::Ptr typeface;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    // Shows the delete question and later calls back with 1 for "Delete", 0 otherwise. The
    // default is the framework's asynchronous alert window attached to the editor.
    using ConfirmationBox = std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)>;

    // Lists the presets of `presetFolder` and shows the processor's remembered one. `editor` is
    // the window the controls go into and the delete question is attached to.
    PresetBar (juce::Component& editor, OmbreloAudioProcessor&, juce::File presetFolder);
    ~PresetBar();

    // Adds the box and the buttons to the editor, in this order, above what it holds already.
    void addControls();
    void layOut (const ArtworkLayout&);

    const LookAndFeel& lookAndFeel() const noexcept { return presetLookAndFeel; }

    // Lists the presets again and chooses `nameToSelect` (a user preset), or the processor's
    // remembered preset when it is empty.
    void refreshPresetList (const juce::String& nameToSelect);
    void onPresetSelected();
    void saveUserPreset();
    void deleteSelectedPreset();
    void stepPreset (int direction);
    void setConfirmationBox (ConfirmationBox box) { confirmationBox = std::move (box); }

private:
    // Rebuilds the box from the controller's list and choice.
    void showPresetList();

    juce::Component& editor;
    LookAndFeel presetLookAndFeel;

    juce::ComboBox presetBox;
    juce::TextButton previousPresetButton{"<"}, nextPresetButton{">"}, savePresetButton{"SAVE"},
        deletePresetButton{"DELETE"};

    ProcessorPresets presetTarget;
    PresetController presets;
    ConfirmationBox confirmationBox;

    bool refreshingPresetList = false;

    friend struct ::EditorTestAccess;
    friend struct ::EditorInteractionTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace ombrelo
