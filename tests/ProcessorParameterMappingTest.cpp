/*
 * Checks two mappings against tables written out by hand: the host's 0 to 1 travel to plain
 * values, and an array of plain values to the fields of the chain's settings. The first test asks
 * the parameters of a real processor; the second needs no processor and feeds chainSettingsFrom
 * directly. A new range, skew or settings field therefore has to be entered here too.
 */
#include "processor/ChainSettingsFromParameters.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{
// Every continuous parameter as hosts see it: its ends, its step, and where the middle of the
// host's travel lands (the skew).
TEST (ProcessorParameterRanges, EndsStepsAndMiddlesAreAsHostsSeeThem)
{
    // Declared before the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::OmbreloAudioProcessor processor;
    struct Row
    {
        const char* id;
        float minimum, maximum, step, middle;
    };
    // An unskewed range has its middle halfway: output gives (-60 + 6) / 2 = -27. Time would give
    // 2025 that way, so 595.1 pins its skew.
    const Row rows[] = {
        {"time", 50.0f, 4000.0f, 0.1f, 595.1f},     {"feedback", 0.0f, 100.0f, 0.01f, 50.0f},
        {"fade", 2.0f, 250.0f, 0.1f, 55.1f},        {"age", 0.0f, 100.0f, 0.01f, 50.0f},
        {"spread", 0.0f, 100.0f, 0.01f, 50.0f},     {"mix", 0.0f, 100.0f, 0.01f, 50.0f},
        {"octaveLow", 0.0f, 100.0f, 0.01f, 50.0f},  {"octaveNormal", 0.0f, 100.0f, 0.01f, 50.0f},
        {"octaveHigh", 0.0f, 100.0f, 0.01f, 50.0f}, {"octaveBlend", 0.0f, 100.0f, 0.01f, 50.0f},
        {"ageMotion", 0.0f, 100.0f, 0.01f, 50.0f},  {"output", -60.0f, 6.0f, 0.01f, -27.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* p = processor.parameters.getParameter (row.id);
        // An unknown id ends the whole test here, before p is dereferenced; the remaining rows are
        // not checked.
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), row.middle, 1e-3f);
    }
}

// Each parameter the audio path reads reaches the chain in its own field and no other; the legacy
// ones reach none.
TEST (ChainSettingsFromParameters, EachParameterLandsInItsOwnField)
{
    using ombrelo::Param;
    using Settings = ombrelo::dsp::ChainSettings;
    // octaveBlend has a range above but no entry here, so the check below requires the table to
    // mark it legacy.
    const std::pair<Param, float Settings::*> fields[] = {
        {Param::time, &Settings::time},
        {Param::feedback, &Settings::feedback},
        {Param::fade, &Settings::fade},
        {Param::age, &Settings::age},
        {Param::spread, &Settings::spread},
        {Param::mix, &Settings::mix},
        {Param::freeze, &Settings::freeze},
        {Param::sync, &Settings::sync},
        {Param::division, &Settings::division},
        {Param::dotted, &Settings::dotted},
        {Param::octaveLow, &Settings::octaveLow},
        {Param::octaveNormal, &Settings::octaveNormal},
        {Param::octaveHigh, &Settings::octaveHigh},
        {Param::ageMotion, &Settings::ageMotion},
        {Param::output, &Settings::output},
    };

    std::array<float, ombrelo::numParameters> defaults{};
    // Filled by table position but read back by Param value, so the table must keep the order of
    // the enum.
    for (size_t i = 0; i < defaults.size(); ++i)
        defaults[i] = ombrelo::parameterTable[i].defaultValue;

    for (size_t changed = 0; changed < defaults.size(); ++changed)
    {
        const auto& d = ombrelo::parameterTable[changed];
        SCOPED_TRACE (d.id);
        const bool read =
            std::any_of (std::begin (fields), std::end (fields), [&] (const auto& f) { return f.first == d.index; });
        EXPECT_NE (read, d.legacy) << "every parameter the audio path reads has a field, and only those";

        auto plain = defaults;
        const float marker = 1000.0f + static_cast<float> (changed); // in no parameter's range
        plain[changed] = marker;
        // The marker must come through unscaled and unclamped, even for switches such as freeze.
        const auto s = ombrelo::chainSettingsFrom (plain);
        // All fields are compared on each pass, so a value that lands in a second field fails too.
        // For a legacy parameter no field matches, and all must hold their defaults.
        for (const auto& [param, field] : fields)
            EXPECT_EQ (s.*field, param == d.index ? marker : defaults[static_cast<size_t> (param)])
                << ombrelo::descriptorOf (param).id;
    }
}
} // namespace
