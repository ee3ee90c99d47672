#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/ArtworkTables.h"
#include "editor/DivisionLamps.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace ombrelo
{
namespace
{
    constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f; // lower left, 7:30
    constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;   // lower right, 4:30

    constexpr int minWidth = 900, minHeight = 600;
    constexpr int maxWidth = 1536, maxHeight = 1024;
    constexpr int initialWidth = 1200, initialHeight = 800;

    // Every user-visible text here is UTF-8 (bullets, dashes, plus-minus, minus sign).
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    struct KnobRow
    {
        const char* parameterID;
        const char* tooltip;
    };

    constexpr std::array<KnobRow, 6> knobRows{{
        {ids::time, "TIME • 50–4000 ms"},
        {ids::feedback, "FEEDBACK • 0–100%"},
        {ids::fade, "FADE - wet repeat attack, 2 to 250 ms"},
        {ids::age, "AGE • 0–100%"},
        {ids::spread, "SPREAD • 0–100%"},
        {ids::mix, "MIX • Dry/Wet"},
    }};

    struct OctaveRow
    {
        const char* parameterID;
        const char* tooltip;
        juce::uint32 thumbColour;
    };

    constexpr std::array<OctaveRow, 3> octaveRows{{
        {ids::octaveLow, "LOW • octave-down level (85 Hz high-pass)", 0xff715377},
        {ids::octaveNormal, "NORMAL • unshifted reverse-delay level", 0xffc69650},
        {ids::octaveHigh, "HIGH • octave-up level (4.8 kHz low-pass)", 0xff318c87},
    }};

    float plainValue (const juce::AudioProcessorValueTreeState& state, const char* parameterID)
    {
        if (auto* value = state.getRawParameterValue (parameterID))
            return value->load();
        return 0.0f;
    }

    void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
    {
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    }

    void drawCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
    {
        g.drawEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, thickness);
    }

    juce::uint8 alphaByte (float value)
    {
        return (juce::uint8)juce::jmin (255, juce::roundToInt (value));
    }

    juce::Colour withAlphaByte (juce::uint32 rgb, juce::uint8 alpha)
    {
        return juce::Colour (((juce::uint32)alpha << 24) | (rgb & 0x00ffffffu));
    }

    using LampState = OmbreloAudioProcessorEditor::LampState;

    // The lamp rule, read off what the column shows.
    int litDivisionIndex (const LampState& lamps)
    {
        return DivisionLamps::litIndex (lamps.division);
    }

    float divisionLampIntensity (const LampState& lamps)
    {
        return DivisionLamps::intensity (lamps.dotted, lamps.timeSeconds);
    }
} // namespace

//==============================================================================
OmbreloAudioProcessorEditor::ArtworkImages OmbreloAudioProcessorEditor::ArtworkImages::embedded()
{
    ArtworkImages images;
    images.background =
        juce::ImageCache::getFromMemory (BinaryData::ombrelo_background_png, BinaryData::ombrelo_background_pngSize);
    images.doodleCleanup =
        juce::ImageCache::getFromMemory (BinaryData::doodle_cleanup_png, BinaryData::doodle_cleanup_pngSize);
    images.presetPanel =
        juce::ImageCache::getFromMemory (BinaryData::preset_panel_png, BinaryData::preset_panel_pngSize);
    return images;
}

const juce::String& OmbreloAudioProcessorEditor::versionText()
{
    // Shown as major.minor with two minor digits, e.g. "1.00".
    static const juce::String text = []
    {
        const auto parts = juce::StringArray::fromTokens (OMBRELO_VERSION_STRING, ".", {});
        const int major = parts.size() > 0 ? parts[0].getIntValue() : 0;
        const int minor = parts.size() > 1 ? parts[1].getIntValue() : 0;
        return juce::String (major) + "." + juce::String (minor).paddedLeft ('0', 2);
    }();
    return text;
}

const juce::String& OmbreloAudioProcessorEditor::failureMessage()
{
    static const juce::String text = "Ombrelo v" + versionText() + " - ARTWORK RESOURCE FAILED TO LOAD";
    return text;
}

//==============================================================================
OmbreloAudioProcessorEditor::OmbreloAudioProcessorEditor (OmbreloAudioProcessor& p)
    : OmbreloAudioProcessorEditor (p, ArtworkImages::embedded())
{
}

OmbreloAudioProcessorEditor::OmbreloAudioProcessorEditor (OmbreloAudioProcessor& p, ArtworkImages artwork,
                                                          juce::File presetFolder)
    : juce::AudioProcessorEditor (p), audioProcessor (p), presetTarget (p),
      presets (presetTarget, std::move (presetFolder))
{
    syncValue = p.parameters.getRawParameterValue (ids::sync);
    dottedValue = p.parameters.getRawParameterValue (ids::dotted);
    divisionValue = p.parameters.getRawParameterValue (ids::division);

    // Artwork; the moving parts are cut out of the background once, so animation frames only
    // transform these small images.
    backgroundImage = artwork.background;
    doodleCleanupImage = artwork.doodleCleanup;
    presetPanelImage = artwork.presetPanel;

    if (backgroundImage.isValid())
    {
        const auto cut = [this] (const ArtworkRect& r) {
            return backgroundImage.getClippedImage ({r.x, r.y, r.width, r.height});
        };
        leftReelPatch = cut (reelSourceRects[0]);
        rightReelPatch = cut (reelSourceRects[1]);
        lampOffPatch = cut (divisionLampOffSourceRect);
    }

    for (int i = 0; i < (int)knobRows.size(); ++i)
        setupKnob (i, knobRows[(size_t)i].parameterID, utf8 (knobRows[(size_t)i].tooltip));

    auto& state = audioProcessor.parameters;

    oldKnob.setLookAndFeel (&paperKnobLookAndFeel);
    oldKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    oldKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    oldKnob.setMouseDragSensitivity (180);
    oldKnob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    oldKnob.setTooltip (utf8 ("OLD • random ±31-cent wow/flutter and short tape dropouts up to −6 dB"));
    oldKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (oldAndOutputFaceColour));
    addAndMakeVisible (oldKnob);
    oldAttachment = std::make_unique<SliderAttachment> (state, ids::ageMotion, oldKnob);

    outputKnob.setLookAndFeel (&paperKnobLookAndFeel);
    outputKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    outputKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    outputKnob.setMouseDragSensitivity (200);
    outputKnob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    outputKnob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    outputKnob.setTextValueSuffix (" dB");
    outputKnob.setPopupDisplayEnabled (true, true, this, 2000);
    outputKnob.setTooltip ("OUTPUT - total output gain; double-click for 0 dB");
    outputKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (oldAndOutputFaceColour));
    addAndMakeVisible (outputKnob);
    // Created last, so its double-click value (the parameter default, 0 dB) is the one in force.
    outputAttachment = std::make_unique<SliderAttachment> (state, ids::output, outputKnob);

    for (size_t i = 0; i < octaveSliders.size(); ++i)
    {
        auto& slider = octaveSliders[i];
        slider.setLookAndFeel (&paperKnobLookAndFeel);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setMouseDragSensitivity (150);
        slider.setTooltip (utf8 (octaveRows[i].tooltip));
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (octaveRows[i].thumbColour));
        addAndMakeVisible (slider);
        octaveAttachments[i] = std::make_unique<SliderAttachment> (state, octaveRows[i].parameterID, slider);
    }

    for (auto* toggle : {&freezeToggle, &syncToggle})
    {
        toggle->setLookAndFeel (&paperKnobLookAndFeel); // draws nothing: paint() draws the switches
        toggle->setClickingTogglesState (true);
        addAndMakeVisible (*toggle);
    }
    freezeToggle.setTooltip ("FREEZE");
    syncToggle.setTooltip (utf8 ("SYNC on/off • click an active division again for dotted time"));
    freezeToggle.onClick = [this] {
        repaintArtworkRect (freezeRepaintRect.x, freezeRepaintRect.y, freezeRepaintRect.width,
                            freezeRepaintRect.height);
    };
    syncToggle.onClick = [this]
    { repaintArtworkRect (syncRepaintRect.x, syncRepaintRect.y, syncRepaintRect.width, syncRepaintRect.height); };
    freezeAttachment = std::make_unique<ButtonAttachment> (state, ids::freeze, freezeToggle);
    syncAttachment = std::make_unique<ButtonAttachment> (state, ids::sync, syncToggle);

    presetBox.setLookAndFeel (&presetLookAndFeel);
    presetBox.setEditableText (true); // edits on single and double click; leaving keeps the text
    presetBox.setTextWhenNothingSelected ("TYPE NAME OR CHOOSE PRESET");
    presetBox.setTooltip ("Choose a factory or user preset, or type a name and press SAVE"); // box and its label
    presetBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffd3b67e));
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xff241a15));
    presetBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff3a291d));
    presetBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff6f1f25));
    presetBox.onChange = [this] { onPresetSelected(); };
    addAndMakeVisible (presetBox);

    for (auto* button : {&previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton})
    {
        button->setLookAndFeel (&presetLookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff6f1f25));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff8b2d35));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffd792));
        addAndMakeVisible (*button);
    }
    savePresetButton.setTooltip ("Save every current Ombrelo parameter");
    deletePresetButton.setTooltip ("Delete the selected user preset");
    previousPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    savePresetButton.onClick = [this] { saveUserPreset(); };
    deletePresetButton.onClick = [this] { deleteSelectedPreset(); };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (+1); };

    confirmationBox = [] (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer)
    { juce::AlertWindow::showAsync (options, std::move (onAnswer)); };

    deletePresetButton.setEnabled (false);
    refreshPresetList ({});

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio ((double)maxWidth / (double)maxHeight);

    // paint() covers every pixel, so nothing behind the editor needs drawing first
    setOpaque (true);
    setSize (initialWidth, initialHeight);

    shownIndicators = indicatorsNow (juce::Time::getMillisecondCounterHiRes() * 0.001);
    shownReelAngles = {reels.leftAngle(), reels.rightAngle()};
    reels.start();
}

OmbreloAudioProcessorEditor::~OmbreloAudioProcessorEditor()
{
    reels.stop();

    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    oldKnob.setLookAndFeel (nullptr);
    outputKnob.setLookAndFeel (nullptr);
    for (auto& slider : octaveSliders)
        slider.setLookAndFeel (nullptr);

    freezeToggle.setLookAndFeel (nullptr);
    syncToggle.setLookAndFeel (nullptr);
    presetBox.setLookAndFeel (nullptr);
    previousPresetButton.setLookAndFeel (nullptr);
    nextPresetButton.setLookAndFeel (nullptr);
    savePresetButton.setLookAndFeel (nullptr);
    deletePresetButton.setLookAndFeel (nullptr);
}

void OmbreloAudioProcessorEditor::setupKnob (int index, const juce::String& parameterID, const juce::String& tooltip)
{
    auto& knob = knobs[(size_t)index];
    knob.setLookAndFeel (&paperKnobLookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setMouseDragSensitivity (220);
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    knob.setTooltip (tooltip);
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (knobFaceColours[(size_t)index]));
    addAndMakeVisible (knob);
    knobAttachments.add (new SliderAttachment (audioProcessor.parameters, parameterID, knob));
}

//==============================================================================
juce::Rectangle<int> OmbreloAudioProcessorEditor::artworkToEditor (float x, float y, float w, float h) const
{
    return layout().place (x, y, w, h);
}

void OmbreloAudioProcessorEditor::resized()
{
    const auto layout = this->layout();
    const auto place = [&layout] (juce::Component& c, const ArtworkRectF& r) { c.setBounds (layout.place (r)); };

    for (size_t i = 0; i < knobs.size(); ++i)
        place (knobs[i], knobHitRects[i]);
    place (outputKnob, outputKnobRect);
    place (oldKnob, oldKnobRect);
    for (size_t i = 0; i < octaveSliders.size(); ++i)
        place (octaveSliders[i], octaveSliderRects[i]);
    place (freezeToggle, freezeToggleRect);
    place (syncToggle, syncToggleRect);
    place (previousPresetButton, previousPresetRect);
    place (presetBox, presetBoxRect);
    place (nextPresetButton, nextPresetRect);
    place (savePresetButton, savePresetRect);
    place (deletePresetButton, deletePresetRect);

    // The pictures cached at the old size are redrawn at the next paint.
    staticLayers.reset();
    for (auto& rotator : reelRotators)
        rotator.reset();
}

juce::Rectangle<int> OmbreloAudioProcessorEditor::artworkAreaOutward (const ArtworkRectF& r) const
{
    return layout().areaOutward (r);
}

juce::Rectangle<float> OmbreloAudioProcessorEditor::reelDestination (size_t reel) const
{
    return layout().scaled (reelSourceRects[reel]);
}

void OmbreloAudioProcessorEditor::repaintArtworkRect (float x, float y, float w, float h)
{
    const auto area = artworkToEditor (x, y, w, h).getIntersection (getLocalBounds());
    if (!area.isEmpty())
        repaint (area);
}

//==============================================================================
void OmbreloAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (const int lamp = DivisionLamps::lampAt (layout().toArtwork (e.position)); lamp >= 0)
        setDivision (lamp, true);
}

void OmbreloAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!DivisionLamps::takesWheel (layout().toArtwork (e.position)))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    setDivision (DivisionLamps::afterWheel (plainValue (audioProcessor.parameters, ids::division), wheel.deltaY),
                 false);
}

void OmbreloAudioProcessorEditor::writeGesture (const char* parameterID, float normalisedValue)
{
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

void OmbreloAudioProcessorEditor::setDivision (int index, bool fromClick)
{
    const auto& state = audioProcessor.parameters;
    const auto writes = DivisionLamps::choose (index, fromClick, plainValue (state, ids::division),
                                               plainValue (state, ids::sync), plainValue (state, ids::dotted));

    writeGesture (ids::division, writes.division);
    writeGesture (ids::dotted, writes.dotted);
    writeGesture (ids::sync, writes.sync);

    repaintArtworkRect (lampBandRect.x, lampBandRect.y, lampBandRect.width, lampBandRect.height);
    repaintArtworkRect (divisionRepaintRect.x, divisionRepaintRect.y, divisionRepaintRect.width,
                        divisionRepaintRect.height);
}

void OmbreloAudioProcessorEditor::showFrame (double seconds)
{
    for (const auto& area : advanceAnimation (seconds))
        repaint (area);
}

OmbreloAudioProcessorEditor::ShownIndicators OmbreloAudioProcessorEditor::indicatorsNow (double timeSeconds) const
{
    auto lamps = currentLampState();
    lamps.timeSeconds = timeSeconds;

    ShownIndicators shown;
    shown.freeze = freezeToggle.getToggleState();
    shown.syncSwitch = syncToggle.getToggleState();
    shown.syncLamp = lamps.sync >= 0.5f;
    if (shown.syncLamp)
    {
        shown.litDivision = litDivisionIndex (lamps);
        shown.divisionIntensity = divisionLampIntensity (lamps);
    }
    return shown;
}

juce::RectangleList<int> OmbreloAudioProcessorEditor::advanceAnimation (double seconds)
{
    reels.turn (seconds);

    juce::RectangleList<int> changed;
    const std::array<float, 2> angles{reels.leftAngle(), reels.rightAngle()};
    for (size_t i = 0; i < angles.size(); ++i)
    {
        if (angles[i] != shownReelAngles[i])
            changed.addWithoutMerging (ReelRotator::areaFor (reelDestination (i)).getIntersection (getLocalBounds()));
        shownReelAngles[i] = angles[i];
    }

    // Switches and lamps are repainted only where what they show has changed.
    const auto now = indicatorsNow (juce::Time::getMillisecondCounterHiRes() * 0.001);
    const auto& before = shownIndicators;
    if (now.freeze != before.freeze)
        changed.addWithoutMerging (artworkAreaOutward (freezeIndicatorRect));
    if (now.syncSwitch != before.syncSwitch || now.syncLamp != before.syncLamp)
        changed.addWithoutMerging (artworkAreaOutward (syncIndicatorRect));

    const auto lampArea = [this] (int index)
    {
        const auto& p = divisionLightPoints[(size_t)index];
        return artworkAreaOutward (
            {p.x - divisionLampReach, p.y - divisionLampReach, 2.0f * divisionLampReach, 2.0f * divisionLampReach});
    };
    if (now.litDivision != before.litDivision)
    {
        if (before.litDivision >= 0)
            changed.addWithoutMerging (lampArea (before.litDivision));
        if (now.litDivision >= 0)
            changed.addWithoutMerging (lampArea (now.litDivision));
    }
    else if (now.litDivision >= 0 && now.divisionIntensity != before.divisionIntensity)
    {
        changed.addWithoutMerging (lampArea (now.litDivision));
    }
    shownIndicators = now;

    changed.clipTo (getLocalBounds());
    return changed;
}

//==============================================================================
void OmbreloAudioProcessorEditor::paint (juce::Graphics& g)
{
    reels.notePainted();
    if (!backgroundImage.isValid())
    {
        g.fillAll (juce::Colour (0xff000000));
        drawFailureScreen (g);
        return;
    }

    // The cached pictures are kept in the screen's own pixels (twice the size on a 2x display),
    // so copying them loses no detail.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale != cachedScale)
    {
        staticLayers.reset();
        for (auto& rotator : reelRotators)
            rotator.reset();
        cachedScale = scale;
    }
    const auto toScreen = [scale] (juce::Rectangle<int> r)
    { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
    // The editor pixels wholly inside an area given in screen pixels.
    const auto insideOf = [scale] (juce::Rectangle<int> r)
    {
        const auto f = r.toFloat() / scale;
        return juce::Rectangle<int>::leftTopRightBottom ((int)std::ceil (f.getX()), (int)std::ceil (f.getY()),
                                                         (int)std::floor (f.getRight()),
                                                         (int)std::floor (f.getBottom()));
    };
    const auto drawCached = [&g, scale] (const juce::Image& image, juce::Rectangle<int> screenArea)
    {
        if (scale == 1.0f)
            g.drawImageAt (image, screenArea.getX(), screenArea.getY());
        else
            g.drawImage (image, screenArea.toFloat() / scale);
    };

    // Layer order as drawn from scratch: nothing of the static picture lies over the reels,
    // switches or lit lamps, so those go on top of it unchanged.
    const auto screenBounds = toScreen (getLocalBounds());
    const auto& picture = staticLayers.at (screenBounds.getWidth(), screenBounds.getHeight(),
                                           [this, scale] (juce::Graphics& pg)
                                           {
                                               pg.addTransform (juce::AffineTransform::scale (scale));
                                               paintStaticLayers (pg);
                                           });

    const std::array<const juce::Image*, 2> patches{&leftReelPatch, &rightReelPatch};
    for (size_t i = 0; i < reelRotators.size(); ++i)
        if (!reelRotators[i].isPrepared())
            reelRotators[i].prepare (*patches[i], reelDestination (i) * scale, picture);

    {
        // The reel frames are opaque: the static picture is copied only around them.
        juce::Graphics::ScopedSaveState save (g);
        for (const auto& rotator : reelRotators)
            if (rotator.isPrepared())
                g.excludeClipRegion (insideOf (rotator.area()));
        drawCached (picture, screenBounds);
    }

    const std::array<float, 2> angles{reels.leftAngle(), reels.rightAngle()};
    for (size_t i = 0; i < reelRotators.size(); ++i)
    {
        auto& rotator = reelRotators[i];
        if (rotator.isPrepared() &&
            g.clipRegionIntersects ((rotator.area().toFloat() / scale).getSmallestIntegerContainer()))
            drawCached (rotator.frameAt (angles[i]), rotator.area());
    }

    const auto& fs = freezeSwitchArea;
    const auto& ss = syncSwitchArea;
    if (g.clipRegionIntersects (artworkAreaOutward (freezeIndicatorRect)))
        drawHorizontalToggle (g, {fs.x, fs.y, fs.width, fs.height}, freezeToggle.getToggleState());
    if (g.clipRegionIntersects (artworkAreaOutward (syncIndicatorRect)))
        drawHorizontalToggle (g, {ss.x, ss.y, ss.width, ss.height}, syncToggle.getToggleState());

    drawLitLamps (g, currentLampState());

    if (freezeToggle.getToggleState())
        drawFreezeLampLight (g);
}

void OmbreloAudioProcessorEditor::paintStaticLayers (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    const auto scale = layout();
    const auto sx = scale.scaleX(), sy = scale.scaleY();
    const auto A = [sx, sy] (float x, float y, float w, float h)
    { return juce::Rectangle<float> (x * sx, y * sy, w * sx, h * sy); };
    const auto stretchTo = [this] (const juce::Image& image)
    {
        return juce::AffineTransform::scale ((float)getWidth() / (float)image.getWidth(),
                                             (float)getHeight() / (float)image.getHeight());
    };

    g.drawImageTransformed (backgroundImage, stretchTo (backgroundImage));

    if (doodleCleanupImage.isValid())
    {
        // The cleaned picture replaces each doodle inside its rectangle and fades in over a rim of
        // eight faint layers around it.
        for (const auto& doodle : {spiralDoodleCleanupRect, asteriskDoodleCleanupRect})
        {
            for (int i = 0; i <= doodleRimLayers; ++i)
            {
                const float t = doodleRimWidth * (1.0f - (float)i / (float)doodleRimLayers);
                const float w = juce::jmax (0.0f, doodle.width + 2.0f * t);
                const float h = juce::jmax (0.0f, doodle.height + 2.0f * t);
                juce::Path clip;
                clip.addRoundedRectangle (A (doodle.x - t, doodle.y - t, w, h), 12.0f * sx, 12.0f * sx);

                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (clip);
                g.setOpacity (i < doodleRimLayers ? 0.12f : 1.0f);
                g.drawImageTransformed (doodleCleanupImage, stretchTo (doodleCleanupImage));
            }
        }
    }

    drawLampHoles (g);

    // Paper under the preset bar hides the printed meter scale.
    const auto& ul = presetUnderlayRect;
    g.setColour (juce::Colour (0xffc4a16a));
    g.fillRoundedRectangle (A (ul.x, ul.y, ul.width, ul.height), 6.0f * sx);

    if (presetPanelImage.isValid())
    {
        const auto& pp = presetPanelDestRect;
        g.drawImage (presetPanelImage, A (pp.x, pp.y, pp.width, pp.height));
    }

    const auto& pl = presetsLabelRect;
    g.setColour (juce::Colour (0xff3a291d));
    g.setFont (presetLookAndFeel.paperFont (15.0f * sx));
    g.drawText ("PRESETS", A (pl.x, pl.y, pl.width, pl.height), juce::Justification::centred, false);

    {
        // The freeze lamp unlit; drawFreezeLampLight() adds the light.
        const juce::Point<float> c (freezeLampCentre.x * sx, freezeLampCentre.y * sy);
        const float r = 7.0f * sx;
        g.setColour (juce::Colour (0xff181a19));
        fillCircle (g, c, r);
        g.setColour (juce::Colour (0xff59472f));
        drawCircle (g, c, r, juce::jmax (1.0f, 0.2f * r));
    }

    {
        // The caption sits upside down above the output knob.
        const auto& ol = outputLabelRect;
        const auto area = A (ol.x, ol.y, ol.width, ol.height);
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (
            juce::AffineTransform::rotation (juce::MathConstants<float>::pi, area.getCentreX(), area.getCentreY()));
        g.setColour (juce::Colour (0xff251914));
        g.setFont (presetLookAndFeel.paperFont (16.0f * sx));
        g.drawText ("OUTPUT", area, juce::Justification::centred, false);
    }

    {
        const auto& vb = versionBadgeRect;
        const auto area = A (vb.x, vb.y, vb.width, vb.height);
        g.setColour (juce::Colour (0x99000000));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colour (0xffff9a28));
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.0f, juce::Font::bold));
        g.drawText (versionText(), area, juce::Justification::centred, false);
    }
}

void OmbreloAudioProcessorEditor::drawFreezeLampLight (juce::Graphics& g) const
{
    const auto scale = layout();
    const auto sx = scale.scaleX(), sy = scale.scaleY();
    const juce::Point<float> c (freezeLampCentre.x * sx, freezeLampCentre.y * sy);
    const float r = 7.0f * sx;
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xcc4cdfff), c, juce::Colour (0x004cdfff), {c.x + 2.3f * r, c.y}, true));
    fillCircle (g, c, 2.3f * r);
    g.setColour (juce::Colour (0xff45d8ff));
    fillCircle (g, c, 0.68f * r);
    g.setColour (juce::Colour (0xd9ffffff));
    g.fillEllipse (c.x - 0.22f * r, c.y - 0.32f * r, 0.44f * r, 0.44f * r);
}

void OmbreloAudioProcessorEditor::drawFailureScreen (juce::Graphics& g) const
{
    g.setColour (juce::Colour (0xff5b1010));
    g.fillRect (getLocalBounds().reduced (20));
    g.setColour (juce::Colour (0xffffa500));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 26.0f, juce::Font::bold));
    g.drawFittedText (failureMessage(), getLocalBounds().reduced (50), juce::Justification::centred, 2);
}

void OmbreloAudioProcessorEditor::drawRotatedPatch (juce::Graphics& g, const juce::Image& patch,
                                                    juce::Rectangle<float> destination, float angle) const
{
    if (!patch.isValid())
        return;

    juce::Graphics::ScopedSaveState save (g);
    // Cropped to a circle so the square corners of the patch never show while it turns.
    juce::Path circle;
    circle.addEllipse (destination.getX() + 1.0f, destination.getY() + 1.0f,
                       juce::jmax (0.0f, destination.getWidth() - 2.0f),
                       juce::jmax (0.0f, destination.getHeight() - 2.0f));
    g.reduceClipRegion (circle);
    g.addTransform (juce::AffineTransform::rotation (angle, destination.getX() + destination.getWidth() / 2.0f,
                                                     destination.getY() + destination.getHeight() / 2.0f));
    g.drawImage (patch, destination);
}

void OmbreloAudioProcessorEditor::drawHorizontalToggle (juce::Graphics& g, juce::Rectangle<float> area, bool on) const
{
    const auto scale = layout();
    const auto sx = scale.scaleX(), sy = scale.scaleY();
    const float s = sx;

    const float X = area.getX() * sx, Y = area.getY() * sy;
    const float AW = area.getWidth() * sx, AH = area.getHeight() * sy;
    const float radius = 0.46f * AH;

    const juce::Rectangle<float> track (X + 2.0f * s, Y + 7.0f * s, juce::jmax (0.0f, AW - 4.0f * s),
                                        juce::jmax (0.0f, AH - 14.0f * s));

    g.setColour (juce::Colour (0x77000000));
    g.fillRoundedRectangle (track.translated (1.5f * s, 2.5f * s), radius);
    g.setColour (juce::Colour (0xff171411));
    g.fillRoundedRectangle (track, radius);
    g.setColour (juce::Colour (0xff5f4934));
    g.drawRoundedRectangle (track, radius, juce::jmax (1.0f, 1.5f * s));

    const float D = 0.72f * track.getHeight();
    const float kx = on ? track.getRight() - D - 2.0f * s : track.getX() + 2.0f * s;
    const float ky = track.getCentreY() - D / 2.0f;

    g.setColour (juce::Colour (0x66000000));
    g.fillEllipse (kx + 1.5f * s, ky + 2.2f * s, D, D);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffead8b0), kx, ky, juce::Colour (0xff71543a), kx + D, ky + D, false));
    g.fillEllipse (kx, ky, D, D);
    g.setColour (juce::Colour (0xff2b211a));
    g.drawEllipse (kx, ky, D, D, juce::jmax (1.0f, 1.6f * s));
    g.setColour (juce::Colour (0x94ffffff));
    g.fillEllipse (kx + 0.19f * D, ky + 0.17f * D, 0.42f * D, 0.42f * D);
}

OmbreloAudioProcessorEditor::LampState OmbreloAudioProcessorEditor::currentLampState() const
{
    const auto valueOf = [] (const std::atomic<float>* value) { return value != nullptr ? value->load() : 0.0f; };
    LampState lamps;
    lamps.sync = valueOf (syncValue);
    lamps.dotted = valueOf (dottedValue);
    lamps.division = valueOf (divisionValue);
    lamps.timeSeconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    return lamps;
}

void OmbreloAudioProcessorEditor::drawSyncLights (juce::Graphics& g)
{
    drawSyncLights (g, currentLampState());
}

void OmbreloAudioProcessorEditor::drawSyncLights (juce::Graphics& g, const LampState& lamps) const
{
    drawLampHoles (g);
    drawLitLamps (g, lamps);
}

void OmbreloAudioProcessorEditor::drawLampHoles (juce::Graphics& g) const
{
    const auto scale = layout();
    const auto sx = scale.scaleX(), sy = scale.scaleY();

    // Every hole starts unlit, whatever the artwork shows there.
    const float q = 26.0f * sx;
    if (lampOffPatch.isValid())
        for (const auto& p : divisionLightPoints)
            g.drawImage (lampOffPatch, {p.x * sx - q / 2.0f, p.y * sy - q / 2.0f, q, q});

    const juce::Point<float> socket (syncLampCentre.x * sx, syncLampCentre.y * sy);
    const float socketRadius = 12.5f * sx;
    g.setColour (juce::Colour (0xff241714));
    fillCircle (g, socket, socketRadius);
    g.setColour (juce::Colour (0xff5d3027));
    drawCircle (g, socket, socketRadius, juce::jmax (1.0f, 1.5f * sx));
}

void OmbreloAudioProcessorEditor::drawLitLamps (juce::Graphics& g, const LampState& lamps) const
{
    if (lamps.sync < 0.5f)
        return;

    const auto scale = layout();
    const auto sx = scale.scaleX(), sy = scale.scaleY();

    const auto litLamp = [&g, sx, sy] (ArtworkPoint p, float intensity)
    {
        const float a = juce::jlimit (0.0f, 1.0f, intensity);
        const juce::Point<float> c (p.x * sx, p.y * sy);
        const float k = sx;

        const float glowRadius = 13.0f * k;
        g.setGradientFill (juce::ColourGradient (withAlphaByte (0xff8a18, alphaByte (204.0f * a)), c,
                                                 withAlphaByte (0xff8a18, 0), {c.x + glowRadius, c.y}, true));
        fillCircle (g, c, glowRadius);

        const float b = 6.5f * k;
        g.setColour (withAlphaByte (0xff7a00, alphaByte (255.0f * (0.35f + 0.65f * a))));
        fillCircle (g, c, b);

        g.setColour (withAlphaByte (0xffd39a, alphaByte (255.0f * (0.3f + 0.7f * a))));
        g.fillEllipse (c.x - 0.35f * b, c.y - 0.45f * b, 0.7f * b, 0.7f * b);
    };

    litLamp (syncLampCentre, 1.0f);
    litLamp (divisionLightPoints[(size_t)litDivisionIndex (lamps)], divisionLampIntensity (lamps));
}

//==============================================================================
juce::File OmbreloAudioProcessorEditor::getPresetDirectory()
{
    return UserPresetLibrary::defaultFolder();
}

void OmbreloAudioProcessorEditor::refreshPresetList (const juce::String& nameToSelect)
{
    presets.refresh (nameToSelect);
    showPresetList();
}

void OmbreloAudioProcessorEditor::showPresetList()
{
    const bool wasRefreshing = refreshingPresetList;
    refreshingPresetList = true;

    presetBox.clear (juce::dontSendNotification);
    const auto addEntries = [this] (PresetKind kind)
    {
        for (const auto& entry : presets.entries())
            if (entry.kind == kind)
                presetBox.addItem (entry.name, entry.id);
    };
    presetBox.addSectionHeading ("FACTORY PRESETS");
    addEntries (PresetKind::factory);
    if (!presets.userPresetFiles().isEmpty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("USER PRESETS");
        addEntries (PresetKind::user);
    }

    const auto* chosen = presets.entryWithId (presets.chosenId());
    presetBox.setSelectedId (presets.chosenId(), juce::dontSendNotification);
    presetBox.setText (chosen != nullptr ? chosen->name : juce::String(), juce::dontSendNotification);
    deletePresetButton.setEnabled (PresetController::isUserId (presets.chosenId()));

    refreshingPresetList = wasRefreshing;
}

void OmbreloAudioProcessorEditor::onPresetSelected()
{
    if (refreshingPresetList)
        return;

    const auto kind = presets.select (presetBox.getSelectedId());
    deletePresetButton.setEnabled (kind == PresetKind::user);
    if (kind == PresetKind::factory)
        repaint();
}

void OmbreloAudioProcessorEditor::saveUserPreset()
{
    switch (presets.save (presetBox.getText()))
    {
    case PresetController::SaveOutcome::needsAName:
        presetBox.setText (UserPresetLibrary::typeANameMessage(), juce::dontSendNotification);
        break;
    case PresetController::SaveOutcome::needsADifferentName:
        presetBox.setSelectedId (0, juce::dontSendNotification);
        presetBox.setText (UserPresetLibrary::useADifferentNameMessage(), juce::dontSendNotification);
        deletePresetButton.setEnabled (false);
        break;
    case PresetController::SaveOutcome::saved:
        showPresetList();
        break;
    case PresetController::SaveOutcome::failed:
        break;
    }
}

void OmbreloAudioProcessorEditor::deleteSelectedPreset()
{
    const auto chosenFile = presets.userFileWithId (presetBox.getSelectedId());
    if (!chosenFile)
        return;

    // The file named in the question is the one deleted, whatever the list shows by then.
    const auto file = *chosenFile;
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Delete preset?")
            .withMessage (juce::String (juce::CharPointer_UTF8 ("Delete preset \xe2\x80\x98")) +
                          UserPresetLibrary::nameOf (file) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x99?")))
            .withButton ("Delete")
            .withButton ("Cancel")
            .withAssociatedComponent (this);

    juce::Component::SafePointer<OmbreloAudioProcessorEditor> editor (this);
    confirmationBox (options,
                     [editor, file] (int result)
                     {
                         // a window closed while the question was shown takes the answer with it
                         if (editor == nullptr || result != 1)
                             return;
                         if (editor->presets.remove (file))
                             editor->showPresetList();
                     });
}

void OmbreloAudioProcessorEditor::stepPreset (int direction)
{
    if (const int target = presets.step (presetBox.getSelectedId(), direction); target != 0)
        presetBox.setSelectedId (target, juce::sendNotificationAsync);
}
} // namespace ombrelo
