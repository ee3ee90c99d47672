// The framework-free snapping the web build sets its values with, against the plug-in's real
// parameter objects: a host write of a plain value must leave the same float in both, bit for bit.

#include "processor/HostWrittenValue.h"
#include "processor/PlainValueWrite.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using ombrelo::ParameterDescriptor;

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Edges, ties and near-ties between steps, values off the steps, out of range and the odd floats.
std::vector<float> valuesToWrite (const ParameterDescriptor& d)
{
    const float lo = d.minimum, hi = d.maximum, step = d.step, inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {lo,
                            hi,
                            d.defaultValue,
                            lo + 0.5f * step,
                            lo + 1.5f * step,
                            lo + 0.49f * step,
                            lo + 0.51f * step,
                            hi - 0.5f * step,
                            std::nextafter (hi, inf),
                            std::nextafter (lo, -inf),
                            lo - step,
                            hi + step,
                            -0.0f,
                            1.0e-40f,
                            1.0e30f,
                            -1.0e30f,
                            inf,
                            -inf};
    // a sweep over the range off the steps, denser where the skew packs the values
    for (int k = 0; k <= 400; ++k)
        v.push_back (lo + (hi - lo) * std::pow (static_cast<float> (k) / 400.0f, 1.0f / d.skew) + 0.013f * step);
    return v;
}

struct HostWrittenValue : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI framework;
    ombrelo::OmbreloAudioProcessor processor;

    float held (const ParameterDescriptor& d) { return processor.parameters.getRawParameterValue (d.id)->load(); }
};
} // namespace

TEST_F (HostWrittenValue, AFreshInstanceHoldsTheInitialValues)
{
    for (const auto& d : ombrelo::parameterTable)
        EXPECT_TRUE (sameBits (held (d), ombrelo::hostvalue::initial (d)))
            << d.id << ": plug-in " << held (d) << ", framework-free " << ombrelo::hostvalue::initial (d);
}

TEST_F (HostWrittenValue, AWriteOfAPlainValueHoldsWhatThePlugInHolds)
{
    for (const auto& d : ombrelo::parameterTable)
        for (const float v : valuesToWrite (d))
        {
            ombrelo::writePlainValue (processor.parameters, d.id, v);
            const float expected = held (d), actual = ombrelo::hostvalue::afterHostWrite (d, v);
            EXPECT_TRUE (sameBits (expected, actual))
                << d.id << " written " << v << ": plug-in " << expected << ", framework-free " << actual;
        }
}

// The plug-in keeps a NaN write (or, for a choice, its first entry) and its block read falls back
// to the default the parameter object reports; the framework-free value is that default.
TEST_F (HostWrittenValue, ANaNWriteRunsWithTheDefault)
{
    for (const auto& d : ombrelo::parameterTable)
    {
        auto* p = processor.parameters.getParameter (d.id);
        ombrelo::writePlainValue (processor.parameters, d.id, d.maximum);
        ombrelo::writePlainValue (processor.parameters, d.id, std::nanf (""));
        EXPECT_TRUE (d.kind == ombrelo::ParameterKind::choice ? held (d) == 0.0f : std::isnan (held (d))) << d.id;
        EXPECT_TRUE (sameBits (ombrelo::hostvalue::afterHostWrite (d, std::nanf ("")),
                               p->convertFrom0to1 (p->getDefaultValue())))
            << d.id;
    }
}
