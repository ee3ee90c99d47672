#include "StandaloneSettings.h"

#include "presets/PresetFile.h"
#include "processor/SavedState.h"
#include "processor/WrappedState.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ombrelo
{
namespace
{
    // as the framework's settings files name them
    const juce::String rootTag{"PROPERTIES"};
    const juce::String valueTag{"VALUE"};
    const juce::String stateName{"filterState"};

    // a name is taken by a link even when what it names is gone
    bool isTaken (const juce::File& file)
    {
        return file.exists() || file.isSymbolicLink();
    }

    // Every text the framework could take as the saved plug-in state: it keeps the last of several
    // entries of that name, and takes a child element's markup in place of the "val" text.
    juce::StringArray savedStatesOf (const juce::XmlElement& root)
    {
        juce::StringArray texts;
        for (const auto* value : root.getChildWithTagNameIterator (valueTag))
            if (value->getStringAttribute ("name") == stateName)
                texts.add (value->getFirstChildElement() != nullptr
                               ? value->getFirstChildElement()->toString (
                                     juce::XmlElement::TextFormat().singleLine().withoutHeader())
                               : value->getStringAttribute ("val"));

        return texts;
    }

    juce::File freeNameBeside (const juce::File& file)
    {
        auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
        for (int n = 2; isTaken (aside); ++n)
            aside = file.getSiblingFile (file.getFileName() + ".damaged-" + juce::String (n));
        return aside;
    }
} // namespace

juce::String SettingsFileCheck::message (const juce::File& settingsFile) const
{
    const auto what =
        "Ombrelo: the settings file " + settingsFile.getFullPathName() + " is not usable (" + problem + ")";

    switch (outcome)
    {
    case Outcome::usable:
        return {};
    case Outcome::setAside:
        return what + "; it was moved to " + movedTo.getFullPathName() + " and the app starts with its defaults";
    case Outcome::unmovable:
        return what + " and could not be moved aside; the app starts with its defaults and keeps no settings";
    }

    return {};
}

juce::String settingsFileProblem (const juce::File& settingsFile)
{
    // a link to nothing is no file to the framework either
    if (!settingsFile.exists())
        return {};

    juce::MemoryBlock bytes;
    juce::String whyNot;
    if (!readSmallRegularFile (settingsFile, maxStandaloneSettingsBytes, bytes, &whyNot))
        return whyNot;

    const auto* chars = static_cast<const char*> (bytes.getData());
    const auto numBytes = static_cast<int> (bytes.getSize());
    if (numBytes == 0 || !juce::CharPointer_UTF8::isValidString (chars, numBytes))
        return "it is not text";

    const auto text = juce::String::fromUTF8 (chars, numBytes);
    if (const auto* problem = xmlMarkupProblem (text))
        return problem;

    const auto root = juce::parseXML (text);
    if (root == nullptr || root->getTagName() != rootTag)
        return "it is not a settings document";

    for (const auto& state : savedStatesOf (*root))
    {
        // an empty text is no saved state to the framework either
        if (state.isEmpty())
            continue;

        const auto block = decodeStateText (state);
        if (!block)
            return "its saved plug-in state is damaged";

        juce::String why;
        if (!parseStateBlock (block->getData(), block->getSize(), &why))
            return "its saved plug-in state is unusable: " + why;
    }

    return {};
}

SettingsFileCheck prepareSettingsFile (const juce::File& settingsFile)
{
    SettingsFileCheck check;
    check.problem = settingsFileProblem (settingsFile);
    if (check.problem.isEmpty())
        return check;

    // the path itself moves, never what a link names
    const auto aside = freeNameBeside (settingsFile);
    if (std::rename (settingsFile.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0)
    {
        check.outcome = SettingsFileCheck::Outcome::setAside;
        check.movedTo = aside;
    }
    else
    {
        check.outcome = SettingsFileCheck::Outcome::unmovable;
        check.problem << "; moving it failed: " << std::strerror (errno);
    }

    return check;
}
} // namespace ombrelo
