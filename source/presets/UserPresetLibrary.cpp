#include "UserPresetLibrary.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace ombrelo
{
UserPresetLibrary::UserPresetLibrary (juce::File presetFolder) : folder (std::move (presetFolder)) {}

juce::File UserPresetLibrary::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Brisko Plugins")
        .getChildFile ("Ombrelo 2")
        .getChildFile ("Presets");
}

const juce::String& UserPresetLibrary::fileExtension()
{
    static const juce::String extension (".ombrelopreset");
    return extension;
}

const juce::String& UserPresetLibrary::typeANameMessage()
{
    static const juce::String text ("TYPE A PRESET NAME");
    return text;
}

const juce::String& UserPresetLibrary::useADifferentNameMessage()
{
    static const juce::String text ("USE A DIFFERENT NAME");
    return text;
}

bool UserPresetLibrary::createFolder() const
{
    folder.createDirectory();
    return folder.isDirectory();
}

juce::Array<juce::File> UserPresetLibrary::listPresetFiles() const
{
    juce::Array<juce::File> files;
    if (folder.isDirectory())
        files = folder.findChildFiles (juce::File::findFiles, false, "*" + fileExtension());

    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return nameOf (a).compareNatural (nameOf (b), false) < 0; });
    return files;
}

juce::String UserPresetLibrary::cleanName (const juce::String& typedText) const
{
    const auto text = typedText.trim();

    // after a refused save the box shows a message; a second SAVE must not take it as the name
    if (text == typeANameMessage() || text == useADifferentNameMessage())
        return {};

    const auto name = juce::File::createLegalFileName (text);
    if (name.trim().isEmpty())
        return {};

    return fileForName (name) == juce::File() ? juce::String() : name;
}

bool UserPresetLibrary::isFactoryName (const juce::String& name)
{
    for (const auto& row : factoryPresets)
        if (row.name != nullptr && name.equalsIgnoreCase (juce::String (juce::CharPointer_UTF8 (row.name))))
            return true;
    return false;
}

juce::File UserPresetLibrary::fileForName (const juce::String& name) const
{
    // "." and ".." would name the folder or its parent, a separator another folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || folder == juce::File())
        return {};

    // Joined as text, not through getChildFile: that treats a leading "~" as the home folder.
    const juce::File file (juce::File::addTrailingSeparator (folder.getFullPathName()) + name + fileExtension());

    if (file.getParentDirectory() != folder || file.getFileName() != name + fileExtension())
        return {};

    return file;
}

bool UserPresetLibrary::replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    const auto directory = target.getParentDirectory();
    const auto temporary = directory.getNonexistentChildFile (
        ".ombrelo-saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), ".tmp", false);

    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            const auto* utf8 = text.toRawUTF8();
            const auto numBytes = text.getNumBytesAsUTF8();
            written = out.write (utf8, numBytes);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    // A short write does not always show in the stream's status: the size tells.
    written = written && temporary.getSize() == (juce::int64)text.getNumBytesAsUTF8();

    const bool replaced = written && temporary.replaceFileIn (target);
    temporary.deleteFile();
    return replaced;
}

bool UserPresetLibrary::save (const juce::String& name, const juce::ValueTree& state) const
{
    if (!createFolder())
        return false;

    const auto file = fileForName (name);
    if (file == juce::File())
        return false;

    const auto text = createPresetText (state);
    if (text.isEmpty())
        return false;

    return replaceFileAtomically (file, text);
}

std::optional<juce::ValueTree> UserPresetLibrary::load (const juce::File& presetFile)
{
    auto tree = readPresetFile (presetFile);
    if (tree)
    {
        // the selection belongs to the host state only; a preset carrying it must not pass it on
        tree->removeProperty (CorvaneAudioProcessor::selectedPresetKindProperty, nullptr);
        tree->removeProperty (CorvaneAudioProcessor::selectedPresetNameProperty, nullptr);
    }
    return tree;
}

bool UserPresetLibrary::remove (const juce::File& presetFile)
{
    // a folder that took the file's place is not ours to remove
    return !presetFile.isDirectory() && presetFile.deleteFile();
}
} // namespace ombrelo
