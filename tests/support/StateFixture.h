/*
 * Builds, applies and checks plug-in state. oddValues and setValues move the processor away from
 * its defaults, stateBlock makes intact or deliberately malformed blocks, restore hands them to
 * the processor, and expectUnchanged compares values and selection with copies taken earlier.
 */
#pragma once

#include "HostLog.h"
#include "ProcessorHarness.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrelo::test
{
inline void setValues (ombrelo::OmbreloAudioProcessor& p, const Values& values)
{
    // Applied in ID order, as the map sorts them; parameters missing from the map are not set.
    for (const auto& [id, value] : values)
        p.setParameterPlain (id, value);
}

// One value away from the default for every parameter, so a restore that touches nothing is visible.
inline const Values& oddValues()
{
    // Written out by hand, so a new parameter needs its own entry here.
    static const Values v{{"time", 1234.5f},    {"feedback", 61.25f},    {"fade", 77.7f},       {"age", 12.34f},
                          {"spread", 88.0f},    {"mix", 71.5f},          {"freeze", 1.0f},      {"sync", 1.0f},
                          {"division", 4.0f},   {"dotted", 1.0f},        {"octaveMode", 2.0f},  {"octaveBlend", 30.0f},
                          {"octaveLow", 11.0f}, {"octaveNormal", 22.0f}, {"octaveHigh", 33.0f}, {"ageMotion", 44.0f},
                          {"output", -12.0f}};
    return v;
}

inline std::pair<juce::String, juce::String> selection (const ombrelo::OmbreloAudioProcessor& p)
{
    const auto selected = p.getSelectedPreset();
    return {selected.kind, selected.name};
}

// A state block as hosts store it: magic, declared length, the text, a closing zero.
inline juce::MemoryBlock stateBlock (const juce::String& xml, std::optional<int> declaredLength = {},
                                     bool closingZero = true)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    // For "<a/>" the block is 13 bytes: 4 of magic, 4 of length, 4 of text and the closing zero,
    // which the declared 4 leaves out. Passing another length changes this field alone, not the
    // text.
    out.writeInt (declaredLength.value_or (static_cast<int> (xml.getNumBytesAsUTF8())));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    if (closingZero)
        out.writeByte (0);
    // Trims the block to the bytes written, as the stream may have grown it further.
    out.flush();
    return block;
}

inline void restore (ombrelo::OmbreloAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

struct ProcessorFixture : ::testing::Test
{
    // Declared before the processor, so JUCE is initialised before it is built and shut down after
    // it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::OmbreloAudioProcessor processor;

    float value (const char* id) { return plainValue (processor, id); }

    void expectUnchanged (const Values& before, const std::pair<juce::String, juce::String>& selectedBefore)
    {
        const auto after = allValues (processor);
        for (const auto& [id, v] : before)
            EXPECT_EQ (after.at (id), v) << id;
        EXPECT_EQ (selection (processor), selectedBefore);
    }
};
} // namespace ombrelo::test
