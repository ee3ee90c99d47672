/*
 * Builds the numbered preset list and carries out choosing, stepping, saving and deleting on it.
 * Call refresh first: it fills the file array and the entry list that the other methods look
 * things up in. Sound and remembered choice live behind the target, the files behind the library;
 * save and remove change the folder and then refresh. User ids are positions in the file array, so
 * an id or entry pointer obtained before a refresh must not be used after it.
 */
#include "PresetController.h"

#include "presets/FactoryPresets.h"

namespace ombrelo
{
const juce::String& kindAttribute (PresetKind kind)
{
    // Function-local statics, so the returned reference stays valid after the call.
    static const juce::String factory{"factory"}, user{"user"};
    return kind == PresetKind::factory ? factory : user;
}

std::optional<PresetKind> kindFromAttribute (const juce::String& text)
{
    // Searches the words kindAttribute gives, so reading and writing cannot drift apart. Case
    // counts: "Factory" is no kind.
    for (const auto kind : {PresetKind::factory, PresetKind::user})
        if (text == kindAttribute (kind))
            return kind;
    return std::nullopt;
}

namespace
{
    juce::String factoryName (int row)
    {
        // The row is not checked here; both callers keep it within 0 to 28. A null name becomes an
        // empty one, which refresh leaves out of the list.
        const char* name = factoryPresets[row].name;
        return juce::String (juce::CharPointer_UTF8 (name != nullptr ? name : ""));
    }
} // namespace

PresetController::PresetController (PresetTarget& presetTarget, juce::File presetFolder)
    : target (presetTarget), presetLibrary (std::move (presetFolder))
{
}

void PresetController::refresh (const juce::String& userNameToSelect)
{
    auto wanted = userNameToSelect.isNotEmpty()
                      ? std::optional<PresetChoice> (PresetChoice{PresetKind::user, userNameToSelect})
                      : target.rememberedChoice();

    presetLibrary.createFolder(); // a folder that cannot be made simply lists nothing
    userFiles = presetLibrary.listPresetFiles();

    listed.clear();
    chosen = 0;
    const auto add = [this, &wanted] (int id, PresetKind kind, const juce::String& name)
    {
        // The id was already taken by the caller, so a skipped name leaves a gap: if the second of
        // three files has no name, the list holds 1001 and 1003.
        if (name.isEmpty())
            return;
        listed.push_back ({id, kind, name});
        // The kind must match too, since a user file may bear a factory preset's name.
        if (wanted && wanted->kind == kind && wanted->name == name)
            chosen = id;
    };

    for (int i = 0; i < numFactoryPresets; ++i)
        add (i + 1, PresetKind::factory, factoryName (i));
    for (int j = 0; j < userFiles.size(); ++j)
        add (firstUserId + j, PresetKind::user, UserPresetLibrary::nameOf (userFiles[j]));

    // Also records the name passed in by save, once it has been found in the list.
    target.remember (chosen != 0 ? wanted : std::nullopt);
}

juce::Array<int> PresetController::entryIds() const
{
    juce::Array<int> ids;
    for (const auto& entry : listed)
        ids.add (entry.id);
    return ids;
}

const PresetController::Entry* PresetController::entryWithId (int id) const
{
    for (const auto& entry : listed)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

int PresetController::step (int currentId, int direction) const
{
    if (listed.empty())
        return 0;

    const int n = (int)listed.size();
    int position = -1;
    for (int i = 0; i < n; ++i)
        if (listed[(size_t)i].id == currentId)
            position = i;

    if (position < 0)
        return direction < 0 ? listed.back().id : listed.front().id;
    // Adding n keeps the left side of % from going negative. With 29 entries, position 0 and
    // direction -1 give 28 % 29 = 28, the last; position 28 and +1 give 58 % 29 = 0, the first.
    return listed[(size_t)((position + n + direction) % n)].id;
}

std::optional<PresetKind> PresetController::select (int id)
{
    if (id >= 1 && id <= numFactoryPresets)
    {
        target.applyFactoryPreset (id - 1);
        target.remember (PresetChoice{PresetKind::factory, factoryName (id - 1)});
        return PresetKind::factory;
    }

    // Ids between the two ranges, such as 30, end up here as well and find no file.
    const auto file = userFileWithId (id);
    if (!file)
        return std::nullopt;

    // An unusable file changes nothing; it stays chosen, so it can still be deleted.
    if (auto tree = UserPresetLibrary::load (*file))
    {
        target.restoreParameters (*tree);
        target.remember (PresetChoice{PresetKind::user, UserPresetLibrary::nameOf (*file)});
    }
    return PresetKind::user;
}

PresetController::SaveOutcome PresetController::save (const juce::String& typedText)
{
    const auto name = presetLibrary.cleanName (typedText);
    if (name.isEmpty())
        return SaveOutcome::needsAName;
    if (UserPresetLibrary::needsADifferentName (name))
        return SaveOutcome::needsADifferentName;

    // A failed write leaves the list and the remembered choice as they were.
    if (!presetLibrary.save (name, target.copyParameters()))
        return SaveOutcome::failed;

    refresh (name);
    return SaveOutcome::saved;
}

std::optional<juce::File> PresetController::userFileWithId (int id) const
{
    // With three files, 1001 to 1003 give indices 0 to 2; 1004 gives 3 and is rejected.
    if (!juce::isPositiveAndBelow (id - firstUserId, userFiles.size()))
        return std::nullopt;
    return userFiles[id - firstUserId];
}

bool PresetController::remove (const juce::File& presetFile)
{
    if (!UserPresetLibrary::remove (presetFile))
        return false;
    // Must precede refresh, which would otherwise look for the old choice again and could select
    // it.
    target.remember (std::nullopt);
    refresh();
    return true;
}
} // namespace ombrelo
