/*
 * Gives each test its own processor and a place for preset files inside the scratch folder. SetUp
 * only names that folder; the first writePreset creates it, so a test that writes nothing starts
 * without one.
 */
#pragma once

#include "ScratchFolder.h"
#include "StateFixture.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <utility>

namespace ombrelo::test
{
// A scratch folder for the user presets, and a processor whose parameters are saved and loaded.
class PresetFolderFixture : public ScratchFolderTest
{
protected:
    juce::File presetFolder;
    ombrelo::OmbreloAudioProcessor processor;

    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        presetFolder = dir.getChildFile ("Presets");
    }

    float plain (const char* parameterID) const { return plainValue (processor, parameterID); }

    void setPlain (const char* parameterID, float value) { processor.setParameterPlain (parameterID, value); }

    Values parameterValues() const { return allValues (processor); }

    std::pair<juce::String, juce::String> record() const { return selection (processor); }

    juce::File writePreset (const juce::String& fileName, const juce::String& text)
    {
        presetFolder.createDirectory();
        auto file = presetFolder.getChildFile (fileName);
        // Line feeds in the text become carriage return plus line feed, so "a\nb" takes four
        // bytes. A failed write fails the test but still returns the file.
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\r\n"));
        return file;
    }
};
} // namespace ombrelo::test
