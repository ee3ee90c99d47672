#include "UserPresetLibrary.h"

#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "presets/SelectedPreset.h"

#include <algorithm>

namespace
{
// Characters that draw nothing of their own but break a line, tab, reorder the text around them
// or hide between letters. Zero-width (non-)joiners stay: some scripts and emoji need them.
bool isControlOrInvisibleMark (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) // C0 controls, DEL, C1 controls
           || c == 0xad                         // soft hyphen
           || c == 0x061c                       // Arabic letter mark
           || c == 0x200b                       // zero-width space
           || c == 0x200e || c == 0x200f        // left-to-right and right-to-left marks
           || c == 0x2028 || c == 0x2029        // line and paragraph separators
           || (c >= 0x202a && c <= 0x202e)      // embeddings, pop, overrides
           || (c >= 0x2060 && c <= 0x2064)      // word joiner, invisible operators
           || (c >= 0x2066 && c <= 0x206f)      // isolates and the deprecated shaping controls
           || c == 0xfeff                       // zero-width no-break space (byte-order mark)
           || (c >= 0xfff9 && c <= 0xfffb);     // interlinear annotation marks
}

juce::String withoutControlsAndInvisibleMarks (const juce::String& text)
{
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (!isControlOrInvisibleMark (c))
            kept += juce::String::charToString (c);
    }
    return kept;
}
} // namespace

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

const juce::String& UserPresetLibrary::notSavedMessage()
{
    static const juce::String text ("COULD NOT SAVE PRESET");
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

    // Only names a preset can be saved under are listed: one holding a newline or another control
    // would show split or garbled, and one whose bytes are not UTF-8 reaches us re-encoded, as a
    // name that does not exist, so it could not even be loaded.
    files.removeIf ([] (const juce::File& f)
                    { return withoutControlsAndInvisibleMarks (nameOf (f)) != nameOf (f) || !f.existsAsFile(); });

    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return nameOf (a).compareNatural (nameOf (b), false) < 0; });
    return files;
}

juce::String UserPresetLibrary::cleanName (const juce::String& typedText) const
{
    // removed first, so a newline or a mark at either end cannot shield blanks from the trim
    const auto text = withoutControlsAndInvisibleMarks (typedText).trim();

    // after a refused save the box shows a message; a second SAVE must not take it as the name
    if (text == typeANameMessage() || text == useADifferentNameMessage() || text == notSavedMessage())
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

bool UserPresetLibrary::fitsInAFileName (const juce::String& name)
{
    return name.getNumBytesAsUTF8() + fileExtension().getNumBytesAsUTF8() <= (size_t)maxFileNameBytes;
}

bool UserPresetLibrary::needsADifferentName (const juce::String& name)
{
    return isFactoryName (name) || !fitsInAFileName (name);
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
    if (!fitsInAFileName (name) || !createFolder())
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
        tree->removeProperty (ombrelo::selectedPresetKindProperty, nullptr);
        tree->removeProperty (ombrelo::selectedPresetNameProperty, nullptr);
    }
    return tree;
}

bool UserPresetLibrary::remove (const juce::File& presetFile)
{
    // a folder that took the file's place is not ours to remove
    return !presetFile.isDirectory() && presetFile.deleteFile();
}
} // namespace ombrelo
