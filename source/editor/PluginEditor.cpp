#include "PluginEditor.h"

CorvaneAudioProcessorEditor::CorvaneAudioProcessorEditor (CorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p), generic (p)
{
    addAndMakeVisible (generic);
    setSize (600, 500);
}

CorvaneAudioProcessorEditor::~CorvaneAudioProcessorEditor() = default;

void CorvaneAudioProcessorEditor::resized() { generic.setBounds (getLocalBounds()); }
