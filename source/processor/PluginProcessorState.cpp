#include "PluginProcessor.h"

// Provisional state handling: the framework's XML block, no migration yet.
void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            restoreParameterState (juce::ValueTree::fromXml (*xml));
}

void CorvaneAudioProcessor::restoreParameterState (juce::ValueTree tree)
{
    parameters.replaceState (tree);
}

void CorvaneAudioProcessor::setSelectedPreset (const juce::String& kind, const juce::String& name)
{
    const juce::ScopedLock lock (presetLock);
    const bool valid = (kind == "factory" || kind == "user") && name.isNotEmpty();
    selectedPresetKind = valid ? kind : juce::String();
    selectedPresetName = valid ? name : juce::String();
}
