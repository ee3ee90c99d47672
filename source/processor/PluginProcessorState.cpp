#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "presets/PresetFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
namespace ids = ombrelo::ids;

// "VC2!" read as a little-endian 32-bit integer
constexpr juce::uint32 stateMagic = 0x21324356;
constexpr int stateHeaderBytes = 8;

const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};

bool hasParameterEntry (const juce::ValueTree& tree, const char* parameterID)
{
    for (const auto& child : tree)
        if (child.getProperty (idProperty).toString() == parameterID)
            return true;

    return false;
}

float defaultPlainValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}

// The leading decimal number of a "value" text, as the framework reads it, except that an
// exponent of more than four digits is cut to 9999 first (the framework's reader overflows an int
// on longer ones; the number is infinite or zero either way).
float numberOf (const juce::var& value)
{
    if (!value.isString())
        return static_cast<float> (value);

    const auto text = value.toString();
    auto p = text.getCharPointer().findEndOfWhitespace();
    juce::String number;
    bool hasDigits = false;

    if (*p == '-' || *p == '+')
        number += juce::String::charToString (p.getAndAdvance());

    for (; p.isDigit() || *p == '.'; ++p)
    {
        hasDigits = hasDigits || p.isDigit();
        number += juce::String::charToString (*p);
    }

    if (!hasDigits)
        return static_cast<float> (text.getDoubleValue()); // "nan", "inf" or no number: no exponent is read

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        juce::String exponent =
            (*p == '-' || *p == '+') ? juce::String::charToString (p.getAndAdvance()) : juce::String();

        while (*p == '0')
            ++p;

        int digits = 0;
        for (; p.isDigit(); ++p)
            if (++digits <= 4)
                exponent += juce::String::charToString (*p);

        if (digits > 4)
            exponent = exponent.retainCharacters ("+-") + "9999";

        if (digits > 0)
            number << "e" << exponent;
    }

    return static_cast<float> (number.getDoubleValue());
}

// Every entry ends up with a usable "value", so the live state always carries all 17 values:
// an entry without one, or with one that is not a finite number, stands for the default, and a
// parameter without an entry gets one holding its current value. The framework would leave such
// entries without a value until the parameter next moves, and a later save would lose it.
void completeEntries (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        if (auto* p = parameters.getParameter (child.getProperty (idProperty).toString()))
        {
            const auto* value = child.getPropertyPointer (valueProperty);
            const float v = value != nullptr ? numberOf (*value) : std::numeric_limits<float>::quiet_NaN();
            child.setProperty (valueProperty, std::isfinite (v) ? v : defaultPlainValue (*p), nullptr);
        }
    }

    // ascending byte order of the IDs, the order in which fresh states list them
    std::vector<juce::String> sortedIDs (std::begin (ids::all), std::end (ids::all));
    std::sort (sortedIDs.begin(), sortedIDs.end(),
               [] (const juce::String& a, const juce::String& b)
               { return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0; });

    for (const auto& id : sortedIDs)
    {
        if (hasParameterEntry (tree, id.toRawUTF8()))
            continue;

        if (auto* p = parameters.getParameter (id))
        {
            const float current = parameters.getRawParameterValue (id)->load();
            juce::ValueTree entry ("PARAM");
            entry.setProperty (idProperty, id, nullptr);
            entry.setProperty (valueProperty, std::isfinite (current) ? current : defaultPlainValue (*p), nullptr);
            tree.appendChild (entry, nullptr);
        }
    }
}

// The XML text of a state block, or nothing when the bytes are not UTF-8 (the parser steps over
// a cut-short character without looking, past the end of the text). The bytes are copied with a
// closing zero so that no check reads past the host's block.
std::optional<juce::String> stateText (const char* text, int numBytes)
{
    juce::HeapBlock<char> padded (static_cast<size_t> (numBytes) + 4, true);
    std::memcpy (padded.get(), text, static_cast<size_t> (numBytes));

    if (!juce::CharPointer_UTF8::isValidString (padded.get(), numBytes))
        return std::nullopt;

    return juce::String::fromUTF8 (padded.get(), numBytes);
}
} // namespace

void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    juce::String kind, name;
    {
        const juce::ScopedLock lock (presetLock);
        kind = selectedPresetKind;
        name = selectedPresetName;
    }

    state.removeProperty (selectedPresetKindProperty, nullptr);
    state.removeProperty (selectedPresetNameProperty, nullptr);

    if (kind.isNotEmpty() && name.isNotEmpty())
    {
        state.setProperty (selectedPresetKindProperty, kind, nullptr);
        state.setProperty (selectedPresetNameProperty, name, nullptr);
    }

    const auto xml = state.createXml();
    if (xml == nullptr)
        return;

    destData.reset();
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt (static_cast<int> (stateMagic));
        out.writeInt (0); // length, filled in below
        xml->writeTo (out);
        out.writeByte (0);
    }

    const auto length = static_cast<juce::uint32> (destData.getSize() - 9);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &littleEndian, sizeof (littleEndian));
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateHeaderBytes)
        return;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return;

    const auto declared = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared <= 0)
        return;

    // a length beyond the block is cut to the bytes actually there
    const int length = std::min (declared, sizeInBytes - stateHeaderBytes);
    const auto text = stateText (bytes + stateHeaderBytes, length);
    if (!text)
        return;

    // the same document as a preset file, read by the same parser
    auto tree = ombrelo::parsePresetText (*text);
    if (!tree)
        return;

    const auto kind = tree->getProperty (selectedPresetKindProperty).toString();
    const auto name = tree->getProperty (selectedPresetNameProperty).toString();
    tree->removeProperty (selectedPresetKindProperty, nullptr);
    tree->removeProperty (selectedPresetNameProperty, nullptr);

    restoreParameterState (*tree);
    setSelectedPreset (kind, name);
}

void CorvaneAudioProcessor::restoreParameterState (juce::ValueTree tree)
{
    if (!tree.isValid())
        return;

    // the live state never carries the selection, whichever way the tree came in
    tree.removeProperty (selectedPresetKindProperty, nullptr);
    tree.removeProperty (selectedPresetNameProperty, nullptr);

    const bool hasAllOctaveLevels = hasParameterEntry (tree, ids::octaveLow) &&
                                    hasParameterEntry (tree, ids::octaveNormal) &&
                                    hasParameterEntry (tree, ids::octaveHigh);
    const bool hasOutput = hasParameterEntry (tree, ids::output);

    completeEntries (tree, parameters);

    // takes the tree's own lock and connects every entry to its parameter (clamped, snapped)
    parameters.replaceState (tree);
    // the replace tells the host only of the values that changed
    reportValuesToLv2Host();

    // states from before the output level existed play at unity
    if (!hasOutput)
        setParameterPlain (ids::output, 0.0f);

    if (hasAllOctaveLevels)
        return;

    // Older states had one octave mode with a blend; turn it into the three levels with an
    // equal-power crossfade between the unshifted and the shifted voice.
    const auto plain = [this] (const char* id)
    {
        const float v = parameters.getRawParameterValue (id)->load();
        return std::isfinite (v) ? v : defaultPlainValue (*parameters.getParameter (id));
    };

    const int mode = static_cast<int> (plain (ids::octaveMode));
    const float x = 0.01f * plain (ids::octaveBlend);
    const float theta = x < 0.0f ? 0.0f : std::min (x, 1.0f) * 1.5707964f;
    const float s = 100.0f * std::sin (theta);
    const float c = 100.0f * std::cos (theta);

    setParameterPlain (ids::octaveLow, mode >= 2 ? s : 0.0f);
    setParameterPlain (ids::octaveNormal, mode >= 1 ? c : 100.0f);
    setParameterPlain (ids::octaveHigh, mode == 1 ? s : 0.0f);
}

void CorvaneAudioProcessor::setSelectedPreset (const juce::String& kind, const juce::String& name)
{
    const bool valid = (kind == "factory" || kind == "user") && name.isNotEmpty();

    const juce::ScopedLock lock (presetLock);
    selectedPresetKind = valid ? kind : juce::String();
    selectedPresetName = valid ? name : juce::String();
}
