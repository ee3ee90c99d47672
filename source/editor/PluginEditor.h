#pragma once

#include "editor/ArtworkLayout.h"
#include "editor/ArtworkTables.h"
#include "editor/CachedPicture.h"
#include "editor/DivisionLampColumn.h"
#include "editor/HoverTooltips.h"
#include "editor/PresetBar.h"
#include "editor/ReelAnimation.h"
#include "editor/ReelRotator.h"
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

    // The preset bar's text and the typewriter face of the painted labels.
    using PresetLookAndFeel = PresetBar::LookAndFeel;

    // The decoded pictures the editor paints. Any of them may be empty.
    struct ArtworkImages
    {
        juce::Image background, doodleCleanup, presetPanel;

        // Decoded from the embedded resources through the shared image cache.
        static ArtworkImages embedded();
    };

    // What the lamp column shows: plain parameter values and the clock that drives the pulse.
    using LampState = DivisionLampColumn::State;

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

    // What the preset bar's controls do (see PresetBar).
    void refreshPresetList (const juce::String& nameToSelect) { presetBar.refreshPresetList (nameToSelect); }
    void onPresetSelected() { presetBar.onPresetSelected(); }
    void saveUserPreset() { presetBar.saveUserPreset(); }
    void deleteSelectedPreset() { presetBar.deleteSelectedPreset(); }

    using ConfirmationBox = PresetBar::ConfirmationBox;
    void setConfirmationBox (ConfirmationBox box) { presetBar.setConfirmationBox (std::move (box)); }

    // Turns the reels to a given pose (the animation advances them from there).
    void setReelAngles (float left, float right) noexcept { reels.setAngles (left, right); }

    static const juce::String& failureMessage();
    static const juce::String& versionText();

private:
    // One frame of the animation: steps it by `seconds` and repaints what changed.
    void showFrame (double seconds);

    // The controls in the order they are stacked, each attached to its parameter.
    void setupKnobs();
    void setupSmallKnobs();
    void setupOctaveSliders();
    void setupSwitches();
    void setupKnob (juce::Slider&, Param, juce::uint32 faceColour, int dragSensitivity);

    void repaintArtworkRect (float x, float y, float w, float h);
    void drawFailureScreen (juce::Graphics&) const;

    // Everything that only changes with the size, drawn once into `staticLayers`.
    void paintStaticLayers (juce::Graphics&);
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

    juce::Image backgroundImage;
    juce::Image doodleCleanupImage;
    juce::Image presetPanelImage;
    juce::Image leftReelPatch, rightReelPatch;

    std::array<juce::Slider, 6> knobs;
    juce::Slider oldKnob;
    juce::Slider outputKnob;
    std::array<juce::Slider, 3> octaveSliders;

    juce::OwnedArray<SliderAttachment> knobAttachments;
    std::unique_ptr<SliderAttachment> oldAttachment, outputAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 3> octaveAttachments;

    juce::ToggleButton freezeToggle, syncToggle;
    std::unique_ptr<ButtonAttachment> freezeAttachment, syncAttachment;

    // The preset box and its buttons, with what they do; their components are children of this window.
    PresetBar presetBar;

    HoverTooltips tooltips{*this, 500};

    ombrelo::ReelAnimation reels{*this, [this] (double seconds) { showFrame (seconds); }};

    // The sync and division lamps: their state, their drawing and the division gestures.
    DivisionLampColumn lampColumn;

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
