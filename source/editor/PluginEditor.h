#pragma once

#include "editor/ArtworkLayout.h"
#include "editor/ArtworkTables.h"
#include "editor/CachedPicture.h"
#include "editor/HoverTooltips.h"
#include "editor/ProcessorPresets.h"
#include "editor/ReelAnimation.h"
#include "editor/ReelRotator.h"
#include "presets/PresetController.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>
#include <memory>

// test access, defined by the tests
struct EditorTestAccess;
struct EditorInteractionTestAccess;

namespace ombrelo
{
// The plug-in window: a paper collage drawn from the embedded artwork, with the controls laid over
// the printed knobs and switches. Every position is in pixels of the 1536 x 1024 background and is
// scaled to the window's current size.
class OmbreloAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    // Knobs, vertical sliders and the two (invisible) toggles.
    class PaperKnobLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PaperKnobLookAndFeel() = default;
        ~PaperKnobLookAndFeel() override;

        void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool, bool) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaperKnobLookAndFeel)
    };

    // The preset bar: text only, the shapes behind it come from the backdrop artwork. Owns the
    // typewriter face that the painted labels use too.
    class PresetLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PresetLookAndFeel();
        // Builds the face from other font bytes (tests use this to exercise the fallback).
        PresetLookAndFeel (const void* fontData, size_t fontDataSize);
        ~PresetLookAndFeel() override;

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

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLookAndFeel)
    };

    // The decoded pictures the editor paints. Any of them may be empty.
    struct ArtworkImages
    {
        juce::Image background, doodleCleanup, presetPanel;

        // Decoded from the embedded resources through the shared image cache.
        static ArtworkImages embedded();
    };

    // What the lamp column shows: plain parameter values and the clock that drives the pulse.
    struct LampState
    {
        float sync = 0.0f, dotted = 0.0f, division = 0.0f;
        double timeSeconds = 0.0;
    };

    explicit OmbreloAudioProcessorEditor (OmbreloAudioProcessor&);
    // Same editor painted from other artwork (the snapshot tool and the tests use it), keeping the
    // user presets in `presetFolder`.
    OmbreloAudioProcessorEditor (OmbreloAudioProcessor&, ArtworkImages artwork,
                                 juce::File presetFolder = getPresetDirectory());
    ~OmbreloAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // Artwork positions at the current size.
    ombrelo::ArtworkLayout layout() const noexcept { return {getWidth(), getHeight()}; }

    // An artwork rectangle scaled to the current size, each edge value rounded to nearest, ties to even.
    juce::Rectangle<int> artworkToEditor (float x, float y, float w, float h) const;

    void drawRotatedPatch (juce::Graphics&, const juce::Image& patch, juce::Rectangle<float> destination,
                           float angle) const;
    void drawHorizontalToggle (juce::Graphics&, juce::Rectangle<float> area, bool on) const;
    void drawSyncLights (juce::Graphics&);
    void drawSyncLights (juce::Graphics&, const LampState&) const;
    LampState currentLampState() const;

    // Turns the reels by `seconds` of elapsed time and returns the areas whose picture has changed
    // since the last call: the turning reels, and the switches and lamps whose state moved (a
    // pulsing lamp every time). The timer repaints exactly these.
    juce::RectangleList<int> advanceAnimation (double seconds);

    // Selects a tempo division from the lamp column; a click on the lit lamp while synced flips
    // dotted time, everything else clears it. Sync is switched on either way.
    void setDivision (int index, bool fromClick);

    // The user preset folder: "Brisko Plugins/Ombrelo 2/Presets" in the per-user application data.
    static juce::File getPresetDirectory();

    // Lists the presets again and chooses `nameToSelect` (a user preset), or the processor's
    // remembered preset when it is empty.
    void refreshPresetList (const juce::String& nameToSelect);
    void onPresetSelected();
    void saveUserPreset();
    void deleteSelectedPreset();

    // Shows the delete question and later calls back with 1 for "Delete", 0 otherwise. The
    // default is the framework's asynchronous alert window attached to the editor.
    using ConfirmationBox = std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)>;
    void setConfirmationBox (ConfirmationBox box) { confirmationBox = std::move (box); }

    // Turns the reels to a given pose (the animation advances them from there).
    void setReelAngles (float left, float right) noexcept { reels.setAngles (left, right); }

    static const juce::String& failureMessage();
    static const juce::String& versionText();

private:
    // One frame of the animation: steps it by `seconds` and repaints what changed.
    void showFrame (double seconds);

    void setupKnob (int index, const juce::String& parameterID, const juce::String& tooltip);
    void stepPreset (int direction);
    // Rebuilds the preset box from the controller's list and choice.
    void showPresetList();
    void repaintArtworkRect (float x, float y, float w, float h);
    void writeGesture (const char* parameterID, float normalisedValue);
    void drawFailureScreen (juce::Graphics&) const;

    // Everything that only changes with the size, drawn once into `staticLayers`.
    void paintStaticLayers (juce::Graphics&);
    void drawLampHoles (juce::Graphics&) const;
    void drawLitLamps (juce::Graphics&, const LampState&) const;
    void drawFreezeLampLight (juce::Graphics&) const;
    juce::Rectangle<float> reelDestination (size_t reel) const;
    // The smallest editor rectangle holding an artwork rectangle, one pixel more for antialiasing.
    juce::Rectangle<int> artworkAreaOutward (const ombrelo::ArtworkRectF&) const;

    // What the switches and lamps showed at the last timer tick.
    struct ShownIndicators
    {
        bool freeze = false, syncSwitch = false, syncLamp = false;
        int litDivision = -1;
        float divisionIntensity = 0.0f;
    };
    ShownIndicators indicatorsNow (double timeSeconds) const;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    OmbreloAudioProcessor& audioProcessor;

    PaperKnobLookAndFeel paperKnobLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;

    juce::Image backgroundImage;
    juce::Image doodleCleanupImage;
    juce::Image presetPanelImage;
    juce::Image leftReelPatch, rightReelPatch;
    juce::Image lampOffPatch;

    std::array<juce::Slider, 6> knobs;
    juce::Slider oldKnob;
    juce::Slider outputKnob;
    std::array<juce::Slider, 3> octaveSliders;

    juce::OwnedArray<SliderAttachment> knobAttachments;
    std::unique_ptr<SliderAttachment> oldAttachment, outputAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 3> octaveAttachments;

    juce::ToggleButton freezeToggle, syncToggle;
    std::unique_ptr<ButtonAttachment> freezeAttachment, syncAttachment;

    juce::ComboBox presetBox;
    juce::TextButton previousPresetButton{"<"}, nextPresetButton{">"}, savePresetButton{"SAVE"},
        deletePresetButton{"DELETE"};

    ombrelo::ProcessorPresets presetTarget;
    ombrelo::PresetController presets;
    ConfirmationBox confirmationBox;

    bool refreshingPresetList = false;

    HoverTooltips tooltips{*this, 500};

    ombrelo::ReelAnimation reels{*this, [this] (double seconds) { showFrame (seconds); }};

    // Read on every frame, so looked up once.
    std::atomic<float>*syncValue = nullptr, *dottedValue = nullptr, *divisionValue = nullptr;

    ombrelo::CachedPicture staticLayers;
    std::array<ombrelo::ReelRotator, 2> reelRotators;
    std::array<float, 2> shownReelAngles{};
    float cachedScale = 1.0f; // screen pixels per editor pixel of the cached pictures
    ShownIndicators shownIndicators;

    friend struct ::EditorTestAccess;
    friend struct ::EditorInteractionTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbreloAudioProcessorEditor)
};
} // namespace ombrelo
