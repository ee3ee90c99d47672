/*
 * Builds the plug-in's editor and draws it from cached pictures with the moving parts on top. The
 * constructor cuts the reel patches, configures the controls and their parameter attachments, sets
 * the size and then starts the reels. Positions are given in artwork units and turned into editor
 * pixels through layout(), both when placing controls and when painting. For a frame, showFrame()
 * repaints the areas that advanceAnimation() found changed, and paint() puts down the static
 * picture, the reel frames, the switches and the lit lamps in that order. A new size or display
 * scale discards the caches.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/ArtworkTables.h"
#include "editor/ControlTooltips.h"
#include "editor/DivisionLamps.h"
#include "editor/PaintShapes.h"
#include "editor/PaperColours.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace ombrelo
{
namespace
{
    // The end is written past a full turn so that it stays larger than the start: the sweep is 1.5
    // pi, or 270 degrees, clockwise through the top.
    constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f; // lower left, 7:30
    constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;   // lower right, 4:30

    // The smallest, initial and largest sizes are all 3:2. The constrainer holds that ratio, so a
    // change to one of them has to keep it.
    constexpr int minWidth = 900, minHeight = 600;
    constexpr int maxWidth = 1536, maxHeight = 1024;
    constexpr int initialWidth = 1200, initialHeight = 800;

    // The six main knobs, left to right, with the faces printed under them.
    constexpr std::array<Param, 6> mainKnobs{Param::time, Param::feedback, Param::fade,
                                             Param::age,  Param::spread,   Param::mix};
    // setupKnobs() reads both arrays with the same index, so a knob added without a colour must
    // fail to compile.
    static_assert (mainKnobs.size() == knobFaceColours.size(), "one face colour for each knob");

    struct OctaveRow
    {
        Param param;
        std::uint32_t thumbColour;
    };

    // The row number also selects the slider, its attachment and its place in octaveSliderRects,
    // so the order here must match the order of those rectangles.
    constexpr std::array<OctaveRow, 3> octaveRows{{
        {Param::octaveLow, paperColours::octaveLowThumb},
        {Param::octaveNormal, paperColours::octaveNormalThumb},
        {Param::octaveHigh, paperColours::octaveHighThumb},
    }};

    using LampState = OmbreloAudioProcessorEditor::LampState;

    // The lamp rule, read off what the column shows.
    int litDivisionIndex (const LampState& lamps)
    {
        return DivisionLamps::litIndex (lamps.division);
    }

    // Time is an input here besides the dotted flag, so the brightness can change while the same
    // lamp stays lit; advanceAnimation() compares it separately for that reason.
    float divisionLampIntensity (const LampState& lamps)
    {
        return DivisionLamps::intensity (lamps.dotted, lamps.timeSeconds);
    }
} // namespace

//==============================================================================
OmbreloAudioProcessorEditor::ArtworkImages OmbreloAudioProcessorEditor::ArtworkImages::embedded()
{
    // The image cache lets several open editors share one decoded copy. A picture that cannot be
    // decoded comes back as an invalid image, which the constructor and the painting code test for
    // before using it.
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
        // Parts after the second are dropped and a missing part counts as 0: "2.7.1" becomes
        // "2.07" and "1" becomes "1.00".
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

// The other constructor delegates here with the embedded pictures, so this one can also be given
// different artwork and a different preset folder.
OmbreloAudioProcessorEditor::OmbreloAudioProcessorEditor (OmbreloAudioProcessor& p, ArtworkImages artwork,
                                                          juce::File presetFolder)
    : juce::AudioProcessorEditor (p), audioProcessor (p), presetBar (*this, p, std::move (presetFolder)),
      lampColumn (p.parameters)
{
    // Artwork; the moving parts are cut out of the background once, so animation frames only
    // transform these small images.
    backgroundImage = artwork.background;
    doodleCleanupImage = artwork.doodleCleanup;
    presetPanelImage = artwork.presetPanel;

    // Without a background there is nothing to cut; the patches stay invalid and paint() shows the
    // failure screen instead.
    if (backgroundImage.isValid())
    {
        const auto cut = [this] (const ArtworkRect& r) {
            return backgroundImage.getClippedImage ({r.x, r.y, r.width, r.height});
        };
        // Index 0 is the left reel and 1 the right one. The angle arrays, reelDestination() and
        // the patch list in paint() rely on the same order.
        leftReelPatch = cut (reelSourceRects[0]);
        rightReelPatch = cut (reelSourceRects[1]);
    }
    lampColumn.takeArtwork (backgroundImage);

    setupKnobs();
    setupSmallKnobs();
    setupOctaveSliders();
    setupSwitches();
    presetBar.addControls();

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio ((double)maxWidth / (double)maxHeight);

    // paint() covers every pixel, so nothing behind the editor needs drawing first
    setOpaque (true);
    // Setting the size calls resized(), which places the controls, so they are set up before this
    // point.
    setSize (initialWidth, initialHeight);

    // Records the starting state as already shown, so the first call of advanceAnimation() reports
    // real changes and not the whole set of lamps and switches. The reels start after this for the
    // same reason.
    shownIndicators = indicatorsNow (juce::Time::getMillisecondCounterHiRes() * 0.001);
    shownReelAngles = {reels.leftAngle(), reels.rightAngle()};
    reels.start();
}

OmbreloAudioProcessorEditor::~OmbreloAudioProcessorEditor()
{
    // The animation ends first, so no frame is advanced while the controls are being taken apart.
    reels.stop();

    // JUCE requires that no component still refers to a look and feel when it is destroyed.
    // Clearing the pointers here makes the destruction order of the members irrelevant; a new
    // control that uses paperKnobLookAndFeel has to be added to this list.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
    oldKnob.setLookAndFeel (nullptr);
    outputKnob.setLookAndFeel (nullptr);
    for (auto& slider : octaveSliders)
        slider.setLookAndFeel (nullptr);

    freezeToggle.setLookAndFeel (nullptr);
    syncToggle.setLookAndFeel (nullptr);
}

// dragSensitivity is the mouse travel in pixels for the full range, so a larger number gives finer
// control. The face colour is stored on the slider, where drawRotarySlider() looks it up, which
// lets one look and feel draw knobs of different colours.
void OmbreloAudioProcessorEditor::setupKnob (juce::Slider& knob, Param param, juce::uint32 faceColour,
                                             int dragSensitivity)
{
    knob.setLookAndFeel (&paperKnobLookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setMouseDragSensitivity (dragSensitivity);
    // The last argument makes a drag stop at either end instead of jumping across the gap at the
    // bottom.
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    knob.setTooltip (controlTooltip (param));
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (faceColour));
    addAndMakeVisible (knob);
}

void OmbreloAudioProcessorEditor::setupKnobs()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        setupKnob (knobs[i], mainKnobs[i], knobFaceColours[i], 220);
        // The attachment gives the slider its range and current value from the parameter, which is
        // why no range is set in setupKnob().
        knobAttachments.add (
            new SliderAttachment (audioProcessor.parameters, descriptorOf (mainKnobs[i]).id, knobs[i]));
    }
}

void OmbreloAudioProcessorEditor::setupSmallKnobs()
{
    auto& state = audioProcessor.parameters;

    setupKnob (oldKnob, Param::ageMotion, oldAndOutputFaceColour, 180);
    oldAttachment = std::make_unique<SliderAttachment> (state, ids::ageMotion, oldKnob);

    setupKnob (outputKnob, Param::output, oldAndOutputFaceColour, 200);
    // Alt-click resets the knob to its default as well as a double click.
    outputKnob.setDoubleClickReturnValue (true, descriptorOf (Param::output).defaultValue,
                                          juce::ModifierKeys::altModifier);
    outputKnob.setTextValueSuffix (unitSuffix (Param::output));
    // Shows the value while dragging and while hovering, for 2000 ms in the hover case. The bubble
    // becomes a child of the editor, so it needs no desktop window of its own. It is also where
    // the unit suffix appears, as the knob has no text box.
    outputKnob.setPopupDisplayEnabled (true, true, this, 2000);
    // Created last, so its double-click value (the parameter default) is the one in force.
    outputAttachment = std::make_unique<SliderAttachment> (state, ids::output, outputKnob);
}

void OmbreloAudioProcessorEditor::setupOctaveSliders()
{
    for (size_t i = 0; i < octaveSliders.size(); ++i)
    {
        auto& slider = octaveSliders[i];
        slider.setLookAndFeel (&paperKnobLookAndFeel);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setMouseDragSensitivity (150);
        slider.setTooltip (controlTooltip (octaveRows[i].param));
        // drawLinearSlider() reads this colour back for the paper tab and, darkened, for the line
        // below it.
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (octaveRows[i].thumbColour));
        addAndMakeVisible (slider);
        octaveAttachments[i] = std::make_unique<SliderAttachment> (audioProcessor.parameters,
                                                                   descriptorOf (octaveRows[i].param).id, slider);
    }
}

void OmbreloAudioProcessorEditor::setupSwitches()
{
    for (auto* toggle : {&freezeToggle, &syncToggle})
    {
        toggle->setLookAndFeel (&paperKnobLookAndFeel); // draws nothing: paint() draws the switches
        toggle->setClickingTogglesState (true);
        addAndMakeVisible (*toggle);
    }
    freezeToggle.setTooltip (controlTooltip (Param::freeze));
    syncToggle.setTooltip (controlTooltip (Param::sync));
    // The button itself draws nothing, so the editor has to repaint the picture of the switch
    // under it. Doing it on the click shows the new position without waiting for the next
    // animation frame.
    freezeToggle.onClick = [this] {
        repaintArtworkRect (freezeRepaintRect.x, freezeRepaintRect.y, freezeRepaintRect.width,
                            freezeRepaintRect.height);
    };
    syncToggle.onClick = [this]
    { repaintArtworkRect (syncRepaintRect.x, syncRepaintRect.y, syncRepaintRect.width, syncRepaintRect.height); };
    // The attachments keep the toggle states in step with the parameters, so the painting code can
    // read the switch positions from the buttons.
    freezeAttachment = std::make_unique<ButtonAttachment> (audioProcessor.parameters, ids::freeze, freezeToggle);
    syncAttachment = std::make_unique<ButtonAttachment> (audioProcessor.parameters, ids::sync, syncToggle);
}

//==============================================================================
juce::Rectangle<int> OmbreloAudioProcessorEditor::artworkToEditor (float x, float y, float w, float h) const
{
    return layout().place (x, y, w, h);
}

void OmbreloAudioProcessorEditor::resized()
{
    // The local variable hides the method of the same name, hence the explicit this. One layout
    // serves the whole pass, so the controls are placed from the same scale.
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
    presetBar.layOut (layout);

    // The pictures cached at the old size are redrawn at the next paint.
    staticLayers.reset();
    // The rotators were prepared for the old reel area and with the old static picture, so they
    // are no use once either has changed.
    for (auto& rotator : reelRotators)
        rotator.reset();
}

// advanceAnimation() and the clip tests in paint() both go through this with the same indicator
// rectangles, so a switch marked as changed also passes the test that decides whether it is drawn.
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
    // Parts outside the editor are cut off first, and a rectangle that lies wholly outside causes
    // no repaint.
    const auto area = artworkToEditor (x, y, w, h).getIntersection (getLocalBounds());
    if (!area.isEmpty())
        repaint (area);
}

//==============================================================================
void OmbreloAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // A click away from the lamps gives a negative index and changes nothing.
    if (const int lamp = DivisionLamps::lampAt (layout().toArtwork (e.position)); lamp >= 0)
        setDivision (lamp, true);
}

void OmbreloAudioProcessorEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!DivisionLamps::takesWheel (layout().toArtwork (e.position)))
    {
        // The base class passes the wheel on to the parent component, so scrolling elsewhere over
        // the picture is not swallowed.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    setDivision (lampColumn.divisionAfterWheel (wheel.deltaY), false);
}

// Clicks and the wheel both end here. The lamp areas are repainted at once; advanceAnimation()
// would otherwise pick up the change at its next frame.
void OmbreloAudioProcessorEditor::setDivision (int index, bool fromClick)
{
    lampColumn.setDivision (index, fromClick);

    repaintArtworkRect (lampBandRect.x, lampBandRect.y, lampBandRect.width, lampBandRect.height);
    repaintArtworkRect (divisionRepaintRect.x, divisionRepaintRect.y, divisionRepaintRect.width,
                        divisionRepaintRect.height);
}

void OmbreloAudioProcessorEditor::showFrame (double seconds)
{
    for (const auto& area : advanceAnimation (seconds))
        repaint (area);
}

// Collects what the switches and lamps should show at the given moment. While the sync lamp is
// off, the division fields keep their defaults, so switching sync off is seen as the division lamp
// going out.
OmbreloAudioProcessorEditor::ShownIndicators OmbreloAudioProcessorEditor::indicatorsNow (double timeSeconds) const
{
    auto lamps = currentLampState();
    // The caller's time replaces the one in the lamp state, so the recorded brightness belongs to
    // the moment passed in.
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

// Returns the areas to repaint without repainting them, and stores the new state as shown. The
// caller therefore has to repaint what it gets: a second call would no longer report those
// changes.
juce::RectangleList<int> OmbreloAudioProcessorEditor::advanceAnimation (double seconds)
{
    reels.turn (seconds);

    juce::RectangleList<int> changed;
    const std::array<float, 2> angles{reels.leftAngle(), reels.rightAngle()};
    for (size_t i = 0; i < angles.size(); ++i)
    {
        // An angle that has not moved is exactly equal to the stored one, so a reel at rest adds
        // no area.
        if (angles[i] != shownReelAngles[i])
            changed.addWithoutMerging (ReelRotator::areaFor (reelDestination (i)).getIntersection (getLocalBounds()));
        shownReelAngles[i] = angles[i];
    }

    // Switches and lamps are repainted only where what they show has changed.
    const auto now = indicatorsNow (juce::Time::getMillisecondCounterHiRes() * 0.001);
    // This is a reference to the stored state, not a copy, so the comparisons must be finished
    // before shownIndicators is overwritten below.
    const auto& before = shownIndicators;
    if (now.freeze != before.freeze)
        changed.addWithoutMerging (artworkAreaOutward (freezeIndicatorRect));
    // The switch follows the button and the lamp follows the lamp state, so they may change in
    // different frames; one area covers both.
    if (now.syncSwitch != before.syncSwitch || now.syncLamp != before.syncLamp)
        changed.addWithoutMerging (artworkAreaOutward (syncIndicatorRect));

    // Gives a square around the lamp's centre, reaching divisionLampReach to each side so that the
    // glow is included. The index must not be negative, since it is converted to an unsigned type.
    const auto lampArea = [this] (int index)
    {
        const auto& p = divisionLightPoints[(size_t)index];
        return artworkAreaOutward (
            {p.x - divisionLampReach, p.y - divisionLampReach, 2.0f * divisionLampReach, 2.0f * divisionLampReach});
    };
    if (now.litDivision != before.litDivision)
    {
        // When the light moves from lamp 2 to lamp 4, both squares are needed: the old one to go
        // dark and the new one to light up. A negative index means no lamp is lit.
        if (before.litDivision >= 0)
            changed.addWithoutMerging (lampArea (before.litDivision));
        if (now.litDivision >= 0)
            changed.addWithoutMerging (lampArea (now.litDivision));
    }
    else if (now.litDivision >= 0 && now.divisionIntensity != before.divisionIntensity)
    {
        // The same lamp is still lit and its brightness alone has changed.
        changed.addWithoutMerging (lampArea (now.litDivision));
    }
    shownIndicators = now;

    // Areas near the border may reach past the editor's edge.
    changed.clipTo (getLocalBounds());
    return changed;
}

//==============================================================================
void OmbreloAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Comes before the check of the background, so painting the failure screen is reported to the
    // reels too.
    reels.notePainted();
    if (!backgroundImage.isValid())
    {
        g.fillAll (juce::Colour (paperColours::backdrop));
        drawFailureScreen (g);
        return;
    }

    // The cached pictures are kept in the screen's own pixels (twice the size on a 2x display),
    // so copying them loses no detail.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Moving the window to a display with another scale can leave the editor's size as it is, so
    // resized() cannot be relied on to drop the caches in that case.
    if (scale != cachedScale)
    {
        staticLayers.reset();
        for (auto& rotator : reelRotators)
            rotator.reset();
        cachedScale = scale;
    }
    // Rounds outwards so that no edge pixel is lost: a 901 by 601 area at scale 1.5 is 1351.5 by
    // 901.5 and becomes 1352 by 902.
    const auto toScreen = [scale] (juce::Rectangle<int> r)
    { return (r.toFloat() * scale).getSmallestIntegerContainer(); };
    // The editor pixels wholly inside an area given in screen pixels.
    const auto insideOf = [scale] (juce::Rectangle<int> r)
    {
        // Rounds inwards, the opposite of toScreen. At scale 1.5 the screen span 100 to 200 is
        // 66.7 to 133.3 in the editor and gives 67 to 133. Rounding outwards would exclude border
        // pixels that the reel frame covers only in part, leaving gaps around it.
        const auto f = r.toFloat() / scale;
        return juce::Rectangle<int>::leftTopRightBottom ((int)std::ceil (f.getX()), (int)std::ceil (f.getY()),
                                                         (int)std::floor (f.getRight()),
                                                         (int)std::floor (f.getBottom()));
    };
    const auto drawCached = [&g, scale] (const juce::Image& image, juce::Rectangle<int> screenArea)
    {
        // At scale 1 the image can be copied pixel for pixel. Otherwise the area is divided by the
        // scale, and the context multiplies it again, so the image lands on its own pixels.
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
                                               // paintStaticLayers() works in editor units; this
                                               // transform enlarges its output to the cached
                                               // picture's pixels.
                                               pg.addTransform (juce::AffineTransform::scale (scale));
                                               paintStaticLayers (pg);
                                           });

    const std::array<const juce::Image*, 2> patches{&leftReelPatch, &rightReelPatch};
    // Preparing needs the static picture, so it must follow the call that provides it. A prepared
    // rotator is kept until a new size or scale resets it.
    for (size_t i = 0; i < reelRotators.size(); ++i)
        if (!reelRotators[i].isPrepared())
            reelRotators[i].prepare (*patches[i], reelDestination (i) * scale, picture);

    {
        // The reel frames are opaque: the static picture is copied only around them.
        juce::Graphics::ScopedSaveState save (g);
        // A rotator that could not be prepared is not excluded, so the static picture fills its
        // place. The saved state ends with this block, because the exclusion would otherwise also
        // keep the reel frames from being drawn.
        for (const auto& rotator : reelRotators)
            if (rotator.isPrepared())
                g.excludeClipRegion (insideOf (rotator.area()));
        drawCached (picture, screenBounds);
    }

    const std::array<float, 2> angles{reels.leftAngle(), reels.rightAngle()};
    for (size_t i = 0; i < reelRotators.size(); ++i)
    {
        auto& rotator = reelRotators[i];
        // A reel outside the area being repainted is skipped. The test rounds outwards, so a reel
        // touched by a fraction of a pixel is still drawn.
        if (rotator.isPrepared() &&
            g.clipRegionIntersects ((rotator.area().toFloat() / scale).getSmallestIntegerContainer()))
            drawCached (rotator.frameAt (angles[i]), rotator.area());
    }

    const auto& fs = freezeSwitchArea;
    const auto& ss = syncSwitchArea;
    // When only a reel has turned, the clip region usually misses the switches and their drawing
    // is saved.
    if (g.clipRegionIntersects (artworkAreaOutward (freezeIndicatorRect)))
        drawHorizontalToggle (g, {fs.x, fs.y, fs.width, fs.height}, freezeToggle.getToggleState());
    if (g.clipRegionIntersects (artworkAreaOutward (syncIndicatorRect)))
        drawHorizontalToggle (g, {ss.x, ss.y, ss.width, ss.height}, syncToggle.getToggleState());

    lampColumn.drawLitLamps (g, layout(), currentLampState());

    // The unlit lamp is part of the static picture; the light is laid over it here because it
    // depends on the switch.
    if (freezeToggle.getToggleState())
        drawFreezeLampLight (g);
}

// The result is cached, so nothing that depends on a parameter or on time may be drawn here: it
// would stay as it was until the size or scale changes.
void OmbreloAudioProcessorEditor::paintStaticLayers (juce::Graphics& g)
{
    g.fillAll (juce::Colour (paperColours::backdrop));

    const auto scale = layout();
    const auto sx = scale.scaleX(), sy = scale.scaleY();
    const auto A = [sx, sy] (float x, float y, float w, float h)
    { return juce::Rectangle<float> (x * sx, y * sy, w * sx, h * sy); };
    // Stretches an image over the whole editor from its own dimensions, so the background and the
    // cleanup picture need not have the same resolution. An image 1536 wide on a 1200 wide editor
    // is scaled by 0.78125.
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
            // The rectangles shrink from the full rim width at i = 0 to the doodle itself in the
            // last pass, which is drawn opaque. Layers of 0.12 overlap more towards the doodle:
            // one covers 12 percent, eight together about 64 percent (1 - 0.88^8).
            for (int i = 0; i <= doodleRimLayers; ++i)
            {
                const float t = doodleRimWidth * (1.0f - (float)i / (float)doodleRimLayers);
                const float w = juce::jmax (0.0f, doodle.width + 2.0f * t);
                const float h = juce::jmax (0.0f, doodle.height + 2.0f * t);
                juce::Path clip;
                clip.addRoundedRectangle (A (doodle.x - t, doodle.y - t, w, h), 12.0f * sx, 12.0f * sx);

                // Saved inside the loop because clip regions only ever shrink; without restoring,
                // the second doodle would be clipped by the first one's region.
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (clip);
                g.setOpacity (i < doodleRimLayers ? 0.12f : 1.0f);
                g.drawImageTransformed (doodleCleanupImage, stretchTo (doodleCleanupImage));
            }
        }
    }

    // The holes belong to the static picture; drawLitLamps() puts the light over them in paint().
    lampColumn.drawHoles (g, scale);

    // Paper under the preset bar hides the printed meter scale.
    const auto& ul = presetUnderlayRect;
    g.setColour (juce::Colour (paperColours::presetUnderlay));
    g.fillRoundedRectangle (A (ul.x, ul.y, ul.width, ul.height), 6.0f * sx);

    if (presetPanelImage.isValid())
    {
        const auto& pp = presetPanelDestRect;
        g.drawImage (presetPanelImage, A (pp.x, pp.y, pp.width, pp.height));
    }

    const auto& pl = presetsLabelRect;
    g.setColour (juce::Colour (paperColours::presetsLabel));
    g.setFont (presetBar.lookAndFeel().paperFont (15.0f * sx));
    g.drawText ("PRESETS", A (pl.x, pl.y, pl.width, pl.height), juce::Justification::centred, false);

    {
        // The freeze lamp unlit; drawFreezeLampLight() adds the light.
        const juce::Point<float> c (freezeLampCentre.x * sx, freezeLampCentre.y * sy);
        // drawFreezeLampLight() uses the same centre and radius, and the two have to stay equal
        // for the light to sit in its socket.
        const float r = 7.0f * sx;
        g.setColour (juce::Colour (paperColours::freezeLampUnlit));
        fillCircle (g, c, r);
        g.setColour (juce::Colour (paperColours::freezeLampRim));
        drawCircle (g, c, r, juce::jmax (1.0f, 0.2f * r));
    }

    {
        // The caption sits upside down above the output knob.
        const auto& ol = outputLabelRect;
        const auto area = A (ol.x, ol.y, ol.width, ol.height);
        juce::Graphics::ScopedSaveState save (g);
        // Half a turn about the area's own centre maps the area onto itself, so the text can be
        // laid out in the unrotated rectangle.
        g.addTransform (
            juce::AffineTransform::rotation (juce::MathConstants<float>::pi, area.getCentreX(), area.getCentreY()));
        g.setColour (juce::Colour (paperColours::outputLabel));
        g.setFont (presetBar.lookAndFeel().paperFont (16.0f * sx));
        g.drawText ("OUTPUT", area, juce::Justification::centred, false);
    }

    {
        const auto& vb = versionBadgeRect;
        const auto area = A (vb.x, vb.y, vb.width, vb.height);
        g.setColour (juce::Colour (paperColours::versionBadge));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (juce::Colour (paperColours::versionText));
        // The font size and corner radius of the badge are fixed in editor pixels, unlike the
        // captions above, whose size follows sx.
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
    // Both colours share the same RGB and differ in alpha, so the glow fades out without changing
    // hue. The gradient ends at 2.3r, exactly where the filled circle ends, so no edge shows.
    g.setGradientFill (juce::ColourGradient (juce::Colour (paperColours::freezeGlowCentre), c,
                                             juce::Colour (paperColours::freezeGlowEdge), {c.x + 2.3f * r, c.y}, true));
    fillCircle (g, c, 2.3f * r);
    g.setColour (juce::Colour (paperColours::freezeLampLit));
    fillCircle (g, c, 0.68f * r);
    g.setColour (juce::Colour (paperColours::freezeLampHighlight));
    g.fillEllipse (c.x - 0.22f * r, c.y - 0.32f * r, 0.44f * r, 0.44f * r);
}

void OmbreloAudioProcessorEditor::drawFailureScreen (juce::Graphics& g) const
{
    g.setColour (juce::Colour (paperColours::failurePanel));
    // The margin of 20 pixels leaves a frame of the backdrop that paint() filled before calling
    // this; the larger margin of the text keeps it inside the panel.
    g.fillRect (getLocalBounds().reduced (20));
    g.setColour (juce::Colour (paperColours::failureText));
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
    // The clip is set before the rotation is added, so it stays fixed in the editor while the
    // picture turns inside it.
    g.reduceClipRegion (circle);
    g.addTransform (juce::AffineTransform::rotation (angle, destination.getX() + destination.getWidth() / 2.0f,
                                                     destination.getY() + destination.getHeight() / 2.0f));
    g.drawImage (patch, destination);
}

// Takes the area in artwork units and scales it here. Insets, shadows and line widths use the
// horizontal scale in both directions, which keeps the knob round.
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

    g.setColour (juce::Colour (paperColours::switchTrackShadow));
    g.fillRoundedRectangle (track.translated (1.5f * s, 2.5f * s), radius);
    g.setColour (juce::Colour (paperColours::switchTrack));
    g.fillRoundedRectangle (track, radius);
    g.setColour (juce::Colour (paperColours::switchTrackRim));
    g.drawRoundedRectangle (track, radius, juce::jmax (1.0f, 1.5f * s));

    // At scale 1 an area of 80 by 40 has a track of 76 by 26 and a knob of 18.72. The knob's left
    // edge is then at X + 4 when off and at X + 57.28 when on, 2 units from the track's end in
    // both cases.
    const float D = 0.72f * track.getHeight();
    const float kx = on ? track.getRight() - D - 2.0f * s : track.getX() + 2.0f * s;
    const float ky = track.getCentreY() - D / 2.0f;

    g.setColour (juce::Colour (paperColours::switchKnobShadow));
    g.fillEllipse (kx + 1.5f * s, ky + 2.2f * s, D, D);
    // The gradient runs from the upper left corner to the lower right one, and the shine below
    // sits in the upper left, so both suggest the same light.
    g.setGradientFill (juce::ColourGradient (juce::Colour (paperColours::switchKnobLight), kx, ky,
                                             juce::Colour (paperColours::switchKnobDark), kx + D, ky + D, false));
    g.fillEllipse (kx, ky, D, D);
    g.setColour (juce::Colour (paperColours::switchKnobRim));
    g.drawEllipse (kx, ky, D, D, juce::jmax (1.0f, 1.6f * s));
    g.setColour (juce::Colour (paperColours::switchKnobShine));
    g.fillEllipse (kx + 0.19f * D, ky + 0.17f * D, 0.42f * D, 0.42f * D);
}

OmbreloAudioProcessorEditor::LampState OmbreloAudioProcessorEditor::currentLampState() const
{
    return lampColumn.currentState();
}

void OmbreloAudioProcessorEditor::drawSyncLights (juce::Graphics& g)
{
    drawSyncLights (g, currentLampState());
}

// Draws the whole column in one go, the lit lamps over the holes. paint() splits the two steps,
// since the holes can be cached and the lit lamps cannot.
void OmbreloAudioProcessorEditor::drawSyncLights (juce::Graphics& g, const LampState& lamps) const
{
    lampColumn.drawHoles (g, layout());
    lampColumn.drawLitLamps (g, layout(), lamps);
}

//==============================================================================
juce::File OmbreloAudioProcessorEditor::getPresetDirectory()
{
    return UserPresetLibrary::defaultFolder();
}
} // namespace ombrelo
