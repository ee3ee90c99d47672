#include "SavedState.h"

#include "PluginProcessor.h"

#include <cstring>

namespace ombrelo
{
namespace
{
    // "VC2!" read as a little-endian 32-bit integer
    constexpr juce::uint32 stateMagic = 0x21324356;
    constexpr size_t stateHeaderBytes = 8;

    std::nullopt_t refuse (juce::String* whyNot, const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return std::nullopt;
    }
} // namespace

std::optional<StateContent> parseStateBlock (const void* data, size_t numBytes, juce::String* whyNot)
{
    if (data == nullptr || numBytes <= stateHeaderBytes)
        return refuse (whyNot, "it is shorter than a state's 8-byte header");

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return refuse (whyNot, "it does not begin with the state magic \"VC2!\"");

    const auto declared = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared <= 0)
        return refuse (whyNot, "its declared text length is " + juce::String (declared));

    // a length beyond the block is cut to the bytes actually there
    const auto length = std::min (static_cast<size_t> (declared), numBytes - stateHeaderBytes);
    if (length > static_cast<size_t> (maxStateTextBytes))
        return refuse (whyNot, "its text is longer than " + juce::String (maxStateTextBytes) + " bytes");

    // Copied with a closing zero so that no check reads past the host's block. Text that is not
    // UTF-8 is refused: the parser steps over a cut-short character without looking, past the end.
    juce::HeapBlock<char> padded (length + 4, true);
    std::memcpy (padded.get(), bytes + stateHeaderBytes, length);

    if (!juce::CharPointer_UTF8::isValidString (padded.get(), static_cast<int> (length)))
        return refuse (whyNot, "its text is not UTF-8");

    // the same document as a preset file, read by the same parser
    auto tree = parsePresetText (juce::String::fromUTF8 (padded.get(), static_cast<int> (length)), whyNot);
    if (!tree)
        return std::nullopt;

    StateContent content;
    content.presetKind = tree->getProperty (ombrelo::selectedPresetKindProperty).toString();
    content.presetName = tree->getProperty (ombrelo::selectedPresetNameProperty).toString();
    tree->removeProperty (ombrelo::selectedPresetKindProperty, nullptr);
    tree->removeProperty (ombrelo::selectedPresetNameProperty, nullptr);
    content.parameters = *tree;
    return content;
}

juce::String loadStateFile (OmbreloAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::String whyNot;

    if (!readSmallRegularFile (file, static_cast<juce::int64> (stateHeaderBytes) + maxStateTextBytes + 1, bytes,
                               &whyNot))
        return whyNot;

    if (!parseStateBlock (bytes.getData(), bytes.getSize(), &whyNot))
        return whyNot;

    // through the host's own call, so the tool restores exactly what a host would
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    return {};
}

juce::String loadPresetFile (OmbreloAudioProcessor& processor, const juce::File& file)
{
    juce::String whyNot;
    const auto tree = readPresetFile (file, &whyNot);
    if (!tree)
        return whyNot;

    processor.restoreParameterState (*tree);
    return {};
}
} // namespace ombrelo
