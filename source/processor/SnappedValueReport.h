#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace ombrelo
{
// A host may write an in-between value to a switch or a choice (0.62 to "sync"); the plug-in uses
// the snapped value, and reports that back so the host shows what sounds. Host writes arrive on
// the audio thread, where nothing may notify the host, so a write is only marked there and the
// snapped value is reported from the message thread.
class SnappedValueReport : private juce::Timer
{
public:
    // Watches every toggle and choice; with reportsByItself a timer on the message thread reports
    // (plug-in formats only: the render tool creates processors on worker threads).
    SnappedValueReport (juce::AudioProcessorValueTreeState& parameters, bool reportsByItself);
    ~SnappedValueReport() override;

    // Message thread: tells the host the snapped value of every switch written in between since.
    void reportPending();

private:
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<bool> pending{false};

        void parameterValueChanged (int, float newValue) override;
        void parameterGestureChanged (int, bool) override {}
    };

    void timerCallback() override { reportPending(); }

    std::vector<std::unique_ptr<Watch>> watches;
};
} // namespace ombrelo
