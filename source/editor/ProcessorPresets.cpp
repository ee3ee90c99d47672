/*
 * Forwards each preset operation to the processor held by reference, translating the selected
 * preset between an optional choice and the processor's record of kind and name.
 */
#include "ProcessorPresets.h"

#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

namespace ombrelo
{
ProcessorPresets::ProcessorPresets (OmbreloAudioProcessor& p) : processor (p) {}

void ProcessorPresets::applyFactoryPreset (int row)
{
    // The qualifier is needed: inside the class the bare name finds this one-argument member, not
    // the free function.
    ombrelo::applyFactoryPreset (processor.parameters, row);
}

void ProcessorPresets::restoreParameters (const juce::ValueTree& parameters)
{
    processor.restoreParameterState (parameters);
}

juce::ValueTree ProcessorPresets::copyParameters() const
{
    return processor.parameters.copyState();
}

std::optional<PresetChoice> ProcessorPresets::rememberedChoice() const
{
    const auto record = processor.getSelectedPreset();
    // An unrecognised kind or an empty name counts as no choice.
    if (const auto kind = kindFromAttribute (record.kind); kind && record.name.isNotEmpty())
        return PresetChoice{*kind, record.name};
    return std::nullopt;
}

void ProcessorPresets::remember (const std::optional<PresetChoice>& choice)
{
    // Clearing passes an empty name, which rememberedChoice() reads as no choice.
    if (choice)
        processor.setSelectedPreset (kindAttribute (choice->kind), choice->name);
    else
        processor.setSelectedPreset ({}, {});
}
} // namespace ombrelo
