#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"
#include "SnappedValueReport.h"
#include "dsp/ProcessingChain.h"
#include "presets/SelectedPreset.h"

namespace ombrelo
{
class OmbreloAudioProcessor : public juce::AudioProcessor
{
public:
    OmbreloAudioProcessor();
    ~OmbreloAudioProcessor() override;

    const juce::String getName() const override { return "Ombrelo"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 30.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The one path by which a saved parameter tree (host state or preset file) becomes live.
    void restoreParameterState (juce::ValueTree tree);

    // The selected-preset record: kind "factory" or "user" with a name; anything else clears it.
    void setSelectedPreset (const juce::String& kind, const juce::String& name);
    ombrelo::SelectedPreset getSelectedPreset() const;

    // A single host-notifying write of a plain value, without a change gesture.
    void setParameterPlain (const juce::String& parameterID, float plainValue);

    juce::AudioProcessorValueTreeState parameters;

    // Message thread: reports to the host the snapped value of every switch or choice it wrote an
    // in-between value to (the plug-in formats do this on a timer by themselves).
    void reportSnappedValues() { snappedValues.reportPending(); }

    // Internal rate of the last prepareToPlay (for tests and tools).
    double getInternalRate() const noexcept { return chain.getInternalRate(); }

private:
    // Plain parameter values as read once at the start of a block, indexed by Param; legacy
    // parameters stay 0.
    using BlockValues = std::array<float, ombrelo::numParameters>;

    BlockValues readBlockValues() const noexcept;
    // Tells an LV2 host every current value (it learns them only from the plug-in's messages).
    void reportValuesToLv2Host();
    ombrelo::dsp::HostPosition queryPlayHead() const noexcept;

    // The framework's choice parameter rounds a NaN write to its first entry before the block
    // read could see it; this watches the raw normalised value so a choice can fall back to its
    // default like every other parameter.
    struct NonFiniteWatch : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool> nonFinite{false};
        void parameterValueChanged (int, float newValue) override
        {
            nonFinite.store (!std::isfinite (newValue), std::memory_order_relaxed);
        }
        void parameterGestureChanged (int, bool) override {}
    };

    struct CachedParameter
    {
        std::atomic<float>* value = nullptr; // empty for the legacy parameters, which no block reads
        float defaultValue = 0.0f;
        const NonFiniteWatch* watch = nullptr; // choices only
        float read() const noexcept;
    };

    std::array<NonFiniteWatch, ombrelo::numParameters> choiceWatches;
    std::array<CachedParameter, ombrelo::numParameters> cachedParameters;

    ombrelo::dsp::ProcessingChain chain;

    // Selected-preset record; read and written only under presetLock, written only by
    // setSelectedPreset.
    mutable juce::CriticalSection presetLock;
    juce::String selectedPresetKind;
    juce::String selectedPresetName;

    SnappedValueReport snappedValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbreloAudioProcessor)
};
} // namespace ombrelo
