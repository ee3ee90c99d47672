#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

// Provisional window: the framework's generic parameter editor.
class CorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit CorvaneAudioProcessorEditor (CorvaneAudioProcessor&);
    ~CorvaneAudioProcessorEditor() override;

    void resized() override;

private:
    CorvaneAudioProcessor& audioProcessor;
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneAudioProcessorEditor)
};
