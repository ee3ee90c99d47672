/*
 * Runs ombrelo::prepareSettingsFile on real paths in a scratch folder: what it finds usable must
 * stay untouched, and anything else must be renamed beside its old place, leaving the settings
 * path free. The fixture supplies that path and a genuine state from a live processor, and
 * settingsText wraps a sound or damaged state in the framework's layout. The damaged cases form a
 * table of makers run by one loop, which empties the folder, makes the case, records its kind,
 * calls the check and compares. The order matters, because after the call the original path can no
 * longer be inspected.
 */
#include "support/ScratchFolder.h"
#include "support/StateFixture.h"

#include "standalone/StandaloneSettings.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace ombrelo::test;
using Outcome = ombrelo::SettingsFileCheck::Outcome;

namespace
{
// A settings file as the framework writes it, with `state` as the saved plug-in state text.
juce::String settingsText (const juce::String& state)
{
    // The state goes in unescaped, so it must hold no quotes or markup; the digits, dot and Base64
    // letters of a MemoryBlock's text meet that. One damaged case adds a second filterState by
    // replacing the closing tag, so that tag must stay spelled this way.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"audioSetup\">\n"
           "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n  </VALUE>\n"
           "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VALUE name=\"filterState\" val=\"" +
           state + "\"/>\n</PROPERTIES>\n";
}

// the kind of the path itself, links not followed
bool isKind (const juce::File& f, mode_t kind)
{
    struct stat info
    {
    };
    // lstat fails on a missing path, which gives false for any kind asked. S_IFMT strips the
    // permission bits: a pipe made with 0600 has the mode S_IFIFO | 0600 and would not compare
    // equal without it.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

struct SettingsFolder : ProcessorFixture
{
    // Must stay declared before settings, whose initialiser calls folder.file().
    ScratchFolder folder;
    const juce::File settings = folder.file ("Ombrelo.settings");

    juce::String goodState()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // The text is the byte count in decimal, a dot, then the data, so a test can damage the
        // count and the data separately.
        return block.toBase64Encoding();
    }
};

struct DamagedSettings
{
    const char* what;
    // Returns void, as ASSERT_* needs; a failed ASSERT inside a maker leaves the maker, not the
    // test.
    std::function<void (const juce::File&)> make;
};
} // namespace

TEST_F (SettingsFolder, FilesTheFrameworkWroteAreLeftInPlace)
{
    // through the framework's own writer, as the app saves them
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile file (settings, options);
        file.setValue ("filterState", goodState());
        file.setValue ("shouldMuteInput", false);
        ASSERT_TRUE (file.save());
    }
    const auto before = settings.loadFileAsString();

    const auto check = ombrelo::prepareSettingsFile (settings);
    EXPECT_EQ (check.outcome, Outcome::usable) << check.problem;
    EXPECT_EQ (settings.loadFileAsString(), before);
    EXPECT_TRUE (check.message (settings).isEmpty());

    // an empty saved state is none
    settings.replaceWithText (settingsText ({}));
    EXPECT_EQ (ombrelo::prepareSettingsFile (settings).outcome, Outcome::usable);

    // no file yet, and a link to nothing, are both a first start
    const auto absent = folder.file ("none.settings");
    EXPECT_EQ (ombrelo::prepareSettingsFile (absent).outcome, Outcome::usable);
    const auto dangling = folder.file ("dangling.settings");
    ASSERT_EQ (::symlink ("/nonexistent/Ombrelo.settings", dangling.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (ombrelo::prepareSettingsFile (dangling).outcome, Outcome::usable);
}

TEST_F (SettingsFolder, UnusableFilesAreMovedAsideWhole)
{
    // The inner lambda keeps its own copy of the text, since the temporaries passed in are gone by
    // the time the loop calls the maker.
    const auto write = [] (const juce::String& text)
    { return [text] (const juce::File& f) { f.replaceWithText (text); }; };
    const auto good = goodState();

    const DamagedSettings cases[] = {
        // the framework would block for ever opening these
        {"a pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }},
        {"a link to a pipe",
         [this] (const juce::File& f)
         {
             const auto pipe = folder.file ("pipe");
             ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
             ASSERT_EQ (::symlink (pipe.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
         }},
        {"a link to an endless device",
         [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }},
        {"a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }},
        // the framework would allocate whatever the count says, or abort
        {"a negative state count", write (settingsText ("-1.AAAAAAAA"))},
        {"a state count past 32 bits",
         write (settingsText ("99999999999." + good.fromFirstOccurrenceOf (".", false, false)))},
        {"a state cut short", write (settingsText (good.dropLastCharacters (10)))},
        {"a damaged state after a good one",
         write (settingsText (good).replace ("</PROPERTIES>",
                                             "<VALUE name=\"filterState\" val=\"-1.AAAA\"/></PROPERTIES>"))},
        {"a state that is not ours",
         write (settingsText (juce::MemoryBlock ("VC3!\5\0\0\0<a/>\0", 13).toBase64Encoding()))},
        // the framework's parser recurses once per level
        {"markup nested far too deep",
         write ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 200000) + "</PROPERTIES>")},
        {"a document type declaration",
         write ("<!DOCTYPE PROPERTIES [<!ENTITY z SYSTEM \"/dev/zero\">]><PROPERTIES>&z;</PROPERTIES>")},
        {"another document", write ("<STATE/>")},
        {"not text", [] (const juce::File& f) { f.replaceWithData ("\xff\xfe\0\1", 4); }},
        {"larger than settings ever are",
         write (settingsText (good) + juce::String::repeatedString (" ", 5 * 1024 * 1024))},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty folder per case keeps the plain .damaged name free; a leftover from the
        // previous case would push the next one to a numbered name.
        folder.dir.deleteRecursively();
        folder.dir.createDirectory();
        c.make (settings);
        // Taken without following links, so the link to a pipe counts as a link and not as a pipe.
        const bool pipe = isKind (settings, S_IFIFO);
        const bool link = isKind (settings, S_IFLNK);
        // Read for a regular file only: loading a pipe would block, and /dev/zero has no end.
        const auto bytes = isKind (settings, S_IFREG) ? settings.loadFileAsString() : juce::String();

        const auto check = ombrelo::prepareSettingsFile (settings);

        ASSERT_EQ (check.outcome, Outcome::setAside);
        // exists() follows links and would miss one whose target is gone, hence the second test.
        EXPECT_FALSE (settings.exists() || settings.isSymbolicLink()) << "the framework would still read it";
        EXPECT_EQ (check.movedTo, folder.file ("Ombrelo.settings.damaged"));
        // what was there is kept as it was: the pipe, the link itself, the text
        EXPECT_EQ (isKind (check.movedTo, S_IFIFO), pipe);
        EXPECT_EQ (isKind (check.movedTo, S_IFLNK), link);
        if (bytes.isNotEmpty())
        {
            EXPECT_EQ (check.movedTo.loadFileAsString(), bytes);
        }
        EXPECT_TRUE (check.message (settings).contains (check.movedTo.getFullPathName()));
    }
}

TEST_F (SettingsFolder, AnEarlierSetAsideFileIsNotOverwritten)
{
    for (int i = 1; i <= 3; ++i)
    {
        // The negative count makes the file unusable, and its number tells the three files apart.
        settings.replaceWithText (settingsText ("-" + juce::String (i) + ".AAAA"));
        const auto check = ombrelo::prepareSettingsFile (settings);
        ASSERT_EQ (check.outcome, Outcome::setAside);
        // The first name has no number and the next ones are -2 and -3; there is no -1.
        EXPECT_EQ (check.movedTo.getFileName(),
                   i == 1 ? juce::String ("Ombrelo.settings.damaged") : "Ombrelo.settings.damaged-" + juce::String (i));
    }
    EXPECT_TRUE (folder.file ("Ombrelo.settings.damaged").loadFileAsString().contains ("-1.AAAA"));
}
