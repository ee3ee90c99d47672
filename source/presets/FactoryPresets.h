#pragma once

#include <juce_core/juce_core.h>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace ombrelo
{
enum class Param : int;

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

// The plain value the row writes to a parameter; one the rows do not carry (the level, freeze and
// the legacy octave pair) gets its default.
float factoryPresetValue (const FactoryPreset& row, Param p) noexcept;

// Writes every parameter from row `index` (0..28), each a single host-notifying write; those the
// rows do not carry go to their defaults.
void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int index);
} // namespace ombrelo
