#pragma once

#include "RenderOptions.h"

namespace ombrelo
{
class OmbreloAudioProcessor;
}

namespace ombrelo::render
{
// Everything the command line sets before the first block, in this order: the saved state, the factory
// preset or preset file, then every --set. Empty on success, else what was wrong.
juce::String applySettings (OmbreloAudioProcessor& processor, const Options& options);

// Writes the processor's state block to --save-state, replacing the old file only once the new one is
// complete. Empty on success (or when no state is asked for), else what was wrong.
juce::String saveStateIfAsked (OmbreloAudioProcessor& processor, const Options& options);

// The settings as one line each, for summaries and pictures.
juce::StringArray describeSettings (const Options& options);
} // namespace ombrelo::render
