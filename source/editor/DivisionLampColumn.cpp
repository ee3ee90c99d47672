/*
 * Draws the sync lamp with the division lamps and turns a chosen division into parameter writes.
 * The constructor looks up three raw parameter values, and currentState copies them with the clock
 * into a State, so one frame can draw from one snapshot. drawHoles paints the unlit base that
 * drawLitLamps has to go over, and it stamps the division holes only once takeArtwork has supplied
 * the patch. setDivision writes through the parameters, so a change shows in the next State taken.
 */
#include "DivisionLampColumn.h"

#include "editor/PaintShapes.h"
#include "editor/PaperColours.h"

namespace ombrelo
{
namespace
{
    // A parameter id that was not found reads as 0, which for sync means off.
    float valueOf (const std::atomic<float>* value)
    {
        return value != nullptr ? value->load() : 0.0f;
    }

    juce::uint8 alphaByte (float value)
    {
        // Only the top is capped, so callers must pass nothing negative.
        return (juce::uint8)juce::jmin (255, juce::roundToInt (value));
    }

    juce::Colour withAlphaByte (std::uint32_t rgb, juce::uint8 alpha)
    {
        return juce::Colour (((juce::uint32)alpha << 24) | (rgb & 0x00ffffffu));
    }
} // namespace

DivisionLampColumn::DivisionLampColumn (juce::AudioProcessorValueTreeState& state)
    : parameters (state), syncValue (state.getRawParameterValue (ids::sync)),
      dottedValue (state.getRawParameterValue (ids::dotted)), divisionValue (state.getRawParameterValue (ids::division))
{
}

void DivisionLampColumn::takeArtwork (const juce::Image& background)
{
    const auto& r = divisionLampOffSourceRect;
    // An invalid background leaves an empty patch, and drawHoles then skips the stamping.
    lampOffPatch = background.isValid() ? background.getClippedImage ({r.x, r.y, r.width, r.height}) : juce::Image();
}

DivisionLampColumn::State DivisionLampColumn::currentState() const
{
    State state;
    state.sync = valueOf (syncValue);
    state.dotted = valueOf (dottedValue);
    state.division = valueOf (divisionValue);
    state.timeSeconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    return state;
}

void DivisionLampColumn::drawHoles (juce::Graphics& g, const ArtworkLayout& layout) const
{
    const auto sx = layout.scaleX(), sy = layout.scaleY();

    // Side of the stamped patch; width and height both use the x scale, so it stays square when
    // the two scales differ.
    const float q = 26.0f * sx;
    if (lampOffPatch.isValid())
        for (const auto& p : divisionLightPoints)
            g.drawImage (lampOffPatch, {p.x * sx - q / 2.0f, p.y * sy - q / 2.0f, q, q});

    const juce::Point<float> socket (syncLampCentre.x * sx, syncLampCentre.y * sy);
    const float socketRadius = 12.5f * sx;
    g.setColour (juce::Colour (paperColours::syncSocket));
    fillCircle (g, socket, socketRadius);
    g.setColour (juce::Colour (paperColours::syncSocketRim));
    drawCircle (g, socket, socketRadius, juce::jmax (1.0f, 1.5f * sx));
}

void DivisionLampColumn::drawLitLamps (juce::Graphics& g, const ArtworkLayout& layout, const State& state) const
{
    if (state.sync < 0.5f)
        return;

    const auto sx = layout.scaleX(), sy = layout.scaleY();

    const auto litLamp = [&g, sx, sy] (ArtworkPoint p, float strength)
    {
        const float a = juce::jlimit (0.0f, 1.0f, strength);
        const juce::Point<float> c (p.x * sx, p.y * sy);
        const float k = sx;

        const float glowRadius = 13.0f * k;
        g.setGradientFill (juce::ColourGradient (withAlphaByte (paperColours::lampGlowRgb, alphaByte (204.0f * a)), c,
                                                 withAlphaByte (paperColours::lampGlowRgb, 0), {c.x + glowRadius, c.y},
                                                 true));
        fillCircle (g, c, glowRadius);

        const float b = 6.5f * k;
        // The body keeps a floor under its alpha, so a pulsing lamp dims without going out:
        // strength 0.35 gives 0.35 + 0.65 * 0.35 = 0.5775, an alpha of 147.
        g.setColour (withAlphaByte (paperColours::lampBodyRgb, alphaByte (255.0f * (0.35f + 0.65f * a))));
        fillCircle (g, c, b);

        g.setColour (withAlphaByte (paperColours::lampHighlightRgb, alphaByte (255.0f * (0.3f + 0.7f * a))));
        g.fillEllipse (c.x - 0.35f * b, c.y - 0.45f * b, 0.7f * b, 0.7f * b);
    };

    litLamp (syncLampCentre, 1.0f);
    litLamp (divisionLightPoints[(size_t)litIndex (state)], intensity (state));
}

void DivisionLampColumn::writeGesture (const char* parameterID, float normalisedValue)
{
    if (auto* parameter = parameters.getParameter (parameterID))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

void DivisionLampColumn::setDivision (int index, bool fromClick)
{
    // All three old values are read before the first write, since the choice depends on them: with
    // sync off, a click on the lit lamp must clear dotted time, and reading sync after its write
    // would turn that into a flip.
    const auto writes =
        DivisionLamps::choose (index, fromClick, valueOf (divisionValue), valueOf (syncValue), valueOf (dottedValue));

    writeGesture (ids::division, writes.division);
    writeGesture (ids::dotted, writes.dotted);
    writeGesture (ids::sync, writes.sync);
}

int DivisionLampColumn::divisionAfterWheel (float wheelDeltaY) const
{
    return DivisionLamps::afterWheel (valueOf (divisionValue), wheelDeltaY);
}
} // namespace ombrelo
