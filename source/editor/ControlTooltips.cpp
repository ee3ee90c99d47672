/*
 * Builds the hover text of a control by filling a fixed template with values from the parameter's
 * descriptor. controlTooltip finds the parameter's row, then swaps the placeholders one after
 * another, formatting numbers through number and the unit through unitSuffix. Nothing is cached,
 * so each call builds the string afresh.
 */
#include "ControlTooltips.h"

#include "processor/ParameterIds.h"

#include <cmath>

namespace ombrelo
{
namespace
{
    // In each text, {NAME} is the parameter's name in capitals, {min}, {max} and {default} its
    // plain values and {unit} its unit as unitSuffix gives it. UTF-8.
    struct TipRow
    {
        Param param;
        const char* text;
    };

    // A hex escape swallows every hex digit that follows it, so the literals break after \xb1 and
    // \x92 to keep the 31 and the 6 out of the escape.
    constexpr TipRow tipRows[] = {
        {Param::time, "{NAME} \xe2\x80\xa2 {min}\xe2\x80\x93{max}{unit}"},
        {Param::feedback, "{NAME} \xe2\x80\xa2 {min}\xe2\x80\x93{max}{unit}"},
        {Param::fade, "{NAME} - wet repeat attack, {min} to {max}{unit}"},
        {Param::age, "{NAME} \xe2\x80\xa2 {min}\xe2\x80\x93{max}{unit}"},
        {Param::spread, "{NAME} \xe2\x80\xa2 {min}\xe2\x80\x93{max}{unit}"},
        {Param::mix, "{NAME} \xe2\x80\xa2 Dry/Wet"},
        {Param::ageMotion, "{NAME} \xe2\x80\xa2 random \xc2\xb1"
                           "31-cent wow/flutter and short tape dropouts up to \xe2\x88\x92"
                           "6 dB"},
        {Param::output, "{NAME} - total output gain; double-click for {default}{unit}"},
        // the sliders go by the words printed beside them, not by the parameter names
        {Param::octaveLow, "LOW \xe2\x80\xa2 octave-down level (85 Hz high-pass)"},
        {Param::octaveNormal, "NORMAL \xe2\x80\xa2 unshifted reverse-delay level"},
        {Param::octaveHigh, "HIGH \xe2\x80\xa2 octave-up level (4.8 kHz low-pass)"},
        {Param::freeze, "{NAME}"},
        {Param::sync, "{NAME} on/off \xe2\x80\xa2 click an active division again for dotted time"},
    };

    juce::String number (float value)
    {
        // A whole value goes through int to lose its decimals: 20.0 reads 20, while 0.5 stays 0.5.
        return value == std::floor (value) ? juce::String ((int)value) : juce::String (value);
    }

} // namespace

juce::String unitSuffix (Param param)
{
    const juce::String unit (descriptorOf (param).label);
    // An empty unit stays empty, so no stray space trails the value.
    return unit.isEmpty() || unit == "%" ? unit : " " + unit;
}

juce::String controlTooltip (Param param)
{
    // A parameter without a row, such as division, falls through to an empty string.
    for (const auto& row : tipRows)
    {
        if (row.param != param)
            continue;
        const auto& d = descriptorOf (param);
        return juce::String (juce::CharPointer_UTF8 (row.text))
            .replace ("{NAME}", juce::String (d.name).toUpperCase())
            .replace ("{min}", number (d.minimum))
            .replace ("{max}", number (d.maximum))
            .replace ("{default}", number (d.defaultValue))
            .replace ("{unit}", unitSuffix (param));
    }
    return {};
}
} // namespace ombrelo
