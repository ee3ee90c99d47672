#include "PresetFile.h"

#include "processor/PluginProcessor.h"

#include <cstring>
#include <set>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ombrelo
{
namespace
{
    void removeSelectedPresetProperties (juce::ValueTree& tree)
    {
        tree.removeProperty (CorvaneAudioProcessor::selectedPresetKindProperty, nullptr);
        tree.removeProperty (CorvaneAudioProcessor::selectedPresetNameProperty, nullptr);
    }

    // Reads the whole file into `out` when it is a regular file of at most `limit` bytes. The file
    // is opened without blocking, so a pipe or a device named like a preset cannot stall the caller.
    bool readRegularFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& out)
    {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;

        struct stat info
        {
        };
        bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= limit;

        if (ok)
        {
            // read one byte more than allowed, so a file that grew since fstat is still caught
            out.setSize (static_cast<size_t> (limit) + 1, false);
            size_t total = 0;

            while (total < out.getSize())
            {
                const auto n = ::read (fd, static_cast<char*> (out.getData()) + total, out.getSize() - total);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                {
                    ok = false;
                    break;
                }
                if (n == 0)
                    break;
                total += static_cast<size_t> (n);
            }

            ok = ok && total <= static_cast<size_t> (limit);
            out.setSize (ok ? total : 0);
        }

        ::close (fd);
        return ok;
#else
        if (!file.existsAsFile() || file.getSize() > limit)
            return false;

        juce::FileInputStream in (file);
        if (!in.openedOk())
            return false;

        out.reset();
        juce::MemoryOutputStream sink (out, false);
        sink.writeFromInputStream (in, limit + 1);
        sink.flush();
        return sink.getDataSize() <= static_cast<size_t> (limit);
#endif
    }

    // true when `text` starts with the upper-case `word` in any case; stops at the first mismatch
    bool startsWithWord (const char* text, const char* word)
    {
        for (; *word != 0; ++text, ++word)
            if (juce::CharacterFunctions::toUpperCase (
                    static_cast<juce::juce_wchar> (static_cast<unsigned char> (*text))) != *word)
                return false;

        return true;
    }

    // The framework's parser misbehaves on a few constructs that our documents never contain, so
    // such text is refused before it is parsed:
    // - a document type declaration: it would expand entities (without bound, or into themselves)
    //   and could make the parser open other files;
    // - a processing instruction other than the leading XML declaration: one followed by text inside
    //   an element sends the parser round in circles;
    // - more tags than maxMarkupCount: the parser recurses once per nesting level;
    // - a tag, comment or CDATA section left open at the end (see below).
    bool hasOnlyPlainMarkup (const juce::String& text)
    {
        const char* c = text.toRawUTF8();

        while (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n')
            ++c;

        if (std::strncmp (c, "<?xml", 5) == 0)
            c += 5;

        int markup = 0;
        const char* lastOpen = nullptr;
        const char* lastComment = nullptr;
        const char* lastCData = nullptr;

        for (; *c != 0; ++c)
        {
            if (*c != '<')
                continue;

            if (++markup > maxMarkupCount || c[1] == '?')
                return false;

            if (c[1] == '!' && startsWithWord (c + 2, "DOCTYPE"))
                return false;

            lastOpen = c;
            if (std::strncmp (c, "<!--", 4) == 0)
                lastComment = c;
            if (std::strncmp (c, "<![CDATA[", 9) == 0)
                lastCData = c;
        }

        // Every tag, comment and CDATA section must be closed somewhere after it begins: the
        // parser searches to the end of the text for a missing close once per open element.
        const auto closedAfter = [] (const char* start, const char* open, const char* close)
        { return start == nullptr || std::strstr (start + std::strlen (open), close) != nullptr; };

        return closedAfter (lastOpen, "<", ">") && closedAfter (lastComment, "<!--", "-->") &&
               closedAfter (lastCData, "<![CDATA[", "]]>");
    }

    // An element that names an attribute twice is not XML. The framework would keep both: the live
    // parameter would take the first value and the next save would write the last one.
    bool repeatsAProperty (const juce::ValueTree& root)
    {
        std::vector<juce::ValueTree> pending{root};

        while (!pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();

            std::set<juce::String> names;
            for (int i = 0; i < tree.getNumProperties(); ++i)
                if (!names.insert (tree.getPropertyName (i).toString()).second)
                    return true;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return false;
    }
} // namespace

std::optional<juce::ValueTree> parsePresetText (const juce::String& text)
{
    if (!hasOnlyPlainMarkup (text))
        return std::nullopt;

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid() || repeatsAProperty (tree))
        return std::nullopt;

    return tree;
}

std::optional<juce::ValueTree> parsePresetData (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > static_cast<size_t> (maxPresetFileBytes))
        return std::nullopt;

    // a closing zero keeps the text decoder inside the buffer when the last character is cut short
    juce::MemoryBlock padded (data, numBytes);
    padded.append ("\0\0", 2);

    auto tree = parsePresetText (juce::String::createStringFromData (padded.getData(), static_cast<int> (numBytes)));
    if (tree)
        removeSelectedPresetProperties (*tree);

    return tree;
}

std::optional<juce::ValueTree> readPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!readRegularFile (file, maxPresetFileBytes, bytes))
        return std::nullopt;

    return parsePresetData (bytes.getData(), bytes.getSize());
}

juce::String createPresetText (juce::ValueTree state)
{
    state = state.createCopy();
    removeSelectedPresetProperties (state);

    if (const auto xml = state.createXml())
        return xml->toString();

    return {};
}
} // namespace ombrelo
