#include "presets/PresetController.h"
#include "presets/FactoryPresets.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <vector>

using ombrelo::PresetChoice;
using ombrelo::PresetController;
using ombrelo::PresetKind;

namespace
{
const juce::String extension (".ombrelopreset");

// Stands in for the plug-in: records what the controller asks of it.
struct RecordingTarget : ombrelo::PresetTarget
{
    std::vector<int> appliedRows;
    std::vector<juce::ValueTree> restored;
    // Tests set this directly to play a choice remembered earlier, and read it back to see whether
    // the controller changed or cleared it.
    std::optional<PresetChoice> choice;
    // Has the same root type as the XML that writePreset puts in a file by default.
    juce::ValueTree current{"PARAMETERS"};

    // The row counts from 0, so selecting id 5 records row 4.
    void applyFactoryPreset (int row) override { appliedRows.push_back (row); }
    void restoreParameters (const juce::ValueTree& tree) override { restored.push_back (tree); }
    juce::ValueTree copyParameters() const override { return current.createCopy(); }
    std::optional<PresetChoice> rememberedChoice() const override { return choice; }
    void remember (const std::optional<PresetChoice>& c) override { choice = c; }
};

// GoogleTest builds a new fixture for each test, so the target's records start empty every time.
// The scratch member must stay declared before the folder, whose initialiser uses it.
class PresetControllerTest : public ::testing::Test
{
protected:
    ombrelo::test::ScratchFolder scratch;
    juce::File folder = scratch.file ("Presets");
    RecordingTarget target;

    juce::File writePreset (const juce::String& name, const juce::String& text = "<PARAMETERS/>")
    {
        folder.createDirectory();
        auto file = folder.getChildFile (name + extension);
        // An EXPECT, since the ASSERT macros return without a value and so can't be used in a
        // function that returns a file.
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // A controller listing the folder, as the preset bar has it after opening.
    PresetController listed()
    {
        PresetController controller (target, folder);
        controller.refresh();
        return controller;
    }

    // The table's names are read as UTF-8, so names with non-ASCII characters compare correctly
    // with the controller's strings.
    static juce::String factoryName (int row) { return juce::CharPointer_UTF8 (ombrelo::factoryPresets[row].name); }
};
} // namespace

TEST (PresetKindAttribute, SavedStateWordsMapToKindsAndBack)
{
    for (const auto kind : {PresetKind::factory, PresetKind::user})
        EXPECT_EQ (ombrelo::kindFromAttribute (ombrelo::kindAttribute (kind)), kind);
    EXPECT_EQ (ombrelo::kindAttribute (PresetKind::factory), "factory");
    EXPECT_EQ (ombrelo::kindAttribute (PresetKind::user), "user");
    // The match is exact: other case, a longer word or a leading space gives no kind at all.
    for (const char* other : {"", "Factory", "USER", "users", " user"})
        EXPECT_FALSE (ombrelo::kindFromAttribute (other).has_value()) << other;
}

TEST_F (PresetControllerTest, ListsFactoryRowsThenUserFilesInNaturalOrder)
{
    // Written out of order and in mixed case. A plain character comparison would put "Take 10"
    // before "take 2"; the expected order compares the digits as numbers and ignores case.
    for (const char* name : {"Take 10", "take 2", "Take 1"})
        writePreset (name);
    const auto controller = listed();
    const auto& entries = controller.entries();

    ASSERT_EQ (entries.size(), (size_t)ombrelo::numFactoryPresets + 3);
    for (int i = 0; i < ombrelo::numFactoryPresets; ++i)
    {
        EXPECT_EQ (entries[(size_t)i].id, i + 1);
        EXPECT_EQ (entries[(size_t)i].kind, PresetKind::factory);
        EXPECT_EQ (entries[(size_t)i].name, factoryName (i));
    }
    const std::pair<const char*, int> users[] = {{"Take 1", 1001}, {"take 2", 1002}, {"Take 10", 1003}};
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& entry = entries[(size_t)ombrelo::numFactoryPresets + i];
        EXPECT_EQ (entry.kind, PresetKind::user);
        EXPECT_EQ (entry.name, users[i].first);
        EXPECT_EQ (entry.id, users[i].second);
    }
    // Listing alone chooses nothing: with no remembered choice the id stays 0 and the target isn't
    // given one.
    EXPECT_EQ (controller.chosenId(), 0);
    EXPECT_FALSE (target.choice.has_value());
}

TEST_F (PresetControllerTest, MissingFolderIsMadeAndListsFactoryPresetsOnly)
{
    const auto controller = listed();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (controller.entries().size(), (size_t)ombrelo::numFactoryPresets);
    EXPECT_TRUE (controller.userPresetFiles().isEmpty());
}

TEST_F (PresetControllerTest, StepsWrapRoundBothEnds)
{
    writePreset ("A");
    writePreset ("B");
    const auto controller = listed();
    // Ids start at 1, so the last factory id equals the number of factory presets.
    const int lastFactory = ombrelo::numFactoryPresets;

    struct Case
    {
        int from, direction, to;
    };
    const Case cases[] = {
        {0, +1, 1},    // from nothing: the first
        {0, -1, 1002}, // from nothing backwards: the last
        {1, +1, 2},
        {1, -1, 1002},           // wraps to the end
        {lastFactory, +1, 1001}, // factory into user presets
        {1001, -1, lastFactory},
        {1002, +1, 1}, // wraps to the start
        {1500, +1, 1}, // an id nothing shows counts as nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ (controller.step (c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST_F (PresetControllerTest, SelectingLoadsAndRemembersTheEntry)
{
    writePreset ("Good", "<PARAMETERS><PARAM id=\"time\" value=\"640.0\"/></PARAMETERS>");
    // Listed like any other preset despite its content. "Good" sorts first and gets 1001, this one
    // 1002.
    writePreset ("Junk", "not a preset");
    auto controller = listed();

    EXPECT_EQ (controller.select (5), PresetKind::factory);
    EXPECT_EQ (target.appliedRows, std::vector<int>{4});
    EXPECT_EQ (target.choice, (PresetChoice{PresetKind::factory, factoryName (4)}));

    EXPECT_EQ (controller.select (1001), PresetKind::user);
    // Stops the test here on a mismatch, because the next check indexes the first element.
    ASSERT_EQ (target.restored.size(), 1u);
    EXPECT_TRUE (target.restored[0].hasType ("PARAMETERS"));
    EXPECT_EQ (target.choice, (PresetChoice{PresetKind::user, "Good"}));

    // an unusable file changes nothing but is still a user preset, so it can be deleted
    EXPECT_EQ (controller.select (1002), PresetKind::user);
    EXPECT_EQ (target.restored.size(), 1u);
    EXPECT_EQ (target.choice, (PresetChoice{PresetKind::user, "Good"}));

    // Ids on the edges of both ranges: below the first factory row, just past the last one, and
    // just past the two user files.
    for (const int id : {0, -1, ombrelo::numFactoryPresets + 1, 1003})
        EXPECT_FALSE (controller.select (id).has_value()) << id;
    EXPECT_EQ (target.appliedRows.size(), 1u);
    EXPECT_EQ (target.restored.size(), 1u);
}

TEST_F (PresetControllerTest, SavingRefusesUnusableNamesAndChoosesTheSavedPreset)
{
    auto controller = listed();
    // A choice is set beforehand so that a refused save that cleared or replaced it would show.
    target.choice = PresetChoice{PresetKind::factory, factoryName (0)};

    using Outcome = PresetController::SaveOutcome;
    // Blank text and the library's own messages count as no name. A factory name is refused even
    // in other case. The last entry is 128 characters but 256 bytes in UTF-8, more than the 255
    // many file systems allow for a file name.
    const std::pair<juce::String, Outcome> refused[] = {
        {"", Outcome::needsAName},
        {"  \t ", Outcome::needsAName},
        {ombrelo::UserPresetLibrary::typeANameMessage(), Outcome::needsAName},
        {ombrelo::UserPresetLibrary::notSavedMessage(), Outcome::needsAName},
        {factoryName (2).toUpperCase(), Outcome::needsADifferentName},
        {juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 128), Outcome::needsADifferentName},
    };
    for (const auto& [text, outcome] : refused)
    {
        EXPECT_EQ (controller.save (text), outcome) << text;
        EXPECT_EQ (target.choice, (PresetChoice{PresetKind::factory, factoryName (0)})) << text;
    }
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false).isEmpty());

    target.current.setProperty ("marker", 7, nullptr);
    // The surrounding spaces are dropped from both the file name and the remembered name. The new
    // file is the sole user preset, hence id 1001 below.
    EXPECT_EQ (controller.save ("  My Take  "), Outcome::saved);
    EXPECT_TRUE (folder.getChildFile ("My Take" + extension).existsAsFile());
    EXPECT_EQ (controller.chosenId(), 1001);
    EXPECT_EQ (target.choice, (PresetChoice{PresetKind::user, "My Take"}));
    ASSERT_NE (controller.entryWithId (1001), nullptr);
    EXPECT_EQ (controller.entryWithId (1001)->name, "My Take");
}

TEST_F (PresetControllerTest, FailedSaveKeepsListAndChoice)
{
    // Must come before the folder is replaced: refreshing creates the folder, which is then
    // deleted to free its path for the plain file.
    auto controller = listed();
    target.choice = PresetChoice{PresetKind::factory, factoryName (0)};
    // a plain file where the folder should be: nothing can be written there
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    EXPECT_EQ (controller.save ("Lost"), PresetController::SaveOutcome::failed);
    EXPECT_EQ (target.choice, (PresetChoice{PresetKind::factory, factoryName (0)}));
    EXPECT_EQ (controller.entries().size(), (size_t)ombrelo::numFactoryPresets);
}

TEST_F (PresetControllerTest, DeletingRemovesTheFileAndForgetsTheChoice)
{
    writePreset ("Keep");
    // Written second but sorted before "Keep", so it has id 1001.
    const auto doomed = writePreset ("Doomed");
    auto controller = listed();

    // only user ids name a file
    for (const int id : {0, 3, 1003})
        EXPECT_FALSE (controller.userFileWithId (id).has_value()) << id;
    ASSERT_EQ (controller.userFileWithId (1001), doomed);

    // Makes the doomed preset the remembered choice, so that removing it has something to forget.
    controller.select (1001);
    ASSERT_TRUE (controller.remove (doomed));
    EXPECT_FALSE (doomed.exists());
    EXPECT_FALSE (target.choice.has_value());
    EXPECT_EQ (controller.chosenId(), 0);
    ASSERT_EQ (controller.userPresetFiles().size(), 1);
    EXPECT_EQ (controller.entries().back().name, "Keep");

    // a folder that took a preset's place is left alone, and so is the choice
    const auto impostor = folder.getChildFile ("Folder" + extension);
    // Its name ends in the preset extension, so nothing but its being a folder sets it apart from
    // a preset.
    ASSERT_TRUE (impostor.createDirectory());
    target.choice = PresetChoice{PresetKind::user, "Keep"};
    EXPECT_FALSE (controller.remove (impostor));
    EXPECT_TRUE (impostor.isDirectory());
    EXPECT_EQ (target.choice, (PresetChoice{PresetKind::user, "Keep"}));
}

TEST_F (PresetControllerTest, RefreshChoosesTheRememberedPresetOrForgetsIt)
{
    writePreset ("Mine");
    struct Case
    {
        std::optional<PresetChoice> remembered;
        // Empty in the cases where the remembered preset alone decides.
        juce::String nameToSelect;
        int chosenId;
        std::optional<PresetChoice> rememberedAfter;
    };
    const Case cases[] = {
        {PresetChoice{PresetKind::factory, factoryName (6)}, {}, 7, PresetChoice{PresetKind::factory, factoryName (6)}},
        {PresetChoice{PresetKind::user, "Mine"}, {}, 1001, PresetChoice{PresetKind::user, "Mine"}},
        {PresetChoice{PresetKind::user, "Gone"}, {}, 0, std::nullopt},
        // the kind counts: no user preset carries a factory name, and no factory row is "Mine"
        {PresetChoice{PresetKind::user, factoryName (6)}, {}, 0, std::nullopt},
        {PresetChoice{PresetKind::factory, "Mine"}, {}, 0, std::nullopt},
        // a name to select wins over the remembered preset
        {PresetChoice{PresetKind::factory, factoryName (6)}, "Mine", 1001, PresetChoice{PresetKind::user, "Mine"}},
        {std::nullopt, {}, 0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        target.choice = c.remembered;
        // A new controller for each case, so no chosen id carries over; the remembered choice is
        // already in the target when it refreshes.
        PresetController controller (target, folder);
        controller.refresh (c.nameToSelect);
        EXPECT_EQ (controller.chosenId(), c.chosenId) << c.chosenId;
        EXPECT_EQ (target.choice, c.rememberedAfter) << c.chosenId;
    }
}
