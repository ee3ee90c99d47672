#include "PluginProcessor.h"

#include "ParameterIds.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::ParameterID pid (const char* id) { return { id, 1 }; }

std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name, float lo, float hi,
                                                       float step, float skew, float def, const char* unit)
{
    return std::make_unique<juce::AudioParameterFloat> (pid (id), name, juce::NormalisableRange<float> (lo, hi, step, skew),
                                                        def, juce::AudioParameterFloatAttributes().withLabel (unit));
}

std::unique_ptr<juce::AudioParameterBool> boolParam (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (pid (id), name, false);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout CorvaneAudioProcessor::createParameterLayout()
{
    namespace ids = ombrelo::ids;
    Layout layout;

    layout.add (floatParam (ids::time, "Time", 50.0f, 4000.0f, 0.1f, 0.35f, 500.0f, "ms"),
                floatParam (ids::feedback, "Feedback", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f, "%"),
                floatParam (ids::fade, "Fade", 2.0f, 250.0f, 0.1f, 0.45f, 40.0f, "ms"),
                floatParam (ids::age, "Age", 0.0f, 100.0f, 0.01f, 1.0f, 25.0f, "%"),
                floatParam (ids::spread, "Spread", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f, "%"),
                floatParam (ids::mix, "Mix", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, "%"),
                boolParam (ids::freeze, "Freeze"),
                boolParam (ids::sync, "Sync"),
                std::make_unique<juce::AudioParameterChoice> (pid (ids::division), "Division",
                                                              juce::StringArray { "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar" }, 2),
                boolParam (ids::dotted, "Dotted"),
                std::make_unique<juce::AudioParameterChoice> (pid (ids::octaveMode), "Octave",
                                                              juce::StringArray { "Off", "Oct Up", "Oct Down" }, 0),
                floatParam (ids::octaveBlend, "Octave Blend", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, "%"),
                floatParam (ids::octaveLow, "Octave Low", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%"),
                floatParam (ids::octaveNormal, "Octave Normal", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, "%"),
                floatParam (ids::octaveHigh, "Octave High", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%"),
                floatParam (ids::ageMotion, "Old", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%"),
                floatParam (ids::output, "Output", -60.0f, 6.0f, 0.01f, 1.0f, 0.0f, "dB"));

    return layout;
}
