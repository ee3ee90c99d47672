#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace ombrelo::test
{
// A fresh folder for each test, removed afterwards with everything in it, read-only parts and
// links included.
class ScratchFolderTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile dirHolder;
    juce::File dir;

    void SetUp() override
    {
        dir = dirHolder.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override
    {
        // links first, so that links back up the tree do not send the clean-up round in circles
        for (const auto& f :
             dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (f.isSymbolicLink())
                f.deleteFile();
        dir.setReadOnly (false, true);
        dir.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }
};
} // namespace ombrelo::test
