#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Every continuous parameter as hosts see it: its ends, its step, and where the middle of the
// host's travel lands (the skew).
TEST (ProcessorParameterRanges, EndsStepsAndMiddlesAreAsHostsSeeThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::OmbreloAudioProcessor processor;
    struct Row
    {
        const char* id;
        float minimum, maximum, step, middle;
    };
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
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum);
        EXPECT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), row.middle, 1e-3f);
    }
}
} // namespace
