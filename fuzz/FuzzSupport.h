#pragma once

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

namespace ombrelo::fuzz
{
// Run the targets with -timeout=1: any input within the size limits loads and saves in a few
// milliseconds, so an input that takes a second has found a stall.

// One framework and one processor for the whole run: building them per input would dominate.
inline ombrelo::OmbreloAudioProcessor& processor()
{
    // never destroyed: the framework's own statics may already be gone when the run exits
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new ombrelo::OmbreloAudioProcessor();
    juce::ignoreUnused (gui);
    return *instance;
}

// Whatever the input, every parameter must hold a finite value inside its range.
inline void checkParameters (ombrelo::OmbreloAudioProcessor& p)
{
    for (const auto* id : ids::all)
    {
        auto* parameter = p.parameters.getParameter (id);
        const float v = p.parameters.getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();
        if (!std::isfinite (v) || v < range.start || v > range.end)
            std::abort();

        // a switch or choice reports exactly the value it holds, whatever the host wrote before
        if (parameter->isDiscrete() && parameter->getValue() != parameter->convertTo0to1 (v))
            std::abort();
    }

    // the live state holds one entry per parameter with its id and value, and nothing else
    const auto& state = p.parameters.state;
    if (state.getNumProperties() != 0 || state.getNumChildren() != static_cast<int> (std::size (ids::all)))
        std::abort();

    for (const auto& entry : state)
        if (entry.getNumProperties() != 2 || entry.getNumChildren() != 0 || !entry.hasProperty ("value"))
            std::abort();
}
} // namespace ombrelo::fuzz
