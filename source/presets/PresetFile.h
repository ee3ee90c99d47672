#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace ombrelo
{
// Reads a user preset file: its text (at most maxPresetFileBytes, from a regular file only)
// parsed as XML with a root "PARAMETERS" in any case. Nothing the file points to is opened. Empty
// when unusable, which includes text with a document type declaration, a processing instruction
// after the XML declaration, an attribute named twice, markup left open at the end, more than
// maxMarkupCount tags, maxAttributeCount attributes or maxReferenceCount character references.
// parsePresetText is the same parser for text in memory (host states use it). Each of them can say
// why a text was refused, in words for a command line, through `whyNot`.
constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;
std::optional<juce::ValueTree> readPresetFile (const juce::File& file, juce::String* whyNot = nullptr);
std::optional<juce::ValueTree> parsePresetText (const juce::String& text, juce::String* whyNot = nullptr);

// The bytes of a preset file as readPresetFile takes them (a byte-order mark is allowed). The
// selected-preset attributes, which only host states carry, are dropped from the result.
std::optional<juce::ValueTree> parsePresetData (const void* data, size_t numBytes, juce::String* whyNot = nullptr);

// Reads a whole regular file of at most `limit` bytes without blocking on pipes or devices; false
// (with the reason in `whyNot`) for anything else.
bool readSmallRegularFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& out,
                           juce::String* whyNot = nullptr);

// Documents with more markup than this are refused: ours hold a few dozen tags, and the parser
// recurses once per nesting level.
constexpr int maxMarkupCount = 1024;

// Ours carry two attributes per parameter and two on the root; the parser files every attribute
// name in a program-wide pool, so a document with thousands of them is junk that costs time.
constexpr int maxAttributeCount = 4096;

// Character references ("&amp;", "&#233;") appear only in preset names, at most one per character
// of a file name; the parser copies the whole value read so far at each one, so a value made of
// them costs time quadratic in its length.
constexpr int maxReferenceCount = 1024;

// Why the framework's XML parser would misbehave on `text`, or nullptr: the checks above that
// every state and preset passes, for other documents that parser reads (the Standalone's settings).
const char* xmlMarkupProblem (const juce::String& text);

// The text of a preset file for a parameter state (a copy from the parameter tree): the XML
// document in the framework's default text form, without the selected-preset attributes.
juce::String createPresetText (juce::ValueTree state);
} // namespace ombrelo
