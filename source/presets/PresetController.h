#pragma once

#include "presets/UserPresetLibrary.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace ombrelo
{
enum class PresetKind
{
    factory,
    user
};

// The words a saved state keeps for each kind ("factory", "user"); anything else is no kind.
const juce::String& kindAttribute (PresetKind);
std::optional<PresetKind> kindFromAttribute (const juce::String&);

// The preset last chosen, as the plug-in remembers it.
struct PresetChoice
{
    PresetKind kind;
    juce::String name;

    bool operator== (const PresetChoice& other) const { return kind == other.kind && name == other.name; }
};

// What choosing, saving and deleting presets act on: the parameters and the remembered choice.
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    virtual void applyFactoryPreset (int row) = 0;
    virtual void restoreParameters (const juce::ValueTree& parameters) = 0;
    virtual juce::ValueTree copyParameters() const = 0;

    virtual std::optional<PresetChoice> rememberedChoice() const = 0;
    virtual void remember (const std::optional<PresetChoice>&) = 0;
};

// The preset list and what its buttons do, without any window: the factory presets in table
// order, then the user presets of one folder in natural order. Each entry keeps a fixed id:
// factory row i is i + 1, the j-th user file is firstUserId + j (ids of files without a usable
// name stay unused, so the ids match the file list).
class PresetController
{
public:
    static constexpr int firstUserId = 1001;

    struct Entry
    {
        int id;
        PresetKind kind;
        juce::String name;
    };

    PresetController (PresetTarget&, juce::File presetFolder);

    // Lists the folder again and chooses the user preset `userNameToSelect`, or the remembered
    // preset when it is empty. A remembered preset that is no longer listed is forgotten.
    void refresh (const juce::String& userNameToSelect = {});

    const std::vector<Entry>& entries() const noexcept { return listed; }
    juce::Array<int> entryIds() const;
    const juce::Array<juce::File>& userPresetFiles() const noexcept { return userFiles; }

    // The entry chosen by the last refresh, 0 for none.
    int chosenId() const noexcept { return chosen; }
    const Entry* entryWithId (int id) const;

    static bool isUserId (int id) noexcept { return id >= firstUserId; }

    // The entry "<" (direction -1) or ">" (+1) goes to from `currentId`, wrapping round at both
    // ends; from no entry, the last or the first. 0 when nothing is listed.
    int step (int currentId, int direction) const;

    // Loads the entry with this id and remembers it; gives its kind. A user file that cannot be
    // read changes nothing but is still a user entry (it can be deleted). Other ids do nothing.
    std::optional<PresetKind> select (int id);

    enum class SaveOutcome
    {
        saved,
        needsAName,          // nothing usable was typed
        needsADifferentName, // a factory preset's name, or too long for a file name
        failed               // the file system refused: nothing changed
    };

    // Saves the current parameters under the cleaned `typedText`; on success lists the folder
    // again with the new preset chosen. Saving changes no parameter.
    SaveOutcome save (const juce::String& typedText);

    // The user file behind an id, to be named in the delete question.
    std::optional<juce::File> userFileWithId (int id) const;

    // Deletes a user file, forgets the choice and lists the folder again; false, changing
    // nothing, when the file system refuses.
    bool remove (const juce::File& presetFile);

private:
    PresetTarget& target;
    UserPresetLibrary presetLibrary;
    juce::Array<juce::File> userFiles;
    std::vector<Entry> listed;
    int chosen = 0;
};
} // namespace ombrelo
