/*
 * Turns each row of parameterTable into a framework parameter, added in table order, for the
 * processor's constructor to build its value tree from. Legacy rows are added as well, so their
 * IDs stay known to the tree.
 */
#include "PluginProcessor.h"

#include "ParameterIds.h"

namespace ombrelo
{
namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterDescriptor& d)
    {
        const juce::ParameterID id{d.id, 1};

        switch (d.kind)
        {
        case ParameterKind::continuous:
            return std::make_unique<juce::AudioParameterFloat> (
                id, d.name, juce::NormalisableRange<float> (d.minimum, d.maximum, d.step, d.skew), d.defaultValue,
                juce::AudioParameterFloatAttributes().withLabel (d.label));
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, d.name, d.defaultValue >= 0.5f);
        case ParameterKind::choice:
            // The stored default is an index held as a float: division's 2.0 becomes 2, which
            // selects "1/8".
            return std::make_unique<juce::AudioParameterChoice> (
                id, d.name, juce::StringArray (d.choices.names, d.choices.count), static_cast<int> (d.defaultValue));
        }

        // Reached only when kind holds none of the enumerators.
        return {};
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout OmbreloAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& d : parameterTable)
        layout.add (makeParameter (d));

    return layout;
}
} // namespace ombrelo
