#pragma once

#include "presets/PresetController.h"

namespace ombrelo
{
class OmbreloAudioProcessor;

// The processor as what the preset bar acts on: its parameters and its selected-preset record,
// whose kinds it keeps as the words a saved state holds.
class ProcessorPresets : public PresetTarget
{
public:
    explicit ProcessorPresets (OmbreloAudioProcessor&);

    void applyFactoryPreset (int row) override;
    void restoreParameters (const juce::ValueTree&) override;
    juce::ValueTree copyParameters() const override;
    std::optional<PresetChoice> rememberedChoice() const override;
    void remember (const std::optional<PresetChoice>&) override;

private:
    OmbreloAudioProcessor& processor;
};
} // namespace ombrelo
