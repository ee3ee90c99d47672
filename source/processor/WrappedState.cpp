#include "WrappedState.h"

#include <cstring>
#include <string>

namespace ombrelo
{
namespace
{
    // the framework's table: the character for six bits b is table[b]
    constexpr char base64Table[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    int sixBitsOf (juce::juce_wchar c)
    {
        const auto* found = c > 0 && c < 128 ? std::strchr (base64Table, static_cast<int> (c)) : nullptr;
        return found != nullptr ? static_cast<int> (found - base64Table) : -1;
    }

    constexpr const char* privateDataWord = "JUCEPrivateData";
    constexpr const char* bypassName = "Bypass";
    constexpr size_t privateDataWordBytes = 15;
    constexpr size_t chunkSizeFieldBytes = 8;

    // the wrapper's tree holds one or two entries; more than this is not its tree
    constexpr int maxPrivateEntries = 16;

    enum VarMarker : juce::uint8
    {
        varInt = 1,
        varTrue = 2,
        varFalse = 3
    };

    // Reads the framework's binary value-tree form over a fixed span, refusing anything that does
    // not fit inside it.
    class SpanReader
    {
    public:
        SpanReader (const juce::uint8* start, size_t numBytes) : pos (start), end (start + numBytes) {}

        bool atEnd() const { return pos == end; }
        size_t remaining() const { return static_cast<size_t> (end - pos); }

        std::optional<juce::uint8> byte()
        {
            if (pos == end)
                return std::nullopt;
            return *pos++;
        }

        // a zero-terminated string, without its zero
        std::optional<std::string> string()
        {
            const auto* zero = static_cast<const juce::uint8*> (std::memchr (pos, 0, remaining()));
            if (zero == nullptr)
                return std::nullopt;
            std::string s (reinterpret_cast<const char*> (pos), static_cast<size_t> (zero - pos));
            pos = zero + 1;
            return s;
        }

        // the framework's compressed integer: a byte with the count of value bytes (at most four)
        // and the sign in its top bit, then the value in little-endian order
        std::optional<juce::int64> compressedInt()
        {
            const auto head = byte();
            if (!head)
                return std::nullopt;

            const int count = *head & 0x7f;
            if (count > 4 || remaining() < static_cast<size_t> (count))
                return std::nullopt;

            juce::int64 value = 0;
            for (int i = 0; i < count; ++i)
                value |= static_cast<juce::int64> (*pos++) << (8 * i);

            return (*head & 0x80) != 0 ? -value : value;
        }

        bool skip (size_t n)
        {
            if (n > remaining())
                return false;
            pos += n;
            return true;
        }

    private:
        const juce::uint8* pos;
        const juce::uint8* end;
    };

    // The wrapper's tree: its type, the entries (name and value) and no children, filling the span
    // exactly. The bypass entry is read as the wrapper reads it (a switch or a whole number), any
    // other entry is stepped over by its size.
    std::optional<std::optional<bool>> readPrivateTree (const juce::uint8* data, size_t numBytes)
    {
        SpanReader in (data, numBytes);

        const auto type = in.string();
        const auto entries = in.compressedInt();
        if (!type || *type != privateDataWord || !entries || *entries < 0 || *entries > maxPrivateEntries)
            return std::nullopt;

        std::optional<bool> bypass;
        for (juce::int64 i = 0; i < *entries; ++i)
        {
            const auto name = in.string();
            const auto valueBytes = in.compressedInt();
            if (!name || name->empty() || !valueBytes || *valueBytes < 1 ||
                static_cast<juce::uint64> (*valueBytes) > in.remaining())
                return std::nullopt;

            if (*name != bypassName)
            {
                in.skip (static_cast<size_t> (*valueBytes));
                continue;
            }

            const auto marker = in.byte();
            if (*marker == varTrue || *marker == varFalse)
            {
                if (*valueBytes != 1)
                    return std::nullopt;
                bypass = *marker == varTrue;
            }
            else if (*marker == varInt && *valueBytes == 5)
            {
                const auto* b = data + (numBytes - in.remaining());
                bypass = juce::ByteOrder::littleEndianInt (b) != 0;
                in.skip (4);
            }
            else
            {
                return std::nullopt;
            }
        }

        const auto children = in.compressedInt();
        if (!children || *children != 0 || !in.atEnd())
            return std::nullopt;

        return bypass;
    }
} // namespace

std::optional<juce::MemoryBlock> decodeStateText (juce::StringRef text)
{
    auto p = text.text;

    // the count: plain decimal digits, no sign, no white space, no more than the largest block
    size_t count = 0;
    bool anyDigit = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        count = count * 10 + static_cast<size_t> (*p - '0');
        anyDigit = true;
        if (count > maxWrappedStateBytes)
            return std::nullopt;
    }

    if (!anyDigit || count == 0 || *p != '.')
        return std::nullopt;
    ++p;

    juce::MemoryBlock block (count, true);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    const size_t expectedChars = (count * 8 + 5) / 6;
    size_t chars = 0;

    for (; !p.isEmpty(); ++p, ++chars)
    {
        const int bits = sixBitsOf (*p);
        if (bits < 0 || chars == expectedChars)
            return std::nullopt;

        // six bits from bit 6 x chars upwards, the lowest bits first
        const size_t bit = chars * 6;
        const auto spread = static_cast<unsigned> (bits) << (bit % 8);
        bytes[bit / 8] |= static_cast<juce::uint8> (spread & 0xff);
        if (bit / 8 + 1 < count)
            bytes[bit / 8 + 1] |= static_cast<juce::uint8> (spread >> 8);
    }

    if (chars != expectedChars)
        return std::nullopt;

    return block;
}

std::optional<Vst3Chunk> readVst3Chunk (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (bytes == nullptr || numBytes < privateDataWordBytes ||
        std::memcmp (bytes + numBytes - privateDataWordBytes, privateDataWord, privateDataWordBytes) != 0)
        return Vst3Chunk{numBytes, std::nullopt};

    // from the end: the word, the tree's size, the tree, eight zero bytes; what is left is ours
    const size_t framing = privateDataWordBytes + 2 * chunkSizeFieldBytes;
    if (numBytes < framing)
        return std::nullopt;

    const auto treeBytes =
        juce::ByteOrder::littleEndianInt64 (bytes + numBytes - privateDataWordBytes - chunkSizeFieldBytes);
    if (treeBytes > static_cast<juce::uint64> (numBytes - framing))
        return std::nullopt;

    Vst3Chunk chunk;
    chunk.stateBytes = numBytes - framing - static_cast<size_t> (treeBytes);

    if (treeBytes > 0)
    {
        const auto bypass =
            readPrivateTree (bytes + chunk.stateBytes + chunkSizeFieldBytes, static_cast<size_t> (treeBytes));
        if (!bypass)
            return std::nullopt;
        chunk.bypass = *bypass;
    }

    // the switch goes with our values or not at all
    if (chunk.stateBytes > 0 && !parseStateBlock (bytes, chunk.stateBytes))
        return std::nullopt;

    return chunk;
}
} // namespace ombrelo
