#pragma once

#include "presets/PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace ombrelo
{
class OmbreloAudioProcessor;

// A host state block: the magic "VC2!", the length of the text, the XML document (the same as a
// preset file's) and a closing zero. Our states hold about two kilobytes; a block whose text runs
// longer than maxStateTextBytes is junk and is refused unread.
constexpr juce::int64 maxStateTextBytes = maxPresetFileBytes;

struct StateContent
{
    juce::ValueTree parameters; // root "PARAMETERS", without the selected-preset attributes
    juce::String presetKind, presetName;
};

// The content of a state block, or nothing when the block is unusable, with the reason in words
// for a command line in `whyNot`.
std::optional<StateContent> parseStateBlock (const void* data, size_t numBytes, juce::String* whyNot = nullptr);

// For command-line tools, which must tell the user when a file they named could not be used. Each
// reads one file (a regular file of bounded size only), makes it live in `processor` as the
// plug-in would and returns an empty string; or changes nothing and returns why the file is not
// a usable state or preset.
juce::String loadStateFile (OmbreloAudioProcessor& processor, const juce::File& file);
juce::String loadPresetFile (OmbreloAudioProcessor& processor, const juce::File& file);
} // namespace ombrelo
