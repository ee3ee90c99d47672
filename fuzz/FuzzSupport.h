#pragma once

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>

namespace ombrelo::fuzz
{
// One framework and one processor for the whole run: building them per input would dominate.
inline CorvaneAudioProcessor& processor()
{
    // never destroyed: the framework's own statics may already be gone when the run exits
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new CorvaneAudioProcessor();
    juce::ignoreUnused (gui);
    return *instance;
}

// Whatever the input, every parameter must hold a finite value inside its range.
inline void checkParameters (CorvaneAudioProcessor& p)
{
    for (const auto* id : ids::all)
    {
        auto* parameter = p.parameters.getParameter (id);
        const float v = p.parameters.getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();
        if (!std::isfinite (v) || v < range.start || v > range.end)
            std::abort();
    }
}
} // namespace ombrelo::fuzz
