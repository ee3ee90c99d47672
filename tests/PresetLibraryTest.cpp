/*
 * Checks how presets are named, stored, listed, chosen and deleted, working against a scratch
 * folder. Some tests call UserPresetLibrary directly; the others open an editor, act on its
 * controls through Access, and compare the box text, the files on disk and the processor's record
 * of the selected preset. Presets and the remembered selection are put in place before
 * openEditor(), because the list and the chosen item are expected to reflect them on opening.
 * Factory presets have the item ids 1 to 29, while user presets count up from 1001 in list order,
 * so a user preset's id shifts when a file sorting before it comes or goes.
 */
#include "support/EditorFixture.h"

#include "presets/FactoryPresets.h"
#include "presets/UserPresetLibrary.h"
#include "processor/ParameterIds.h"

#include <csignal>
#include <sys/resource.h>

using ombrelo::UserPresetLibrary;
using ombrelo::test::EditorFixture;
using ombrelo::test::PresetFolderFixture;

namespace
{
// The dot is included, so name + extension is a complete file name. Being a juce::String, it also
// lets a plain literal such as "Twice" stand on the left of the +.
const juce::String extension (".ombrelopreset");

// A preset document as an earlier version wrote it: one octave mode and blend, no octave levels
// and no output level.
const char* const oldFormatPreset = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                    "<PARAMETERS>\r\n"
                                    "  <PARAM id=\"time\" value=\"640.0\"/>\r\n"
                                    "  <PARAM id=\"octaveMode\" value=\"1.0\"/>\r\n"
                                    "  <PARAM id=\"octaveBlend\" value=\"50.0\"/>\r\n"
                                    "</PARAMETERS>\r\n";

// Keeps the order of `files`, so comparing the result with an expected list checks the sorting
// too. Only the last extension is cut: ".hidden.ombrelopreset" gives ".hidden".
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    return names;
}

// Every file below `root`, as paths relative to it.
juce::StringArray filesBelow (const juce::File& root)
{
    juce::StringArray paths;
    // Hidden files are included, so a leftover temporary file whose name starts with a dot shows
    // up here. Folders are not, so an empty folder adds nothing.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
        paths.add (f.getRelativePathFrom (root));
    // The order in which a directory is read is not fixed; sorting makes the result comparable
    // with a literal list.
    paths.sort (false);
    return paths;
}

// One row of the box's menu, copied out so that tests can index the rows after the iteration has
// ended.
struct MenuEntry
{
    juce::String text;
    int id;
    bool heading, separator;
};

std::vector<MenuEntry> menuEntries (juce::ComboBox& box)
{
    std::vector<MenuEntry> entries;
    // Walks the menu itself because the box's own item functions skip headings and separators, and
    // the tests check where those stand.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({item.text, item.itemID, item.isSectionHeader, item.isSeparator});
    }
    return entries;
}

} // namespace

//==============================================================================
// Names: what a typed text is saved under, and that it never leaves the folder.

class PresetNames : public PresetFolderFixture
{
};

// An empty `saved` stands for a refusal. For any other result the file must lie directly in the
// preset folder and carry exactly the cleaned name, which rules out a name that still acts as a
// path.
TEST_F (PresetNames, TypedTextIsCleanedOrRefused)
{
    const UserPresetLibrary library (presetFolder);
    const juce::String longName = juce::String::repeatedString ("a", 200);
    // 143 characters. The cut to 128 is expected to shorten the part before the last dot, leaving
    // 125 x "b" plus the three characters of ".v2".
    const juce::String longWithVersion = juce::String::repeatedString ("b", 140) + ".v2";

    struct Case
    {
        juce::String typed, saved;
    };
    // Blanks typed at the ends go, but blanks laid bare by a removed character stay: "Lo : ?"
    // loses ':' and '?' and keeps both blanks. A name made of nothing but dots is refused, while
    // dots in front of other text remain.
    const Case cases[] = {
        {"Lo:Fi?", "LoFi"},
        {"  Take 1  ", "Take 1"},
        {"", ""},
        {"   \t ", ""},
        {":?*", ""},
        {"Lo : ?", "Lo  "},
        {": :", ""},                // only removed characters and blanks
        {"TYPE A PRESET NAME", ""}, // the box's own messages are no names
        {" USE A DIFFERENT NAME ", ""},
        {"a/b\\c", "abc"},
        {"../../escape", "....escape"}, // one file name, no path
        {"..", ""},
        {".", ""},
        {"~", "~"},
        {"~root", "~root"},
        {"/tmp/evil", "tmpevil"},
        {longName, juce::String::repeatedString ("a", 128)},
        {longWithVersion, juce::String::repeatedString ("b", 125) + ".v2"},
        {juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x80\x93 Nacht"),
         juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x80\x93 Nacht")},
    };

    for (const auto& c : cases)
    {
        const auto name = library.cleanName (c.typed);
        EXPECT_EQ (name, c.saved) << "typed: " << c.typed;
        if (name.isNotEmpty())
        {
            const auto file = library.fileForName (name);
            EXPECT_EQ (file.getParentDirectory(), presetFolder) << name;
            EXPECT_EQ (file.getFileName(), name + extension) << name;
        }
    }
}

TEST_F (PresetNames, NoTypedTextWritesOutsideThePresetFolder)
{
    // The folder lies two levels below the scratch root, so a ".." that survived would land in the
    // scratch root or next to the folder; a leading "~" would reach the home or working folder.
    presetFolder = dir.getChildFile ("app").getChildFile ("Presets");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Only the files directly in each folder are counted, not those in subfolders; a stray preset
    // would raise the number.
    const auto homeBefore = home.findChildFiles (juce::File::findFiles, false).size();
    const auto cwdBefore = cwd.findChildFiles (juce::File::findFiles, false).size();

    // Built after presetFolder was redirected, because the library is given its folder on
    // construction.
    const UserPresetLibrary library (presetFolder);
    const char* typed[] = {"~", "~/x", "~root", "..", "../..", "../up", "/abs/path", "/", "\\..\\win", "./dot", "~.."};
    int saved = 0;
    for (const char* text : typed)
    {
        const auto name = library.cleanName (text);
        if (name.isNotEmpty() && library.save (name, processor.parameters.copyState()))
            ++saved;
    }

    // Without this the test could pass by refusing every text, leaving the loop below nothing to
    // look at.
    EXPECT_GT (saved, 0);
    // Each file must sit directly in app/Presets. "../up" loses its slash and becomes
    // "app/Presets/..up.ombrelopreset", which passes; "app/up.ombrelopreset" would fail the
    // prefix, and "app/Presets/x/up.ombrelopreset" the search for a further slash.
    for (const auto& path : filesBelow (dir))
        EXPECT_TRUE (path.startsWith ("app/Presets/") &&
                     !path.fromFirstOccurrenceOf ("app/Presets/", false, false).containsChar ('/'))
            << path;
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, false).size(), homeBefore);
    EXPECT_EQ (cwd.findChildFiles (juce::File::findFiles, false).size(), cwdBefore);
}

TEST_F (PresetNames, FactoryNamesAreTakenInAnyCase)
{
    EXPECT_TRUE (UserPresetLibrary::isFactoryName ("clean backspin"));
    EXPECT_TRUE (UserPresetLibrary::isFactoryName ("DOTTED EIGHTH"));
    EXPECT_TRUE (UserPresetLibrary::isFactoryName ("Crooked Family"));
    // Letter case is all that is ignored: an added "2", or a second blank as in the next line,
    // makes it a different name.
    EXPECT_FALSE (UserPresetLibrary::isFactoryName ("Clean Backspin 2"));
    EXPECT_FALSE (UserPresetLibrary::isFactoryName ("Clean  Backspin"));
}

//==============================================================================
// The folder: listing and writing files.

class PresetFolder : public PresetFolderFixture
{
};

TEST_F (PresetFolder, ListsOnlyPresetFilesInNaturalOrderWithoutRegardToCase)
{
    const UserPresetLibrary library (presetFolder);
    EXPECT_TRUE (library.listPresetFiles().isEmpty()) << "a folder that does not exist lists nothing";

    // Written in scrambled order and mixed case, so that neither creation order nor a plain
    // character comparison gives the expected list.
    for (const char* name : {"Take 10", "take 2", "Take 1", "b", "A", ".hidden"})
        writePreset (juce::String (name) + extension, "<PARAMETERS/>");
    writePreset ("notes.txt", "x");
    writePreset (".ombrelo-saving-1234.tmp", "a save cut short"); // left behind by a crash
    // A folder with the preset ending must not be taken for a preset.
    presetFolder.getChildFile ("Folder" + extension).createDirectory();

    // Runs of digits compare as numbers, so "take 2" comes before "Take 10", and "A" comes before
    // "b" with case ignored. A name starting with a dot is an ordinary preset as long as it has
    // the right ending.
    EXPECT_EQ (namesOf (library.listPresetFiles()),
               juce::StringArray ({".hidden", "A", "b", "Take 1", "take 2", "Take 10"}));
}

TEST_F (PresetFolder, SavingTwiceLeavesOneFileWithTheSecondState)
{
    const UserPresetLibrary library (presetFolder);
    setPlain (ombrelo::ids::time, 777.0f);
    ASSERT_TRUE (library.save ("Twice", processor.parameters.copyState()));
    setPlain (ombrelo::ids::time, 1234.0f);
    ASSERT_TRUE (library.save ("Twice", processor.parameters.copyState()));

    EXPECT_EQ (filesBelow (presetFolder), juce::StringArray ({"Twice" + extension}));
    const auto text = presetFolder.getChildFile ("Twice" + extension).loadFileAsString();
    EXPECT_TRUE (text.contains ("value=\"1234.0\"")) << text;
    // The second save must replace the first, with nothing of the old text left behind.
    EXPECT_FALSE (text.contains ("777"));
    // Pins the layout of the file: the XML header, CRLF line ends, a blank line, and a root
    // element without attributes.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n"));
    EXPECT_FALSE (text.contains ("ombreloSelectedPreset"));
}

TEST_F (PresetFolder, WriteCutShortKeepsThePreviousPresetAndLeavesNoTemporaryFile)
{
    const auto target = writePreset ("Keep" + extension, "previous preset");
    const juce::String longText = juce::String::repeatedString ("<PARAM/>", 4096); // 32 kB

    // Files may grow to 1 kB only: the write of the temporary file fails part way.
    rlimit saved{};
    // The current limits are kept so that they can be put back; the limit applies to the whole
    // test process, not just to this test.
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead, and that is the path under test.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, but could not undo a lowered hard limit.
    small.rlim_cur = 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    // The result is only stored here. It is checked once the limit and the handler are restored,
    // so that the test's own output and the tests after it do not run under the 1 kB limit.
    const bool replaced = UserPresetLibrary::replaceFileAtomically (target, longText);

    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (replaced);
    EXPECT_EQ (target.loadFileAsString(), "previous preset");
    EXPECT_EQ (filesBelow (presetFolder), juce::StringArray ({"Keep" + extension}));
}

TEST_F (PresetFolder, MoveRefusedLeavesNoTemporaryFile)
{
    // A folder stands where the preset should go: the rename fails after a complete write.
    const auto blocker = presetFolder.getChildFile ("Blocked" + extension);
    ASSERT_TRUE (blocker.createDirectory());
    // filesBelow lists files and not folders, so this file is what makes the blocking folder
    // visible in the last check, which also shows that its content was left alone.
    ASSERT_TRUE (blocker.getChildFile ("inside").replaceWithText ("x"));

    const UserPresetLibrary library (presetFolder);
    EXPECT_FALSE (library.save ("Blocked", processor.parameters.copyState()));
    EXPECT_EQ (filesBelow (presetFolder), juce::StringArray ({"Blocked" + extension + "/inside"}));
}

//==============================================================================
// The preset list in the editor.

class PresetList : public EditorFixture
{
};

TEST_F (PresetList, EmptyFolderListsTheFactoryPresetsOnly)
{
    auto editor = openEditor();
    const auto entries = menuEntries (Access::presetBox (*editor));

    // One heading plus 29 factory presets.
    ASSERT_EQ (entries.size(), 30u);
    EXPECT_TRUE (entries[0].heading);
    EXPECT_EQ (entries[0].text, "FACTORY PRESETS");
    for (int i = 0; i < ombrelo::numFactoryPresets; ++i)
    {
        // Entry 0 is the heading, so preset i stands at entry i + 1. Its id is i + 1 as well,
        // because a combo box uses id 0 for "nothing selected".
        EXPECT_EQ (entries[(size_t)i + 1].id, i + 1);
        EXPECT_EQ (entries[(size_t)i + 1].text, juce::String (ombrelo::factoryPresets[i].name));
    }

    juce::Array<int> expectedIds;
    for (int id = 1; id <= 29; ++id)
        expectedIds.add (id);
    // These ids cover the selectable items only, so the heading that counted among the 30 entries
    // is absent.
    EXPECT_EQ (Access::presetItemIds (*editor), expectedIds);
    EXPECT_TRUE (presetFolder.isDirectory()) << "the folder is made when the list is built";
}

TEST_F (PresetList, UserPresetsFollowUnderTheirHeadingInNaturalOrder)
{
    for (const char* name : {"Take 10", "take 2", "Take 1"})
        writePreset (juce::String (name) + extension, "<PARAMETERS/>");
    auto editor = openEditor();
    const auto entries = menuEntries (Access::presetBox (*editor));

    // The 30 factory entries, then a separator (30), a heading (31) and three user presets (32 to
    // 34).
    ASSERT_EQ (entries.size(), 35u);
    EXPECT_TRUE (entries[30].separator);
    EXPECT_TRUE (entries[31].heading);
    EXPECT_EQ (entries[31].text, "USER PRESETS");
    const std::pair<const char*, int> users[] = {{"Take 1", 1001}, {"take 2", 1002}, {"Take 10", 1003}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (entries[32 + i].text, users[i].first);
        EXPECT_EQ (entries[32 + i].id, users[i].second);
    }
    EXPECT_EQ (Access::presetItemIds (*editor).getLast(), 1003);
    // 29 factory plus 3 user presets; the headings and the separator have no place in this list.
    EXPECT_EQ (Access::presetItemIds (*editor).size(), 32);
}

TEST_F (PresetList, RememberedPresetIsChosenOnOpeningAndForgottenWhenItsFileIsGone)
{
    writePreset ("Mine" + extension, "<PARAMETERS/>");
    // The selection is remembered by kind and name, not by item id, since the id depends on the
    // other files in the folder.
    processor.setSelectedPreset ("user", "Mine");
    {
        auto editor = openEditor();
        EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 1001);
        EXPECT_EQ (Access::presetBox (*editor).getText(), "Mine");
        EXPECT_TRUE (Access::deleteButton (*editor).isEnabled());
    }

    ASSERT_TRUE (presetFolder.getChildFile ("Mine" + extension).deleteFile()); // removed by hand
    // A second editor has to be opened: the file vanished while none was open, so it is on opening
    // that the remembered name turns out to have no preset behind it.
    auto editor = openEditor();
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 0);
    EXPECT_EQ (Access::presetBox (*editor).getText(), "");
    EXPECT_FALSE (Access::deleteButton (*editor).isEnabled());
    // The record is emptied too, not just the box; otherwise the lost name would go on into the
    // next saved host state.
    EXPECT_EQ (record(), std::make_pair (juce::String(), juce::String()));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // An empty record leaves no trace in the host state, not even properties with empty values.
    EXPECT_FALSE (state.toString().contains ("ombreloSelectedPreset"));
}

//==============================================================================
// Choosing, saving and deleting through the preset bar.

class PresetBar : public EditorFixture
{
protected:
    // Sent synchronously, so the editor has handled the choice by the time this returns and the
    // caller can check the result at once.
    void choose (Editor& editor, int id) { Access::presetBox (editor).setSelectedId (id, juce::sendNotificationSync); }

    void typeAndSave (Editor& editor, const juce::String& text)
    {
        auto& box = Access::presetBox (editor);
        // Text that matches no item leaves the selected id at 0, as typing would. Text equal to an
        // item's name selects that item.
        box.setText (text, juce::sendNotificationSync); // as a typed text, committed
        editor.saveUserPreset();
    }
};

TEST_F (PresetBar, SaveOutcomes)
{
    struct Case
    {
        const char* typed;
        const char* boxText;
        const char* file; // nullptr: nothing written
        int chosenId;
        bool deleteEnabled;
    };
    // The box's own messages are no names, so typing "USE A DIFFERENT NAME" is answered with "TYPE
    // A PRESET NAME". "clean backspin" is refused although the factory preset is spelled with
    // capitals.
    const Case cases[] = {
        {"Lo:Fi?", "LoFi", "LoFi", 1001, true},
        {"clean backspin", "USE A DIFFERENT NAME", nullptr, 0, false},
        {"   ", "TYPE A PRESET NAME", nullptr, 0, false},
        {"?:*", "TYPE A PRESET NAME", nullptr, 0, false},
        {"TYPE A PRESET NAME", "TYPE A PRESET NAME", nullptr, 0, false},
        {"USE A DIFFERENT NAME", "TYPE A PRESET NAME", nullptr, 0, false},
        {"..", "TYPE A PRESET NAME", nullptr, 0, false},
        {"~", "~", "~", 1001, true},
    };

    for (const auto& c : cases)
    {
        // Every case starts with an empty folder, so a successful save is the first user preset
        // and has id 1001.
        presetFolder.deleteRecursively();
        // A known record to start from: a save that succeeds must replace it, one that is refused
        // must leave it.
        processor.setSelectedPreset ("factory", "Vocal Flip");
        const auto before = parameterValues();
        auto editor = openEditor();
        typeAndSave (*editor, c.typed);

        auto& box = Access::presetBox (*editor);
        EXPECT_EQ (box.getText(), c.boxText) << c.typed;
        EXPECT_EQ (box.getSelectedId(), c.chosenId) << c.typed;
        EXPECT_EQ (Access::deleteButton (*editor).isEnabled(), c.deleteEnabled) << c.typed;
        EXPECT_EQ (parameterValues(), before) << "saving changes no parameter";

        if (c.file != nullptr)
        {
            EXPECT_EQ (filesBelow (presetFolder), juce::StringArray ({c.file + extension})) << c.typed;
            EXPECT_EQ (record(), std::make_pair (juce::String ("user"), juce::String (c.file)));
        }
        else
        {
            EXPECT_TRUE (filesBelow (presetFolder).isEmpty()) << c.typed;
            EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Vocal Flip")))
                << "a refused save keeps the record";
        }
    }
}

TEST_F (PresetBar, SecondSaveAfterAMessageWritesNothing)
{
    auto editor = openEditor();
    typeAndSave (*editor, "Dotted Eighth");
    ASSERT_EQ (Access::presetBox (*editor).getText(), "USE A DIFFERENT NAME");
    // The message now stands in the box and is read like typed text. It cleans to nothing, so the
    // answer changes to "TYPE A PRESET NAME" and stays there on the next try, and no preset is
    // named after a message.
    editor->saveUserPreset();
    EXPECT_EQ (Access::presetBox (*editor).getText(), "TYPE A PRESET NAME");
    editor->saveUserPreset();
    EXPECT_EQ (Access::presetBox (*editor).getText(), "TYPE A PRESET NAME");
    EXPECT_TRUE (filesBelow (presetFolder).isEmpty());
}

TEST_F (PresetBar, ChoosingSetsTheDeleteButtonAndTheRecord)
{
    writePreset ("Mine" + extension, "<PARAMETERS><PARAM id=\"time\" value=\"1500.0\"/></PARAMETERS>");
    auto editor = openEditor();
    auto& del = Access::deleteButton (*editor);

    choose (*editor, 1001);
    EXPECT_TRUE (del.isEnabled());
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::time), 1500.0f);
    EXPECT_EQ (record(), std::make_pair (juce::String ("user"), juce::String ("Mine")));

    // Id 8 is the eighth factory preset, "Dotted Eighth"; its dotted parameter shows that the
    // preset was really applied.
    choose (*editor, 8);
    EXPECT_FALSE (del.isEnabled());
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::dotted), 1.0f);
    EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Dotted Eighth")));

    // Goes back to the user preset so that the delete button is enabled before the typing, which
    // then has to disable it.
    choose (*editor, 1001);
    Access::presetBox (*editor).setText ("New name", juce::sendNotificationSync); // typing
    EXPECT_FALSE (del.isEnabled());
    EXPECT_EQ (record(), std::make_pair (juce::String ("user"), juce::String ("Mine")))
        << "typing does not change the record";
}

TEST_F (PresetBar, OldFormatPresetIsMigratedLikeAnOldHostState)
{
    writePreset ("Old" + extension, oldFormatPreset);
    // Set away from 0 so that the 0 expected below must come from loading the preset. The mix is
    // likewise not in the file but has to keep its 80: the output level is filled in for an old
    // preset, other absent entries are not touched.
    setPlain (ombrelo::ids::output, -12.0f);
    setPlain (ombrelo::ids::mix, 80.0f);
    auto editor = openEditor();
    choose (*editor, 1001);

    EXPECT_FLOAT_EQ (plain (ombrelo::ids::time), 640.0f);
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::octaveLow), 0.0f);
    // The old blend of 50 becomes two equal levels of 100 times the square root of 0.5, which is
    // 70.71, so that their squares still add up to 100 squared. Mode 1 leaves the low octave at 0.
    EXPECT_NEAR (plain (ombrelo::ids::octaveNormal), 70.71f, 0.01f);
    EXPECT_NEAR (plain (ombrelo::ids::octaveHigh), 70.71f, 0.01f);
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::output), 0.0f);
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::mix), 80.0f) << "a missing entry keeps its value";
}

TEST_F (PresetBar, SelectionCarriedByAPresetFileNeverReachesTheNextPreset)
{
    // The root element carries a selection of its own, naming a preset other than the file itself.
    writePreset ("Shared" + extension,
                 "<PARAMETERS ombreloSelectedPresetKind=\"factory\" ombreloSelectedPresetName=\"Vocal Flip\">"
                 "<PARAM id=\"time\" value=\"900.0\"/></PARAMETERS>");
    auto editor = openEditor();
    choose (*editor, 1001);
    EXPECT_EQ (record(), std::make_pair (juce::String ("user"), juce::String ("Shared")));
    // The record above answers although the live parameter state holds no such property, so the
    // selection from the file was dropped and the real one is kept apart from the parameters.
    EXPECT_FALSE (processor.parameters.state.hasProperty (ombrelo::selectedPresetKindProperty));

    // Saving copies the state just loaded: the time of 900 must travel into the new file, the
    // foreign selection must not.
    typeAndSave (*editor, "Copy");
    const auto text = presetFolder.getChildFile ("Copy" + extension).loadFileAsString();
    EXPECT_TRUE (text.contains ("900.0"));
    EXPECT_FALSE (text.contains ("ombreloSelectedPreset"));
}

TEST_F (PresetBar, BrokenPresetChangesNothingAndStaysDeletable)
{
    writePreset ("Broken" + extension, "<PARAMETERS><PARAM id=\"time\"");
    // Well-formed XML, but the root element is not PARAMETERS, so it has to be refused as firmly
    // as the truncated file.
    writePreset ("Foreign" + extension, "<OTHER><PARAM id=\"time\" value=\"100.0\"/></OTHER>");
    processor.setSelectedPreset ("factory", "Sick Tape");
    setPlain (ombrelo::ids::time, 1111.0f);
    const auto before = parameterValues();
    auto editor = openEditor();

    // In list order "Broken" is 1001 and "Foreign" is 1002.
    for (int id : {1001, 1002})
    {
        choose (*editor, id);
        EXPECT_EQ (parameterValues(), before) << id;
        EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Sick Tape"))) << id;
        // The box stays on the unreadable preset while the record still names the one in effect.
        // That keeps the delete button usable, so the user can remove the file from within the
        // editor.
        EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), id);
        EXPECT_TRUE (Access::deleteButton (*editor).isEnabled()) << id;
    }
}

TEST_F (PresetBar, DeleteAsksAndActsOnTheAnswer)
{
    struct Case
    {
        // The result handed to the callback, which is not the button's index: 1 deletes and 0
        // cancels, although "Delete" is button 0 and "Cancel" is button 1.
        int answer;
        bool removed;
    };
    for (const auto& c : {Case{0, false}, Case{1, true}})
    {
        writePreset (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")) + extension, "<PARAMETERS/>");
        writePreset ("Other" + extension, "<PARAMETERS/>");
        auto editor = openEditor();
        std::vector<juce::MessageBoxOptions> questions;
        std::function<void (int)> answer;
        // Stands in for the real message box: it notes the question and keeps the callback, so the
        // test can inspect the question first and then answer at a moment of its choosing.
        editor->setConfirmationBox (
            [&] (const juce::MessageBoxOptions& o, std::function<void (int)> onAnswer)
            {
                questions.push_back (o);
                answer = std::move (onAnswer);
            });

        choose (*editor, 1001);
        editor->deleteSelectedPreset();
        // Has to stop the test on failure, since front() on an empty vector is undefined.
        ASSERT_EQ (questions.size(), 1u);
        const auto& q = questions.front();
        EXPECT_EQ (q.getTitle(), "Delete preset?");
        // The name stands in typographic quotes. The literal is split after \x98 because C, a and
        // f are hex digits and would otherwise be read as part of that escape.
        EXPECT_EQ (q.getMessage(), juce::String (juce::CharPointer_UTF8 ("Delete preset \xe2\x80\x98"
                                                                         "Caf\xc3\xa9\xe2\x80\x99?")));
        EXPECT_EQ (q.getIconType(), juce::MessageBoxIconType::QuestionIcon);
        ASSERT_EQ (q.getNumButtons(), 2);
        EXPECT_EQ (q.getButtonText (0), "Delete");
        EXPECT_EQ (q.getButtonText (1), "Cancel");
        EXPECT_EQ (q.getAssociatedComponent(), editor.get());

        answer (c.answer);
        const auto file = presetFolder.getChildFile (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")) + extension);
        EXPECT_EQ (file.existsAsFile(), !c.removed);
        EXPECT_TRUE (presetFolder.getChildFile ("Other" + extension).existsAsFile());
        auto& box = Access::presetBox (*editor);
        if (c.removed)
        {
            EXPECT_EQ (box.getSelectedId(), 0);
            EXPECT_EQ (box.getText(), "");
            EXPECT_FALSE (Access::deleteButton (*editor).isEnabled());
            EXPECT_EQ (record(), std::make_pair (juce::String(), juce::String()));
            // The list is rebuilt after the deletion, so "Other" moves up from 1002 to 1001.
            EXPECT_EQ (box.getItemText (box.indexOfItemId (1001)), "Other");
        }
        else
        {
            EXPECT_EQ (box.getSelectedId(), 1001);
            EXPECT_TRUE (Access::deleteButton (*editor).isEnabled());
            EXPECT_EQ (record().second, juce::CharPointer_UTF8 ("Caf\xc3\xa9"));
        }
    }
}

TEST_F (PresetBar, DeleteDoesNothingWithoutAUserPresetChosen)
{
    // A user preset exists, so it is the selection and not an empty folder that keeps the question
    // from being asked.
    writePreset ("Mine" + extension, "<PARAMETERS/>");
    auto editor = openEditor();
    int questions = 0;
    editor->setConfirmationBox ([&] (const juce::MessageBoxOptions&, std::function<void (int)>) { ++questions; });

    editor->deleteSelectedPreset(); // nothing chosen
    choose (*editor, 3);
    editor->deleteSelectedPreset(); // a factory preset
    EXPECT_EQ (questions, 0);
}

TEST_F (PresetBar, AnswerArrivingAfterTheEditorClosedIsDropped)
{
    const auto file = writePreset ("Mine" + extension, "<PARAMETERS/>");
    processor.setSelectedPreset ("user", "Mine");
    // Declared outside the inner block so that the callback outlives the editor that handed it
    // over.
    std::function<void (int)> answer;
    {
        auto editor = openEditor();
        editor->setConfirmationBox ([&] (const juce::MessageBoxOptions&, std::function<void (int)> onAnswer)
                                    { answer = std::move (onAnswer); });
        editor->deleteSelectedPreset();
    }
    // Shows that the question was really asked; calling an empty std::function would throw instead
    // of testing anything.
    ASSERT_TRUE (answer != nullptr);
    // The answer is "delete", but the editor is gone: the callback must notice this, touch nothing
    // of it and leave both file and record as they were.
    answer (1);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (record(), std::make_pair (juce::String ("user"), juce::String ("Mine")));
}

TEST_F (PresetBar, DeletesTheFileNamedInTheQuestionEvenWhenTheListChanged)
{
    writePreset ("B" + extension, "<PARAMETERS/>");
    auto editor = openEditor();
    std::function<void (int)> answer;
    editor->setConfirmationBox ([&] (const juce::MessageBoxOptions&, std::function<void (int)> onAnswer)
                                { answer = std::move (onAnswer); });
    choose (*editor, 1001);
    editor->deleteSelectedPreset();

    // While the question is shown, another preset is saved and comes first in the list.
    typeAndSave (*editor, "A");
    // Id 1001 now means "A", and "B" has moved to 1002. A deletion going by the id or by the
    // current selection would remove the wrong file; it has to go by the preset the question
    // named.
    ASSERT_EQ (Access::presetBox (*editor).getItemText (Access::presetBox (*editor).indexOfItemId (1001)), "A");
    answer (1);

    EXPECT_EQ (filesBelow (presetFolder), juce::StringArray ({"A" + extension}));
}

TEST_F (PresetBar, SavedPresetSurvivesReopeningTheEditorAndTheHostState)
{
    setPlain (ombrelo::ids::feedback, 61.0f);
    {
        auto editor = openEditor();
        typeAndSave (*editor, "Keeper");
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A second processor that gets nothing but the saved state, as when a host reopens a project.
    // It is declared before its editor so that the editor is destroyed first.
    ombrelo::OmbreloAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int)state.getSize());
    // Made by hand because openEditor() takes no processor. It is given the same folder, so the
    // remembered name finds its file.
    auto editor = std::make_unique<Editor> (restored, Editor::ArtworkImages{}, presetFolder);
    EXPECT_EQ (Access::presetBox (*editor).getText(), "Keeper");
    EXPECT_EQ (Access::presetBox (*editor).getSelectedId(), 1001);
    EXPECT_TRUE (Access::deleteButton (*editor).isEnabled());
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue (ombrelo::ids::feedback)->load(), 61.0f);
}

//==============================================================================
// Names that look alike or do not fit: characters that draw nothing are taken out, and a name
// whose file name would pass 255 bytes of UTF-8 is refused before anything is written.

namespace
{
// The String constructor for plain char pointers is meant for ASCII; texts with bytes above 127
// have to go through CharPointer_UTF8.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

// `times` counts repetitions of the whole text, not bytes: 128 times a two-byte letter makes 256
// bytes.
juce::String repeated (const char* utf8Text, int times)
{
    return juce::String::repeatedString (utf8 (utf8Text), times);
}

// Puts one character, given by its code point, between two ASCII texts. Either side may be empty,
// which places it at the start or the end.
juce::String withChar (const char* before, juce::juce_wchar c, const char* after)
{
    return juce::String (before) + juce::String::charToString (c) + after;
}

enum class SaveOutcome
{
    saved,
    typeAName,     // nothing usable is left
    differentName, // refused with the box's "USE A DIFFERENT NAME"
};

class PresetNameLimits : public PresetFolderFixture
{
protected:
    // A minimal state with a single parameter, enough to be written and loaded again without a
    // processor.
    static juce::ValueTree state()
    {
        juce::ValueTree tree ("PARAMETERS");
        tree.appendChild (juce::ValueTree ("PARAM", {{"id", "time"}, {"value", 640.0}}), nullptr);
        return tree;
    }
};
} // namespace

TEST_F (PresetNameLimits, TypedNamesAreCleanedSavedOrRefused)
{
    struct Case
    {
        juce::String what, typed, name;
        SaveOutcome outcome;
    };
    // Two limits meet here: names are cut to 128 characters, but the file name is measured in
    // bytes. 128 x e-acute survives the cut and is still 256 + 14 = 270 bytes; 120 of them plus
    // "a" make 241 + 14 = 255 and just fit. A name that is too long in bytes is refused, not
    // shortened further, so `name` still holds the cleaned text.
    std::vector<Case> cases = {
        // the file name is the name plus ".ombrelopreset" (14 bytes): names up to 241 bytes fit
        {"128 x e-acute, 256 bytes", repeated ("\xc3\xa9", 128), repeated ("\xc3\xa9", 128),
         SaveOutcome::differentName},
        {"200 x e-acute, cut to 128", repeated ("\xc3\xa9", 200), repeated ("\xc3\xa9", 128),
         SaveOutcome::differentName},
        {"81 x CJK, 243 bytes", repeated ("\xe6\x97\xa5", 81), repeated ("\xe6\x97\xa5", 81),
         SaveOutcome::differentName},
        {"80 x CJK, 240 bytes", repeated ("\xe6\x97\xa5", 80), repeated ("\xe6\x97\xa5", 80), SaveOutcome::saved},
        {"longest accepted, 241 bytes", repeated ("\xc3\xa9", 120) + "a", repeated ("\xc3\xa9", 120) + "a",
         SaveOutcome::saved},
        {"one byte more, 242 bytes", repeated ("\xc3\xa9", 120) + "ab", repeated ("\xc3\xa9", 120) + "ab",
         SaveOutcome::differentName},
        {"four-byte letters, 240 bytes", repeated ("\xf0\x9f\x8e\xb5", 60), repeated ("\xf0\x9f\x8e\xb5", 60),
         SaveOutcome::saved},
        {"128 x a", repeated ("a", 128), repeated ("a", 128), SaveOutcome::saved},

        {"newline", "Take\n1", "Take1", SaveOutcome::saved},
        {"carriage return and newline", "Take 1\r\n", "Take 1", SaveOutcome::saved},
        {"tab", "Take\t1", "Take1", SaveOutcome::saved},
        {"DEL", "Take\x7f 1", "Take 1", SaveOutcome::saved},
        {"escape", "\x1b[31mRed", "[31mRed", SaveOutcome::saved},
        {"C0 controls", "A\x01\x02\x1f", "A", SaveOutcome::saved},
        {"only controls", "\x01\n\t\x7f", "", SaveOutcome::typeAName},
        {"blanks shielded by newlines", "\n  Take 1  \n", "Take 1", SaveOutcome::saved},
        {"a factory name behind a mark", withChar ("", 0x202e, "Clean Backspin"), "Clean Backspin",
         SaveOutcome::differentName},
        {"a box message behind a tab", "\tTYPE A PRESET NAME", "", SaveOutcome::typeAName},
        {"right-to-left override", withChar ("Lo", 0x202e, "iF"), "LoiF", SaveOutcome::saved},

        // what stays: letters of any script and direction, and the joiners emoji and scripts need
        {"Hebrew", utf8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"), utf8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"),
         SaveOutcome::saved},
        {"zero-width joiner", utf8 ("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"),
         utf8 ("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"), SaveOutcome::saved},
        {"zero-width non-joiner", utf8 ("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"),
         utf8 ("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"), SaveOutcome::saved},
        {"no-break space",
         utf8 ("Take\xc2\xa0"
               "1"),
         utf8 ("Take\xc2\xa0"
               "1"),
         SaveOutcome::saved},
    };

    // every mark that reorders text or hides between letters, and the C1 controls
    const juce::juce_wchar marks[] = {0x0080, 0x0085, 0x009f, 0x00ad, 0x061c, 0x200b, 0x200e,
                                      0x200f, 0x2028, 0x2029, 0x202a, 0x202b, 0x202c, 0x202d,
                                      0x202e, 0x2060, 0x2066, 0x2067, 0x2068, 0x2069, 0xfeff};
    // Each mark sits between "Mix" and "Down" and must vanish without leaving a gap. The label
    // gives its code point with four digits, as in U+00AD.
    for (const auto mark : marks)
        cases.push_back ({"U+" + juce::String::toHexString ((int)mark).paddedLeft ('0', 4).toUpperCase(),
                          withChar ("Mix", mark, "Down"), "MixDown", SaveOutcome::saved});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        // An empty folder for each case, so that the listing below can hold no preset but the one
        // just saved.
        presetFolder.deleteRecursively();
        const UserPresetLibrary library (presetFolder);

        const auto name = library.cleanName (c.typed);
        EXPECT_EQ (name, c.name);

        // Emptiness is tested first, so a text with nothing usable left counts as "type a name"
        // and needsADifferentName is not asked about an empty name.
        const auto outcome = name.isEmpty()                                  ? SaveOutcome::typeAName
                             : UserPresetLibrary::needsADifferentName (name) ? SaveOutcome::differentName
                                                                             : SaveOutcome::saved;
        EXPECT_EQ (outcome, c.outcome);

        // the library itself never writes a name too long for a file name, whatever the caller checked
        const bool saved = name.isNotEmpty() && library.save (name, state());
        // save() goes by length alone. "Clean Backspin" is therefore written here although the
        // outcome is differentName, which is why the last branch leaves factory names out of its
        // check for an empty folder; turning those away is up to the caller.
        EXPECT_EQ (saved, UserPresetLibrary::fitsInAFileName (name) && name.isNotEmpty());
        if (c.outcome == SaveOutcome::saved)
        {
            ASSERT_TRUE (saved);
            EXPECT_EQ (namesOf (library.listPresetFiles()), juce::StringArray (name));
            EXPECT_TRUE (library.load (library.fileForName (name)).has_value());
        }
        else if (!UserPresetLibrary::isFactoryName (name))
        {
            EXPECT_TRUE (filesBelow (presetFolder).isEmpty());
        }
    }
}

TEST_F (PresetNameLimits, NamesThatLookTheSameAreOnePreset)
{
    const UserPresetLibrary library (presetFolder);
    // Besides the plain name: a zero-width space inside, an invisible direction mark at the end, a
    // tab, and a blank and newline around it.
    const juce::String lookalikes[] = {"Take 1", withChar ("Take", 0x200b, " 1"), withChar ("Take 1", 0x202c, ""),
                                       "Take\t 1", " Take 1\n"};
    // All five clean to "Take 1", so each save replaces the file of the one before, and a single
    // preset remains.
    for (const auto& typed : lookalikes)
        ASSERT_TRUE (library.save (library.cleanName (typed), state()));

    EXPECT_EQ (namesOf (library.listPresetFiles()), juce::StringArray ("Take 1"));
}

class PresetNameTooLongInTheBox : public EditorFixture
{
};

TEST_F (PresetNameTooLongInTheBox, BoxAsksForADifferentNameAndNothingIsWritten)
{
    processor.setSelectedPreset ("factory", "Vocal Flip");
    auto editor = openEditor();
    auto& box = Access::presetBox (*editor);

    // Both are within 128 characters, so nothing is cut, but their 256 and 243 bytes exceed the
    // 241 left beside the ending. The second round starts with the message from the first still in
    // the box, and the new text has to replace it.
    for (const auto& typed : {repeated ("\xc3\xa9", 128), repeated ("\xe6\x97\xa5", 81)})
    {
        box.setText (typed, juce::sendNotificationSync);
        editor->saveUserPreset();

        EXPECT_EQ (box.getText(), "USE A DIFFERENT NAME");
        EXPECT_EQ (box.getSelectedId(), 0);
        EXPECT_FALSE (Access::deleteButton (*editor).isEnabled());
        EXPECT_TRUE (filesBelow (presetFolder).isEmpty());
        EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Vocal Flip")));
    }
}
