#include "PresetFile.h"

#include "presets/SelectedPreset.h"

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
        tree.removeProperty (ombrelo::selectedPresetKindProperty, nullptr);
        tree.removeProperty (ombrelo::selectedPresetNameProperty, nullptr);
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
    // - more "=" than maxAttributeCount or more "&" than maxReferenceCount (each attribute needs
    //   one "=", each reference one "&"; counting them all is the cheap upper bound);
    // - a tag, comment or CDATA section left open at the end (see below).
    // Returns why the text is refused, or nullptr.
    const char* markupProblem (const juce::String& text)
    {
        const char* c = text.toRawUTF8();

        // a preset file read as text loses a leading byte-order mark, but a state block carries its
        // text as written, and the plug-in never writes one (the parser would not take it either)
        if (std::strncmp (c, "\xef\xbb\xbf", 3) == 0)
            return "its text begins with a byte-order mark (U+FEFF), which a saved state never has";

        while (*c == ' ' || *c == '\t' || *c == '\r' || *c == '\n')
            ++c;

        if (std::strncmp (c, "<?xml", 5) == 0)
            c += 5;

        int markup = 0, attributes = 0, references = 0;
        const char* lastOpen = nullptr;
        const char* lastComment = nullptr;
        const char* lastCData = nullptr;

        for (; *c != 0; ++c)
        {
            if (*c == '=' && ++attributes > maxAttributeCount)
                return "it has more attributes than a state or preset ever holds";

            if (*c == '&' && ++references > maxReferenceCount)
                return "it has more character references than a state or preset ever holds";

            if (*c != '<')
                continue;

            if (++markup > maxMarkupCount)
                return "it has more tags than a state or preset ever holds";

            if (c[1] == '?')
                return "it has a processing instruction after the XML declaration";

            if (c[1] == '!' && startsWithWord (c + 2, "DOCTYPE"))
                return "it has a document type declaration";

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

        if (!closedAfter (lastOpen, "<", ">") || !closedAfter (lastComment, "<!--", "-->") ||
            !closedAfter (lastCData, "<![CDATA[", "]]>"))
            return "its markup is left open at the end";

        return nullptr;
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

    // The framework turns an attribute named "base64:NAME" into binary data of whatever size its
    // text begins with, without bound; no such attribute means anything in our documents.
    void removeBinaryAttributes (juce::XmlElement& root)
    {
        std::vector<juce::XmlElement*> pending{&root};

        while (!pending.empty())
        {
            auto* element = pending.back();
            pending.pop_back();

            for (int i = element->getNumAttributes(); --i >= 0;)
                if (element->getAttributeName (i).startsWith ("base64:"))
                    element->removeAttribute (element->getAttributeName (i));

            for (auto* child : element->getChildIterator())
                pending.push_back (child);
        }
    }

    // Text between elements means nothing in our documents, and a value tree has no place for it.
    void removeText (juce::XmlElement& root)
    {
        std::vector<juce::XmlElement*> pending{&root};

        while (!pending.empty())
        {
            auto* element = pending.back();
            pending.pop_back();
            element->deleteAllTextElements();

            for (auto* child : element->getChildIterator())
                pending.push_back (child);
        }
    }

    std::nullopt_t refuse (juce::String* whyNot, const juce::String& reason)
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return std::nullopt;
    }
} // namespace

const char* xmlMarkupProblem (const juce::String& text)
{
    return markupProblem (text);
}

bool readSmallRegularFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& out, juce::String* whyNot)
{
    const auto problem = [whyNot] (const juce::String& reason)
    {
        refuse (whyNot, reason);
        return false;
    };

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // opened without blocking, so a pipe or a device named like a preset cannot stall the caller
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return problem (juce::String ("it cannot be opened: ") + juce::String (std::strerror (errno)));

    struct stat info
    {
    };
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    juce::String reason = ok ? juce::String() : juce::String ("it is not a regular file");

    if (ok && info.st_size > limit)
    {
        ok = false;
        reason = "it is larger than " + juce::String (limit) + " bytes";
    }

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
                reason = juce::String ("reading it failed: ") + juce::String (std::strerror (errno));
                break;
            }
            if (n == 0)
                break;
            total += static_cast<size_t> (n);
        }

        if (ok && total > static_cast<size_t> (limit))
        {
            ok = false;
            reason = "it is larger than " + juce::String (limit) + " bytes";
        }

        out.setSize (ok ? total : 0);
    }

    ::close (fd);
    return ok || problem (reason);
#else
    if (!file.existsAsFile())
        return problem ("it is not a regular file");
    if (file.getSize() > limit)
        return problem ("it is larger than " + juce::String (limit) + " bytes");

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return problem ("it cannot be opened");

    out.reset();
    juce::MemoryOutputStream sink (out, false);
    sink.writeFromInputStream (in, limit + 1);
    sink.flush();
    return sink.getDataSize() <= static_cast<size_t> (limit) ||
           problem ("it is larger than " + juce::String (limit) + " bytes");
#endif
}

std::optional<juce::ValueTree> parsePresetText (const juce::String& text, juce::String* whyNot)
{
    if (const auto* problem = markupProblem (text))
        return refuse (whyNot, problem);

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    if (xml != nullptr)
    {
        removeText (*xml);
        removeBinaryAttributes (*xml);
    }

    if (xml == nullptr)
    {
        const auto error = document.getLastParseError();
        return refuse (whyNot, "it is not XML" + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
    }

    if (!xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
        return refuse (whyNot, "its root is <" + xml->getTagName() + ">, not <PARAMETERS>");

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return refuse (whyNot, "it is not XML");

    if (repeatsAProperty (tree))
        return refuse (whyNot, "an element names an attribute twice");

    return tree;
}

std::optional<juce::ValueTree> parsePresetData (const void* data, size_t numBytes, juce::String* whyNot)
{
    if (data == nullptr || numBytes == 0)
        return refuse (whyNot, "it is empty");

    if (numBytes > static_cast<size_t> (maxPresetFileBytes))
        return refuse (whyNot, "it is larger than " + juce::String (maxPresetFileBytes) + " bytes");

    // a closing zero keeps the text decoder inside the buffer when the last character is cut short
    juce::MemoryBlock padded (data, numBytes);
    padded.append ("\0\0", 2);

    auto tree =
        parsePresetText (juce::String::createStringFromData (padded.getData(), static_cast<int> (numBytes)), whyNot);
    if (tree)
        removeSelectedPresetProperties (*tree);

    return tree;
}

std::optional<juce::ValueTree> readPresetFile (const juce::File& file, juce::String* whyNot)
{
    juce::MemoryBlock bytes;
    if (!readSmallRegularFile (file, maxPresetFileBytes, bytes, whyNot))
        return std::nullopt;

    return parsePresetData (bytes.getData(), bytes.getSize(), whyNot);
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
