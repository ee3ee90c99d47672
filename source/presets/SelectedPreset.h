#pragma once

#include <juce_core/juce_core.h>

namespace ombrelo
{
// The preset last chosen: kind "factory" or "user" with its name, or both empty.
struct SelectedPreset
{
    juce::String kind, name;
};

// The attributes of the parameter document that carry the selection in a host state; preset files
// never keep them.
extern const juce::Identifier selectedPresetKindProperty;
extern const juce::Identifier selectedPresetNameProperty;
} // namespace ombrelo
