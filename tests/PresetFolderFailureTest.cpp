// The preset bar when the file system does not co-operate: a folder that cannot be created or
// written, files that vanish or are not files, a file far too large. Each leaves every parameter,
// the selected-preset record and every existing file as it was. A save that writes nothing says
// so in the preset box; the other cases show the user nothing.
#include "support/EditorFixture.h"
#include "support/RefusingFileSystem.h"

#include "processor/ParameterIds.h"

#include <map>
#include <unistd.h>

namespace
{
const juce::String extension (".ombrelopreset");

class PresetFolderFailure : public ombrelo::test::EditorFixture
{
protected:
    // Every entry below `root` with its bytes (folders and links included, not followed).
    static std::map<juce::String, juce::String> contentsOf (const juce::File& root)
    {
        std::map<juce::String, juce::String> result;
        for (const auto& f :
             root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            result[f.getRelativePathFrom (root)] = f.isDirectory() ? "<folder>" : f.loadFileAsString();
        return result;
    }

    static juce::String presetText (float timeMs)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>\r\n  <PARAM id=\"time\" value=\"" +
               juce::String (timeMs) + "\"/>\r\n</PARAMETERS>\r\n";
    }

    // Typed into the box's text field, as a user does: unlike the box's setText, this does not choose
    // an item whose name matches the text.
    void typeAndSave (Editor& editor, const juce::String& text)
    {
        for (auto* child : Access::presetBox (editor).getChildren())
            if (auto* field = dynamic_cast<juce::Label*> (child))
                field->setText (text, juce::sendNotificationSync);
        ASSERT_EQ (Access::presetBox (editor).getText(), text);
        editor.saveUserPreset();
    }

    // The box names no preset as saved: it shows the failure, nothing is chosen, DELETE is off,
    // and the list holds what it held.
    void expectSaveRefused (Editor& editor, const juce::Array<int>& listBefore)
    {
        EXPECT_EQ (Access::presetBox (editor).getText(), ombrelo::UserPresetLibrary::notSavedMessage());
        EXPECT_EQ (Access::presetBox (editor).getSelectedId(), 0);
        EXPECT_FALSE (Access::deleteButton (editor).isEnabled());
        EXPECT_EQ (Access::presetItemIds (editor), listBefore);
    }

    enum class Refusal
    {
        readOnlyFolder,
        fullDisk
    };

    void saveWhileRefused (Refusal refusal)
    {
        writePreset ("Keep" + extension, presetText (900.0f));
        auto editor = openEditor();
        choose (*editor, idOf (*editor, "Keep"));
        moveEveryParameter();
        const auto before = parameterValues();
        const auto filesBefore = contentsOf (dir);
        const auto listBefore = Access::presetItemIds (*editor);

        const auto saveBoth = [&]
        {
            for (const char* name : {"Keep", "New"})
            {
                typeAndSave (*editor, name);
                expectSaveRefused (*editor, listBefore);
            }
        };
        if (refusal == Refusal::readOnlyFolder)
        {
            ASSERT_TRUE (presetFolder.setReadOnly (true));
            ombrelo::test::PermissionsBind permissions;
            if (permissions.binds())
                saveBoth();
            presetFolder.setReadOnly (false);
            if (!permissions.binds())
                GTEST_SKIP() << "file permissions do not bind this process";
        }
        else
        {
            ombrelo::test::FileSizeLimit full (64); // a preset file takes about a kilobyte
            if (!full.limits())
                GTEST_SKIP() << "file sizes cannot be limited here";
            saveBoth();
        }

        EXPECT_EQ (contentsOf (dir), filesBefore);
        EXPECT_EQ (parameterValues(), before);
        EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Dotted Eighth")));

        // SAVE again with the message still in the box: it is no name to save under.
        editor->saveUserPreset();
        EXPECT_EQ (contentsOf (dir), filesBefore);
    }

    void choose (Editor& editor, int id) { Access::presetBox (editor).setSelectedId (id, juce::sendNotificationSync); }

    int idOf (Editor& editor, const juce::String& name)
    {
        const auto& files = Access::userPresetFiles (editor);
        for (int i = 0; i < files.size(); ++i)
            if (files[i].getFileNameWithoutExtension() == name)
                return 1001 + i;
        return 0;
    }

    void moveEveryParameter()
    {
        processor.setParameterPlain ("time", 777.0f);
        processor.setParameterPlain ("feedback", 61.0f);
        processor.setParameterPlain ("output", -7.0f);
        processor.setSelectedPreset ("factory", "Dotted Eighth");
    }
};
} // namespace

// A file stands where the preset folder should be: listing shows the factory presets only, and
// SAVE writes nothing anywhere.
TEST_F (PresetFolderFailure, AFolderThatCannotBeCreatedIsNeverWritten)
{
    ASSERT_TRUE (presetFolder.replaceWithText ("not a folder"));
    moveEveryParameter();
    const auto before = parameterValues();
    const auto recordBefore = record();
    const auto filesBefore = contentsOf (dir);

    auto editor = openEditor();
    EXPECT_TRUE (Access::userPresetFiles (*editor).isEmpty());
    const auto listBefore = Access::presetItemIds (*editor);
    typeAndSave (*editor, "Mine");
    expectSaveRefused (*editor, listBefore);

    EXPECT_EQ (contentsOf (dir), filesBefore);
    EXPECT_EQ (parameterValues(), before);
    EXPECT_EQ (record(), recordBefore);
    EXPECT_FALSE (Access::deleteButton (*editor).isEnabled());
}

// Saving where the file system refuses the write, over an existing preset and under a new name:
// no file changes, and the box says the preset was not saved instead of showing the name.
TEST_F (PresetFolderFailure, AReadOnlyFolderKeepsItsPresetsAndTheBoxSaysNothingWasSaved)
{
    saveWhileRefused (Refusal::readOnlyFolder);
}

TEST_F (PresetFolderFailure, AFullDiskKeepsThePresetsAndTheBoxSaysNothingWasSaved)
{
    saveWhileRefused (Refusal::fullDisk);
}

// Listed when the editor opened, removed before it is chosen: nothing changes, and the entry
// stays deletable.
TEST_F (PresetFolderFailure, AFileDeletedBetweenListingAndLoadingChangesNothing)
{
    const auto gone = writePreset ("Gone" + extension, presetText (900.0f));
    writePreset ("Stays" + extension, presetText (1500.0f));
    auto editor = openEditor();
    moveEveryParameter();
    const auto before = parameterValues();
    const int goneId = idOf (*editor, "Gone");
    ASSERT_NE (goneId, 0);

    ASSERT_TRUE (gone.deleteFile());
    choose (*editor, goneId);

    EXPECT_EQ (parameterValues(), before);
    EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Dotted Eighth")));
    EXPECT_TRUE (Access::deleteButton (*editor).isEnabled());

    choose (*editor, idOf (*editor, "Stays")); // the neighbour still loads
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("time")->load(), 1500.0f);
}

// A folder and a link that points nowhere, both named like presets: the folder is never listed,
// nothing either name leads to reaches the parameters, and the folder keeps its content.
TEST_F (PresetFolderFailure, AFolderOrABrokenLinkNamedLikeAPresetIsNeverLoaded)
{
    writePreset ("Real" + extension, presetText (1500.0f));
    const auto folder = presetFolder.getChildFile ("Folder" + extension);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("inside.txt").replaceWithText ("kept"));
    const auto link = presetFolder.getChildFile ("Broken" + extension);
    ASSERT_EQ (symlink (dir.getChildFile ("nowhere").getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()),
               0);

    auto editor = openEditor();
    moveEveryParameter();
    const auto before = parameterValues();
    EXPECT_EQ (idOf (*editor, "Folder"), 0) << "a folder is listed as a preset";

    if (const int brokenId = idOf (*editor, "Broken"))
    {
        choose (*editor, brokenId);
        EXPECT_EQ (parameterValues(), before);
        EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Dotted Eighth")));
    }
    EXPECT_EQ (folder.getChildFile ("inside.txt").loadFileAsString(), "kept");
}

// A valid preset document padded to several megabytes is refused unread.
TEST_F (PresetFolderFailure, AFileOfSeveralMegabytesChangesNothing)
{
    const auto padding = "<!-- " + juce::String::repeatedString ("padding ", 640 * 1024) + "-->\r\n";
    const auto huge =
        writePreset ("Huge" + extension, presetText (900.0f).replace ("<PARAMETERS>", padding + "<PARAMETERS>"));
    ASSERT_GT (huge.getSize(), 4 * 1024 * 1024);

    auto editor = openEditor();
    moveEveryParameter();
    const auto before = parameterValues();
    choose (*editor, idOf (*editor, "Huge"));

    EXPECT_EQ (parameterValues(), before);
    EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Dotted Eighth")));
    EXPECT_TRUE (Access::deleteButton (*editor).isEnabled());
    EXPECT_TRUE (huge.existsAsFile());
}
