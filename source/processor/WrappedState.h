#pragma once

#include "SavedState.h"

#include <optional>

namespace ombrelo
{
// How the framework's wrappers carry our state block, read strictly before the framework's own
// readers see it: those trust every size field they meet, so a damaged one makes them allocate
// without bound or read outside the block.

// The longest state block a wrapper can hand back to us: the header, the longest text we take and
// the closing zero.
constexpr size_t maxWrappedStateBytes = 8 + static_cast<size_t> (maxStateTextBytes) + 1;

// The framework's text form of a block (the LV2 state string, the Standalone's saved "filterState"):
// the byte count in decimal, a dot, then one character of its 64-letter table per six bits. The
// block, or nothing when the count is not a plain positive number of at most maxWrappedStateBytes,
// or the characters are not exactly the ones that many bytes take.
std::optional<juce::MemoryBlock> decodeStateText (juce::StringRef text);

// A VST3 chunk as the framework's wrapper writes it: our block, then eight zero bytes, the
// wrapper's own small tree (only its bypass switch), the tree's size as a 64-bit little-endian
// number and the word "JUCEPrivateData". A chunk without that closing word is all ours.
struct Vst3Chunk
{
    size_t stateBytes = 0;      // our block, from the start of the chunk
    std::optional<bool> bypass; // the wrapper's switch, when the chunk carries one
};

// The parts of a chunk, or nothing when the wrapper's trailer is damaged: its size field pointing
// outside the chunk, or a tree that is not the one the wrapper writes.
std::optional<Vst3Chunk> readVst3Chunk (const void* data, size_t numBytes);
} // namespace ombrelo
