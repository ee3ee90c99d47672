#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "SavedState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>

namespace ombrelo
{
namespace
{
    const juce::Identifier idProperty{"id"};
    const juce::Identifier valueProperty{"value"};
    const juce::Identifier rootType{"PARAMETERS"};
    const juce::Identifier entryType{"PARAM"};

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

    // The leading decimal number of a "value" text: white space, a sign, digits with at most one
    // point and an optional exponent; what follows is ignored, and text without digits reads as the
    // framework reads it ("nan", "inf", otherwise zero). One pass over the text whatever its length:
    // digits past the first few dozen cannot change a float, and the exponent is summed in 64 bits
    // with saturation, so neither a long mantissa nor a long exponent costs more than its reading.
    float numberOf (const juce::var& value)
    {
        if (!value.isString())
            return static_cast<float> (value);

        const auto text = value.toString();
        auto p = text.getCharPointer().findEndOfWhitespace();

        constexpr size_t keptDigits = 40;
        constexpr juce::int64 exponentLimit = 100000; // far beyond any double either way

        std::string digits = *p == '-' ? "-" : "";
        if (*p == '-' || *p == '+')
            ++p;

        const auto signLength = digits.size();
        juce::int64 scale = 0; // value = digits x 10^scale
        bool anyDigit = false, pointSeen = false;

        for (;; ++p)
        {
            if (*p == '.' && !pointSeen)
            {
                pointSeen = true;
                continue;
            }

            if (!p.isDigit())
                break;

            anyDigit = true;
            const bool significant = digits.size() > signLength || *p != '0';

            if (significant && digits.size() - signLength < keptDigits)
            {
                digits += static_cast<char> (*p);
                scale -= pointSeen ? 1 : 0;
            }
            else if (significant)
            {
                scale += pointSeen ? 0 : 1; // an integer digit dropped past the kept ones
            }
            else
            {
                scale -= pointSeen ? 1 : 0; // a leading zero after the point
            }
        }

        if (!anyDigit)
            return static_cast<float> (text.getDoubleValue());

        if (digits.size() == signLength)
            return digits.empty() ? 0.0f : -0.0f;

        if (*p == 'e' || *p == 'E')
        {
            auto e = p + 1;
            const bool negativeExponent = *e == '-';
            if (*e == '-' || *e == '+')
                ++e;

            juce::int64 exponent = 0;
            for (; e.isDigit(); ++e)
                exponent = std::min (exponent * 10 + static_cast<int> (*e - '0'), exponentLimit);

            scale += negativeExponent ? -exponent : exponent;
        }

        scale = std::clamp (scale, -exponentLimit, exponentLimit);
        digits += "e" + std::to_string (scale);

        // digits, a sign and an exponent only: no decimal point, so the locale cannot matter
        return static_cast<float> (std::strtod (digits.c_str(), nullptr));
    }

    // A plain value as the parameter holds it: clamped to its range and snapped to its step.
    float heldValue (const juce::RangedAudioParameter& p, float plain)
    {
        return p.convertFrom0to1 (p.convertTo0to1 (plain));
    }

    // The tree that becomes the live state: one "PARAM" entry per parameter with its id and a usable
    // value, and nothing else. Unknown ids, other attributes and other elements are dropped, so junk
    // in a document neither lingers in the live state nor goes out again with every save. An entry
    // without a value, or with one that is not a finite number, stands for the default; of two
    // entries for one parameter the later one counts, as with the framework; a parameter without an
    // entry gets one holding its current value (the framework would leave such entries without a
    // value until the parameter next moved, and a save in between would lose it).
    juce::ValueTree liveStateFor (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
    {
        std::map<juce::String, int> lastEntry;
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto id = tree.getChild (i).getProperty (idProperty).toString();
            if (parameters.getParameter (id) != nullptr)
                lastEntry[id] = i;
        }

        juce::ValueTree live (rootType);

        // entries in the order of the document
        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto child = tree.getChild (i);
            const auto id = child.getProperty (idProperty).toString();
            const auto found = lastEntry.find (id);
            if (found == lastEntry.end() || found->second != i)
                continue;

            auto& p = *parameters.getParameter (id);
            const auto* value = child.getPropertyPointer (valueProperty);
            const float v = value != nullptr ? numberOf (*value) : std::numeric_limits<float>::quiet_NaN();

            juce::ValueTree entry (entryType);
            entry.setProperty (idProperty, id, nullptr);
            entry.setProperty (valueProperty, heldValue (p, std::isfinite (v) ? v : defaultPlainValue (p)), nullptr);
            live.appendChild (entry, nullptr);
        }

        // then the missing ones, in ascending byte order of the IDs, the order in which fresh states
        // list them
        std::vector<juce::String> sortedIDs (std::begin (ids::all), std::end (ids::all));
        std::sort (sortedIDs.begin(), sortedIDs.end(),
                   [] (const juce::String& a, const juce::String& b)
                   { return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0; });

        for (const auto& id : sortedIDs)
        {
            if (lastEntry.count (id) != 0)
                continue;

            if (auto* p = parameters.getParameter (id))
            {
                const float current = parameters.getRawParameterValue (id)->load();
                juce::ValueTree entry (entryType);
                entry.setProperty (idProperty, id, nullptr);
                entry.setProperty (valueProperty, std::isfinite (current) ? current : defaultPlainValue (*p), nullptr);
                live.appendChild (entry, nullptr);
            }
        }

        return live;
    }

    // The framework skips a parameter whose plain value already equals the restored one. A switch
    // keeps the raw value the host last wrote (0.48 is "off" as well as 0.03), so after such a skip it
    // would go on reporting that in-between value to the host instead of the one just restored.
    void reportHeldValues (juce::AudioProcessorValueTreeState& parameters)
    {
        for (const auto* id : ids::all)
        {
            auto* p = parameters.getParameter (id);
            if (p == nullptr || !p->isDiscrete())
                continue;

            const float held = p->convertTo0to1 (parameters.getRawParameterValue (id)->load());
            if (p->getValue() != held)
                p->setValueNotifyingHost (held);
        }
    }
} // namespace

void OmbreloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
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
        out.write ("VC2!", 4);
        out.writeInt (0); // length, filled in below
        xml->writeTo (out);
        out.writeByte (0);
    }

    const auto length = static_cast<juce::uint32> (destData.getSize() - 9);
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &littleEndian, sizeof (littleEndian));
}

void OmbreloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // anything unusable is ignored: a host has no one to tell
    const auto content = parseStateBlock (data, static_cast<size_t> (sizeInBytes));
    if (!content)
        return;

    restoreParameterState (content->parameters);
    setSelectedPreset (content->presetKind, content->presetName);
}

void OmbreloAudioProcessor::restoreParameterState (juce::ValueTree tree)
{
    if (!tree.isValid())
        return;

    const bool hasAllOctaveLevels = hasParameterEntry (tree, ids::octaveLow) &&
                                    hasParameterEntry (tree, ids::octaveNormal) &&
                                    hasParameterEntry (tree, ids::octaveHigh);
    const bool hasOutput = hasParameterEntry (tree, ids::output);

    // takes the tree's own lock and connects every entry to its parameter
    parameters.replaceState (liveStateFor (tree, parameters));
    reportHeldValues (parameters);
    // the replace and the switch report tell the host only of the values that changed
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

void OmbreloAudioProcessor::setSelectedPreset (const juce::String& kind, const juce::String& name)
{
    const bool valid = (kind == "factory" || kind == "user") && name.isNotEmpty();

    const juce::ScopedLock lock (presetLock);
    selectedPresetKind = valid ? kind : juce::String();
    selectedPresetName = valid ? name : juce::String();
}

SelectedPreset OmbreloAudioProcessor::getSelectedPreset() const
{
    const juce::ScopedLock lock (presetLock);
    return {selectedPresetKind, selectedPresetName};
}
} // namespace ombrelo
