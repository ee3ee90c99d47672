// The preset bar when the file system does not co-operate: a folder that cannot be created or
// written, files that vanish or are not files, a file far too large. Each leaves every parameter,
// the selected-preset record and every existing file as it was, and shows the user nothing.
#include "support/EditorFixture.h"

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
    typeAndSave (*editor, "Mine");

    EXPECT_EQ (contentsOf (dir), filesBefore);
    EXPECT_EQ (parameterValues(), before);
    EXPECT_EQ (record(), recordBefore);
    EXPECT_FALSE (Access::deleteButton (*editor).isEnabled());
}

TEST_F (PresetFolderFailure, AReadOnlyFolderKeepsItsPresets)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: file permissions do not bind";

    writePreset ("Keep" + extension, presetText (900.0f));
    auto editor = openEditor();
    moveEveryParameter();
    const auto before = parameterValues();
    const auto filesBefore = contentsOf (dir);
    ASSERT_TRUE (presetFolder.setReadOnly (true));

    typeAndSave (*editor, "Keep"); // over an existing preset
    typeAndSave (*editor, "New");

    presetFolder.setReadOnly (false);
    EXPECT_EQ (contentsOf (dir), filesBefore);
    EXPECT_EQ (parameterValues(), before);
    EXPECT_EQ (record(), std::make_pair (juce::String ("factory"), juce::String ("Dotted Eighth")));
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
