/*
 * Draws the editor's knobs, vertical sliders and preset bar text through JUCE look-and-feel
 * callbacks. The knob class builds its shapes from paths and ellipses sized from the control's
 * bounds, and takes the per-control colour from the slider itself. The preset bar class loads a
 * typeface in its constructor and hands it out through paperFont(), which its button, combo box
 * and menu fonts share. Several callbacks are empty because the picture behind those controls
 * already shows them.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "editor/PaperColours.h"

#include <cstring>

namespace ombrelo
{
namespace
{
    // Round caps reach half the thickness past the end points of a path, so a stroke is slightly
    // longer than its coordinates say.
    const juce::PathStrokeType roundStroke (float thickness)
    {
        return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
    // The framework's FreeType loader dereferences a face that failed to open, so bytes that are
    // not an OpenType / TrueType file (or collection) never reach it.
    bool looksLikeFont (const void* data, size_t size)
    {
        // The length is checked before any byte is read: the tag and version tests below read the
        // first four.
        if (data == nullptr || size < 12)
            return false;
        const auto* bytes = static_cast<const unsigned char*> (data);
        const auto tagIs = [bytes] (const char* tag) { return std::memcmp (bytes, tag, 4) == 0; };
        // TrueType files may open with version 1.0 in 16.16 form, the bytes 0, 1, 0, 0, instead of
        // a four-letter tag.
        const bool trueTypeVersion = bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 0;
        return trueTypeVersion || tagIs ("OTTO") || tagIs ("true") || tagIs ("ttcf");
    }
} // namespace

//==============================================================================
OmbreloAudioProcessorEditor::PaperKnobLookAndFeel::~PaperKnobLookAndFeel() = default;

void OmbreloAudioProcessorEditor::PaperKnobLookAndFeel::drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool,
                                                                          bool)
{
    // The editor paints the slide switches under these hit areas.
}

void OmbreloAudioProcessorEditor::PaperKnobLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                                          int height, float sliderPos, float, float,
                                                                          juce::Slider::SliderStyle style,
                                                                          juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
        return;

    // Unit for the widths and offsets across the slider: 1 at 36 pixels wide, 1.5 at 54. Below
    // about 20 pixels the floor of 0.55 takes over, so the strokes stop getting thinner.
    const float u = juce::jmax ((float)width / 36.0f, 0.55f);
    const float cx = (float)x + (float)width / 2.0f;
    const float yT = (float)y + 10.0f * u;
    const float yB = (float)y + (float)height - 10.0f * u;
    const float h = (float)height;
    const float P = sliderPos;

    // A hand-drawn, slightly wavy track with its shadow.
    juce::Path shadow;
    shadow.startNewSubPath (cx + 2.2f * u, yT + 1.5f * u);
    shadow.cubicTo (cx + 0.7f * u, yT + 0.3f * h, cx + 3.1f * u, yT + 0.64f * h, cx + 1.4f * u, yB + 2.0f * u);
    g.setColour (juce::Colour (paperColours::sliderTrackShadow));
    g.strokePath (shadow, roundStroke (5.8f * u));

    juce::Path track;
    track.startNewSubPath (cx - 0.8f * u, yT);
    // The control points lie on opposite sides of the centre line, at +1.5u and -1.8u, which gives
    // the track its S shape. Their vertical positions follow the height, so a taller slider
    // stretches the same wave.
    track.cubicTo (cx + 1.5f * u, yT + 0.28f * h, cx - 1.8f * u, yT + 0.62f * h, cx + 0.4f * u, yB);
    g.setColour (juce::Colour (paperColours::sliderTrack));
    g.strokePath (track, roundStroke (3.6f * u));

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    juce::Path value;
    // Screen y grows downwards, so this stroke runs from the bottom of the track up to the thumb.
    // It starts where the track ends and bends through a control point halfway in height.
    value.startNewSubPath (cx + 0.4f * u, yB);
    value.quadraticTo (cx - 1.2f * u, (yB + P) / 2.0f, cx, P);
    g.setColour (thumbColour.darker (0.15f));
    g.strokePath (value, roundStroke (2.0f * u));

    // A skewed paper tab, 26u by 15u, centred on the thumb position.
    const float tx = cx - 13.0f * u;
    const float ty = P - 7.5f * u;
    juce::Path thumb;
    thumb.startNewSubPath (tx + u, ty + 2.0f * u);
    thumb.lineTo (tx + 23.8f * u, ty);
    thumb.lineTo (tx + 26.0f * u, ty + 12.2f * u);
    thumb.lineTo (tx + 3.0f * u, ty + 15.0f * u);
    thumb.closeSubPath();

    g.setColour (juce::Colour (paperColours::sliderTabShadow));
    g.fillPath (thumb, juce::AffineTransform::translation (1.8f * u, 2.5f * u));
    g.setColour (thumbColour);
    g.fillPath (thumb);
    g.setColour (juce::Colour (paperColours::sliderTabEdge));
    g.strokePath (thumb, roundStroke (juce::jmax (1.0f, 1.3f * u)));

    const float lineThickness = juce::jmax (0.8f, u);
    g.setColour (juce::Colour (paperColours::sliderTabShine));
    g.drawLine (tx + 5.0f * u, ty + 4.0f * u, tx + 22.0f * u, ty + 3.0f * u, lineThickness);
    g.setColour (juce::Colour (paperColours::sliderTabCrease));
    g.drawLine (tx + 4.0f * u, ty + 9.5f * u, tx + 21.0f * u, ty + 8.5f * u, lineThickness);
}

void OmbreloAudioProcessorEditor::PaperKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width,
                                                                          int height, float sliderPos,
                                                                          float rotaryStartAngle, float rotaryEndAngle,
                                                                          juce::Slider& slider)
{
    // A 100 by 120 control gives d = 84 and r = 42, with the knob's top left corner at (x + 8, y +
    // 18).
    const float d = 0.84f * (float)juce::jmin (width, height);
    const float r = d / 2.0f;
    const juce::Point<float> o ((float)x + ((float)width - d) / 2.0f, (float)y + ((float)height - d) / 2.0f);
    const juce::Point<float> c (o.x + r, o.y + r);

    // The shadow offset is in pixels and does not scale with the knob.
    g.setColour (juce::Colour (paperColours::knobShadow));
    g.fillEllipse (o.x + 2.5f, o.y + 4.0f, d, d);

    g.setColour (juce::Colour (paperColours::knobRim));
    g.fillEllipse (o.x, o.y, d, d);

    const juce::Rectangle<float> face (o.x + 0.1f * r, o.y + 0.1f * r, juce::jmax (0.0f, d - 0.2f * r),
                                       juce::jmax (0.0f, d - 0.2f * r));
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.fillEllipse (face);

    // The end colour has zero alpha, so the sheen fades out from the upper left towards the lower
    // right, where the face colour shows unchanged.
    g.setGradientFill (juce::ColourGradient (juce::Colour (paperColours::knobSheen), o.x + 0.55f * r, o.y + 0.45f * r,
                                             juce::Colour (paperColours::knobSheenEdge), o.x + d, o.y + d, false));
    g.fillEllipse (o.x + 0.13f * r, o.y + 0.13f * r, juce::jmax (0.0f, d - 0.26f * r),
                   juce::jmax (0.0f, d - 0.26f * r));

    g.setColour (juce::Colour (paperColours::knobFaceEdge));
    g.drawEllipse (face, juce::jmax (1.5f, 0.045f * r));

    // Angle 0 points straight up; growing angles turn clockwise on screen.
    const float a = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // With the editor's range of 1.25 pi to 2.75 pi, sliderPos 0.5 gives a = 2 pi and v = (0, -r),
    // straight up; sliderPos 0 gives about (-0.71 r, 0.71 r), lower left. The cosine is negated
    // because screen y grows downwards.
    const juce::Point<float> v (r * std::sin (a), -r * std::cos (a));
    juce::Path pointer;
    pointer.startNewSubPath (c + v * 0.18f);
    pointer.lineTo (c + v * 0.72f);
    g.setColour (juce::Colour (paperColours::knobPointer));
    g.strokePath (pointer, roundStroke (juce::jmax (2.2f, 0.075f * r)));

    g.setColour (juce::Colour (paperColours::knobHub));
    g.fillEllipse (c.x - 0.075f * r, c.y - 0.075f * r, 0.15f * r, 0.15f * r);
}

//==============================================================================
PresetBar::LookAndFeel::LookAndFeel() : LookAndFeel (BinaryData::typewriter_otf, (size_t)BinaryData::typewriter_otfSize)
{
}

PresetBar::LookAndFeel::LookAndFeel (const void* fontData, size_t fontDataSize)
{
    // The typeface stays null when the bytes are rejected or cannot be opened; paperFont() then
    // falls back to a framework font, so the bar still has text.
    if (looksLikeFont (fontData, fontDataSize))
        typeface = juce::Typeface::createSystemTypefaceFor (fontData, fontDataSize);

    // A face that opened without a family name is no usable face either.
    if (typeface != nullptr && typeface->getName().isEmpty())
        typeface = nullptr;

    if (typeface != nullptr)
        setDefaultSansSerifTypeface (typeface);
}

PresetBar::LookAndFeel::~LookAndFeel() = default;

void PresetBar::LookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
    // The backdrop artwork holds the button shapes.
}

void PresetBar::LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The arrow buttons are recognised by their text, so changing that text would make it appear
    // on top of the printed arrows.
    const auto text = button.getButtonText();
    if (text == "<" || text == ">")
        return; // these glyphs are printed on the backdrop

    // isEnabled() is false when the button or any of its parents is disabled.
    g.setColour (button.isEnabled() ? juce::Colour (paperColours::presetWord)
                                    : juce::Colour (paperColours::presetWordDisabled));
    // A button 20 pixels high gets a 12.4 pixel font; from about 27 pixels upwards the limit of 17
    // holds.
    g.setFont (paperFont (juce::jmin (0.62f * (float)button.getHeight(), 17.0f)));
    g.drawFittedText (text, button.getLocalBounds().reduced (3), juce::Justification::centred, 1);
}

juce::Font PresetBar::LookAndFeel::getPopupMenuFont()
{
    return paperFont (16.0f);
}

void PresetBar::LookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // The field and its chevron are part of the backdrop artwork.
}

juce::Font PresetBar::LookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return paperFont (juce::jmin (0.65f * (float)box.getHeight(), 17.0f));
}

// Serves the editor's own captions as well as this bar, so the case of a missing typeface is
// handled here for both.
juce::Font PresetBar::LookAndFeel::paperFont (float height) const
{
    if (typeface == nullptr)
        return juce::Font (height, juce::Font::plain);
    return juce::Font (typeface).withHeight (height);
}
} // namespace ombrelo
