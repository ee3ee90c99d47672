#pragma once

#include "presets/PresetController.h"

class CorvaneAudioProcessor;

namespace ombrelo
{
// The processor as what the preset bar acts on: its parameters and its selected-preset record,
// whose kinds it keeps as the words a saved state holds.
class ProcessorPresets : public PresetTarget
{
public:
    explicit ProcessorPresets (CorvaneAudioProcessor&);

    void applyFactoryPreset (int row) override;
    void restoreParameters (const juce::ValueTree&) override;
    juce::ValueTree copyParameters() const override;
    std::optional<PresetChoice> rememberedChoice() const override;
    void remember (const std::optional<PresetChoice>&) override;

private:
    CorvaneAudioProcessor& processor;
};
} // namespace ombrelo
