#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace ombrelo::test
{
// Records what the host is told: parameter writes by index with the normalised value, change
// gestures, and all of it in order as "begin id", "set id" and "end id".
struct HostLog : juce::AudioProcessorListener
{
    std::vector<int> writes;
    std::vector<float> values;
    int gestures = 0;
    juce::StringArray events;

    static juce::String idOf (juce::AudioProcessor* p, int index)
    {
        if (auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (p->getParameters()[index]))
            return parameter->paramID;
        return {};
    }

    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        writes.push_back (index);
        values.push_back (value);
        events.add ("set " + idOf (p, index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        ++gestures;
        events.add ("begin " + idOf (p, index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        ++gestures;
        events.add ("end " + idOf (p, index));
    }
};
} // namespace ombrelo::test
