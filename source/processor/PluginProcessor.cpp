#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "dsp/DspMath.h"
#include "editor/PluginEditor.h"

#include <cmath>

namespace
{
namespace ids = ombrelo::ids;
using ombrelo::dsp::clampValue;

// Host rates that are not a number or below 8 kHz run the engine at 8 kHz. Absurdly high rates are
// capped so that the buffer lengths stay allocatable and inside int range.
constexpr double maximumInternalRate = 768000.0;
constexpr int maximumPreparedBlock = 1 << 20;

double internalRateFor (double hostRate)
{
    return std::isnan (hostRate) ? 8000.0 : std::min (std::max (hostRate, 8000.0), maximumInternalRate);
}

// A host sample that is not finite is treated as silence, and finite ones are bounded far above any
// real signal (+80 dBFS), so that nothing inside the loop can overflow into infinity or NaN.
constexpr float inputBound = 10000.0f;

inline float sanitiseInput (float x) noexcept
{
    return std::isfinite (x) ? clampValue (x, -inputBound, inputBound) : 0.0f;
}

float outputGain (float dB)
{
    return ombrelo::dsp::OutputStage::gainForDecibels (dB);
}
} // namespace

const juce::Identifier CorvaneAudioProcessor::selectedPresetKindProperty{"ombreloSelectedPresetKind"};
const juce::Identifier CorvaneAudioProcessor::selectedPresetNameProperty{"ombreloSelectedPresetName"};

CorvaneAudioProcessor::CorvaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    auto cache = [this] (const char* id)
    {
        CachedParameter c;
        c.value = parameters.getRawParameterValue (id);
        if (auto* p = parameters.getParameter (id))
            c.defaultValue = p->convertFrom0to1 (p->getDefaultValue());
        return c;
    };

    pTime = cache (ids::time);
    pFeedback = cache (ids::feedback);
    pFade = cache (ids::fade);
    pAge = cache (ids::age);
    pSpread = cache (ids::spread);
    pMix = cache (ids::mix);
    pFreeze = cache (ids::freeze);
    pSync = cache (ids::sync);
    pDivision = cache (ids::division);
    pDotted = cache (ids::dotted);
    pOctaveLow = cache (ids::octaveLow);
    pOctaveNormal = cache (ids::octaveNormal);
    pOctaveHigh = cache (ids::octaveHigh);
    pAgeMotion = cache (ids::ageMotion);
    pOutput = cache (ids::output);

    parameters.getParameter (ids::division)->addListener (&divisionWatch);
}

CorvaneAudioProcessor::~CorvaneAudioProcessor()
{
    parameters.getParameter (ids::division)->removeListener (&divisionWatch);
}

float CorvaneAudioProcessor::CachedParameter::read() const noexcept
{
    const float v = value->load (std::memory_order_relaxed);
    // a host that automates NaN must not reach the engine
    return std::isfinite (v) ? v : defaultValue;
}

CorvaneAudioProcessor::BlockValues CorvaneAudioProcessor::readBlockValues() const noexcept
{
    const float division =
        divisionWatch.nonFinite.load (std::memory_order_relaxed) ? pDivision.defaultValue : pDivision.read();
    return {pTime.read(),      pFeedback.read(),     pFade.read(),       pAge.read(),       pSpread.read(),
            pMix.read(),       pFreeze.read(),       pSync.read(),       division,          pDotted.read(),
            pOctaveLow.read(), pOctaveNormal.read(), pOctaveHigh.read(), pAgeMotion.read(), pOutput.read()};
}

ombrelo::dsp::HostPosition CorvaneAudioProcessor::queryPlayHead() const noexcept
{
    ombrelo::dsp::HostPosition result;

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
            // Some LV2 hosts send bar and beat-in-bar but no running beat, which the framework's
            // LV2 client cannot turn into a musical position; at a steady tempo it follows from
            // the sample position, which keeps synced repeats on the same place in the bar.
            else if (const auto samples = position->getTimeInSamples(); samples.hasValue() && result.bpm.has_value())
                result.ppq = static_cast<double> (*samples) * *result.bpm / (60.0 * hostRate);
        }
    }

    return result;
}

float CorvaneAudioProcessor::syncedTimeMs (const BlockValues& v) const noexcept
{
    return ombrelo::dsp::getSyncedTimeMs (queryPlayHead().bpm, v.division, v.dotted);
}

void CorvaneAudioProcessor::snapEngineSmoothers (const BlockValues& v, float timeMs) noexcept
{
    timeSmoother.snap (clampValue (timeMs, 18.0f, 18000.0f));
    feedbackSmoother.snap (clampValue (v.feedback * 0.01f, 0.0f, 1.0f));
    fadeSmoother.snap (clampValue (v.fade, 2.0f, 250.0f));
    ageSmoother.snap (clampValue (v.age * 0.01f, 0.0f, 1.0f));
    spreadSmoother.snap (clampValue (v.spread * 0.01f, 0.0f, 1.0f));
}

void CorvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    internalRate = internalRateFor (sampleRate);
    // the host rate drives the mix and output ramps; an unusable one falls back to the internal rate
    hostRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : internalRate;
    // buffers carry one block of margin; blocks larger than this still process correctly
    maximumBlock = clampValue (maximumBlockSize, 0, maximumPreparedBlock);

    const auto v = readBlockValues();
    const bool freezeOn = v.freeze >= 0.5f;

    tempoSync.prepare (internalRate, hostRate);
    beatFollower.prepare (hostRate);

    engine.prepare (internalRate, maximumBlock, freezeOn);
    timeSmoother.setRampLength (static_cast<int> (std::floor (0.08 * internalRate)));
    feedbackSmoother.setRampLength (static_cast<int> (std::floor (0.04 * internalRate)));
    fadeSmoother.setRampLength (static_cast<int> (std::floor (0.04 * internalRate)));
    ageSmoother.setRampLength (static_cast<int> (std::floor (0.06 * internalRate)));
    spreadSmoother.setRampLength (static_cast<int> (std::floor (0.06 * internalRate)));

    const float time0 = v.sync >= 0.5f ? syncedTimeMs (v) : v.time;
    snapEngineSmoothers (v, time0);

    octaveLayer.prepare (internalRate, maximumBlock);
    tapeAge.prepare (internalRate, maximumBlock);

    fadeSwell.prepare (internalRate, clampValue (v.fade, 2.0f, 250.0f));
    outputStage.prepare (hostRate, v.mix * 0.01f, outputGain (v.output));

    // the LV2 client prepares its instance once it listens to the parameters
    reportValuesToLv2Host();
}

void CorvaneAudioProcessor::transportStartReset (const BlockValues& v, float timeMs) noexcept
{
    engine.reset (v.freeze >= 0.5f);
    snapEngineSmoothers (v, timeMs);
    octaveLayer.reset();
    tapeAge.reset();
    fadeSwell.reset (clampValue (v.fade, 2.0f, 250.0f));
    outputStage.reset (v.mix * 0.01f, outputGain (v.output));
}

void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    const auto v = readBlockValues();
    const bool syncOn = v.sync >= 0.5f;
    const auto position = beatFollower.process (queryPlayHead(), n);
    const auto& reportedBpm = position.available ? position.bpm : tempoSync.getLastReportedBpm();
    const float timeMs = syncOn ? ombrelo::dsp::getSyncedTimeMs (reportedBpm, v.division, v.dotted) : v.time;

    if (tempoSync.readTransport (position))
        transportStartReset (v, timeMs);

    const auto beat = tempoSync.advanceBlock (n);
    engine.startBlock (syncOn, beat.beat, beat.beatsPerSample, ombrelo::dsp::noteLengthFor (v.division, v.dotted));

    timeSmoother.setTarget (clampValue (timeMs, 18.0f, 18000.0f));
    feedbackSmoother.setTarget (clampValue (v.feedback * 0.01f, 0.0f, 1.0f));
    fadeSmoother.setTarget (clampValue (v.fade, 2.0f, 250.0f));
    ageSmoother.setTarget (clampValue (v.age * 0.01f, 0.0f, 1.0f));
    spreadSmoother.setTarget (clampValue (v.spread * 0.01f, 0.0f, 1.0f));

    engine.handleFreezeEdge (v.freeze >= 0.5f);
    octaveLayer.setLevels (v.octaveLow, v.octaveNormal, v.octaveHigh);
    tapeAge.setMotion (v.ageMotion);
    fadeSwell.setFade (clampValue (v.fade, 2.0f, 250.0f));
    // the limiter looks at the unclamped block value
    outputStage.setTargets (v.mix * 0.01f, outputGain (v.output), v.feedback * 0.01f > 0.9f);

    for (int start = 0; start < n; start += chunkLength)
    {
        const int count = std::min (chunkLength, n - start);
        float* outL = left + start;
        float* outR = right + start;

        renderWet (outL, outR, count);

        // what follows the engine feeds nothing back, so it runs stage by stage over the chunk
        octaveLayer.process (wet[0], wet[1], count);
        tapeAge.process (wet[0], wet[1], count);
        fadeSwell.process (wet[0], wet[1], count);
        outputStage.process (dry[0], dry[1], wet[0], wet[1], outL, outR, count);
    }
}

ombrelo::dsp::EngineControls CorvaneAudioProcessor::nextEngineControls() noexcept
{
    // a linear ramp can overshoot its end by a few ulps; keep each value inside its range
    ombrelo::dsp::EngineControls c;
    c.timeMs = clampValue (timeSmoother.next(), 18.0f, 18000.0f);
    c.feedback = clampValue (feedbackSmoother.next(), 0.0f, 1.0f);
    c.fadeMs = clampValue (fadeSmoother.next(), 2.0f, 250.0f);
    c.age = clampValue (ageSmoother.next(), 0.0f, 1.0f);
    c.spread = clampValue (spreadSmoother.next(), 0.0f, 1.0f);
    return c;
}

void CorvaneAudioProcessor::renderWet (const float* inL, const float* inR, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        dry[0][i] = sanitiseInput (inL[i]);
        dry[1][i] = sanitiseInput (inR[i]);
    }

    const bool ramping = timeSmoother.isRamping() || feedbackSmoother.isRamping() || fadeSmoother.isRamping() ||
                         ageSmoother.isRamping() || spreadSmoother.isRamping();

    // the reverse engine feeds its own output back, so it runs sample by sample; while no control
    // ramps, every sample of the chunk sees the same controls
    if (!ramping)
    {
        engine.setControls (nextEngineControls());
        engine.process (dry[0], dry[1], wet[0], wet[1], count);
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        engine.setControls (nextEngineControls());
        engine.process (dry[0][i], dry[1][i], wet[0][i], wet[1][i]);
    }
}

bool CorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* CorvaneAudioProcessor::createEditor()
{
    return new CorvaneAudioProcessorEditor (*this);
}

void CorvaneAudioProcessor::setParameterPlain (const juce::String& parameterID, float plainValue)
{
    if (auto* p = parameters.getParameter (parameterID))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

// The framework's LV2 client sends the host a patch:Set, at the end of its next run, for every
// parameter whose listeners were told of a value, and ignores the host's patch:Get; a value that
// never moved would stay unknown to the host. Telling the listeners without writing leaves every
// value bit for bit as it is. Other formats' hosts read the values from the parameters themselves.
void CorvaneAudioProcessor::reportValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* p : getParameters())
        p->sendValueChangedMessageToListeners (p->getValue());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvaneAudioProcessor();
}
