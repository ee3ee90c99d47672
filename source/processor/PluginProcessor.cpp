#include "PluginProcessor.h"

#include "ChainSettingsFromParameters.h"
#include "ParameterIds.h"
#include "PlainValueWrite.h"
#include "editor/PluginEditor.h"

#include <cmath>

namespace ombrelo
{
OmbreloAudioProcessor::OmbreloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      snappedValues (parameters, wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2)
{
    // the atomics are found by ID once here, so no block searches by string
    for (size_t i = 0; i < cachedParameters.size(); ++i)
    {
        const auto& d = parameterTable[i];
        if (d.legacy)
            continue;

        auto& c = cachedParameters[i];
        auto* p = parameters.getParameter (d.id);
        c.value = parameters.getRawParameterValue (d.id);
        c.defaultValue = p->convertFrom0to1 (p->getDefaultValue());
        if (d.kind == ParameterKind::choice)
        {
            p->addListener (&choiceWatches[i]);
            c.watch = &choiceWatches[i];
        }
    }
}

OmbreloAudioProcessor::~OmbreloAudioProcessor()
{
    for (size_t i = 0; i < cachedParameters.size(); ++i)
        if (cachedParameters[i].watch != nullptr)
            parameters.getParameter (parameterTable[i].id)->removeListener (&choiceWatches[i]);
}

float OmbreloAudioProcessor::CachedParameter::read() const noexcept
{
    if (watch != nullptr && watch->nonFinite.load (std::memory_order_relaxed))
        return defaultValue;

    const float v = value->load (std::memory_order_relaxed);
    // a host that automates NaN must not reach the engine
    return std::isfinite (v) ? v : defaultValue;
}

OmbreloAudioProcessor::BlockValues OmbreloAudioProcessor::readBlockValues() const noexcept
{
    BlockValues v{};
    for (size_t i = 0; i < cachedParameters.size(); ++i)
        if (cachedParameters[i].value != nullptr)
            v[i] = cachedParameters[i].read();
    return v;
}

dsp::HostPosition OmbreloAudioProcessor::queryPlayHead() const noexcept
{
    dsp::HostPosition result;

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            result.available = true;
            result.playing = position->getIsPlaying();
            if (const auto bpm = position->getBpm())
                result.bpm = *bpm;
            if (const auto ppq = position->getPpqPosition())
                result.ppq = *ppq;
            if (const auto samples = position->getTimeInSamples())
                result.frame = *samples;
        }
    }

    return result;
}

void OmbreloAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    chain.prepare (sampleRate, maximumBlockSize, chainSettingsFrom (readBlockValues()), queryPlayHead());

    // the LV2 client prepares its instance once it listens to the parameters
    reportValuesToLv2Host();
}

void OmbreloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2)
        return;

    chain.process (chainSettingsFrom (readBlockValues()), queryPlayHead(), buffer.getWritePointer (0),
                   buffer.getWritePointer (1), buffer.getNumSamples());
}

bool OmbreloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* OmbreloAudioProcessor::createEditor()
{
    return new OmbreloAudioProcessorEditor (*this);
}

void OmbreloAudioProcessor::setParameterPlain (const juce::String& parameterID, float plainValue)
{
    writePlainValue (parameters, parameterID, plainValue);
}

// The framework's LV2 client sends the host a patch:Set, at the end of its next run, for every
// parameter whose listeners were told of a value, and ignores the host's patch:Get; a value that
// never moved would stay unknown to the host. Telling the listeners without writing leaves every
// value bit for bit as it is. Other formats' hosts read the values from the parameters themselves.
void OmbreloAudioProcessor::reportValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}
} // namespace ombrelo

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ombrelo::OmbreloAudioProcessor();
}
