#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace ombrelo
{
// The user's presets: one "*.ombrelopreset" file per preset in one folder, the preset's name being
// the file name without the extension. The folder is given, so tests can point it anywhere.
class UserPresetLibrary
{
public:
    explicit UserPresetLibrary (juce::File presetFolder);

    // "Brisko Plugins/Ombrelo 2/Presets" under the per-user application-data folder.
    static juce::File defaultFolder();

    static const juce::String& fileExtension();

    // Texts the preset box shows in place of a name (the last after a save the file system
    // refused); saving under them never writes a file.
    static const juce::String& typeANameMessage();
    static const juce::String& useADifferentNameMessage();
    static const juce::String& notSavedMessage();

    // Creates the folder with any missing parents; false when it still is no folder.
    bool createFolder() const;

    // The preset files of the folder (hidden ones included, no subfolders), in natural order of
    // their names without regard to case: "Take 2" before "Take 10".
    juce::Array<juce::File> listPresetFiles() const;

    // The name a typed text is saved under: without control characters (newline, tab, DEL, ...)
    // and the invisible marks that reorder or hide text (a right-to-left override, a zero-width
    // space, ...), so that two names in the list never look alike while being different; trimmed,
    // with the characters no file name may hold removed and cut to 128 characters. Empty when
    // nothing usable is left, when the text is one of the two box messages, or when the name could
    // not be a file directly inside the folder. A name too long for a file name is returned as it
    // is: needsADifferentName refuses it.
    juce::String cleanName (const juce::String& typedText) const;

    // True when `name` is a factory preset's name in any case.
    static bool isFactoryName (const juce::String& name);

    // File systems hold at most 255 bytes in a file name; with its extension a preset name must fit.
    static constexpr int maxFileNameBytes = 255;
    static bool fitsInAFileName (const juce::String& name);

    // True when saving under a cleaned name is refused with useADifferentNameMessage: a factory
    // preset's name in any case, or a name too long for a file name (128 "é" or 81 "日" are).
    static bool needsADifferentName (const juce::String& name);

    // The file a cleaned name is saved in, always directly inside the folder; an invalid File
    // when the name cannot be one.
    juce::File fileForName (const juce::String& name) const;

    // Writes `text` to a hidden temporary file beside the target and moves it over the target
    // only once it is complete, so a failed write leaves an existing preset of that name as it
    // was. The temporary file never outlives the call and never carries the preset extension.
    static bool replaceFileAtomically (const juce::File& target, const juce::String& text);

    // Saves a parameter state (a copy from the parameter tree) under a cleaned name; false, writing
    // nothing, for a name that does not fit in a file name.
    bool save (const juce::String& name, const juce::ValueTree& state) const;

    // The parameter tree of a preset file, without the selected-preset attributes; empty when
    // the file is missing, too large, not XML or has another root.
    static std::optional<juce::ValueTree> load (const juce::File& presetFile);

    // Deletes one preset file; false when the file system refuses.
    static bool remove (const juce::File& presetFile);

    static juce::String nameOf (const juce::File& presetFile) { return presetFile.getFileNameWithoutExtension(); }

private:
    juce::File folder;
};
} // namespace ombrelo
