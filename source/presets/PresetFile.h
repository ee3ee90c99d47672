#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace ombrelo
{
// Reads a user preset file: its text (at most maxPresetFileBytes, from a regular file only)
// parsed as XML with a root "PARAMETERS" in any case. Nothing the file points to is opened. Empty
// when unusable, which includes text with a document type declaration, a processing instruction
// after the XML declaration, an attribute named twice, markup left open at the end or more than
// maxMarkupCount tags. parsePresetText is the same parser for text in memory (host states use it).
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;
std::optional<juce::ValueTree> readPresetFile (const juce::File& file);
std::optional<juce::ValueTree> parsePresetText (const juce::String& text);

// The bytes of a preset file as readPresetFile takes them (a byte-order mark is allowed). The
// selected-preset attributes, which only host states carry, are dropped from the result.
std::optional<juce::ValueTree> parsePresetData (const void* data, size_t numBytes);

// Documents with more markup than this are refused: ours hold a few dozen tags, and the parser
// recurses once per nesting level.
constexpr int maxMarkupCount = 1024;

// The text of a preset file for a parameter state (a copy from the parameter tree): the XML
// document in the framework's default text form, without the selected-preset attributes.
juce::String createPresetText (juce::ValueTree state);
} // namespace ombrelo
