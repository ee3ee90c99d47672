#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace ombrelo::test
{
// A fresh folder, removed on destruction with everything in it, read-only parts and links
// included.
class ScratchFolder
{
    juce::TemporaryFile holder;

public:
    const juce::File dir{holder.getFile()};

    ScratchFolder() { dir.createDirectory(); }

    ~ScratchFolder()
    {
        // links first, so that links back up the tree do not send the clean-up round in circles
        for (const auto& f :
             dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (f.isSymbolicLink())
                f.deleteFile();
        dir.setReadOnly (false, true);
        dir.deleteRecursively();
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Writes `text` as it is (no line-ending conversion) and returns the file.
    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto f = file (name);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }
};

// A fresh scratch folder for each test, on the message thread.
class ScratchFolderTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchFolder scratch;
    const juce::File& dir = scratch.dir;

    void SetUp() override { ASSERT_TRUE (dir.isDirectory()); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }
};
} // namespace ombrelo::test
