#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace ombrelo
{
struct FactoryPreset
{
    const char* name;
    float time, feedback, fade, age, spread, mix;
    bool sync;
    int division;
    bool dotted;
    float octaveLow, octaveNormal, octaveHigh, ageMotion;
};

constexpr int numFactoryPresets = 29;
extern const FactoryPreset factoryPresets[numFactoryPresets];

// Row index of the factory preset with exactly this name, or -1.
int findFactoryPreset (const juce::String& name);

// Writes every parameter from row `index` (0..28), each a single host-notifying write; those the
// rows do not carry go to their defaults.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int index);
} // namespace ombrelo
