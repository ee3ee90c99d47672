#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ombrelo
{
// A single host-notifying write of a plain value, without a change gesture; an ID the tree does
// not know is skipped.
inline void writePlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                             float plainValue)
{
    if (auto* p = parameters.getParameter (parameterID))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}
} // namespace ombrelo
