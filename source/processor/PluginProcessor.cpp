#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "PlainValueWrite.h"
#include "dsp/DspMath.h"
#include "editor/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace ombrelo
{
namespace
{
    using dsp::clampValue;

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
        return dsp::OutputStage::gainForDecibels (dB);
    }

    constexpr float fromPercent = 0.01f;

    // How each engine control glides, in the order of EngineControl (delay time, feedback, fade time,
    // age, spread): the range the engine takes, fractions for the percent knobs, and how long a glide
    // to a new value lasts. The delay time may come from the tempo, so its range is the engine's,
    // wider than the knob's; the fade takes the knob's own.
    struct Glide
    {
        float lowest, highest;
        double rampSeconds;
    };

    constexpr Glide glides[] = {
        {dsp::minDelayMs, dsp::maxDelayMs, 0.08},
        {0.0f, 1.0f, 0.04},
        {descriptorOf (Param::fade).minimum, descriptorOf (Param::fade).maximum, 0.04},
        {0.0f, 1.0f, 0.06},
        {0.0f, 1.0f, 0.06},
    };

    float clampToGlide (float v, const Glide& g) noexcept
    {
        return clampValue (v, g.lowest, g.highest);
    }

    static_assert (std::size (divisionNames) == std::size (dsp::noteLengths), "every division needs its note length");
} // namespace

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
    BlockValues v;
    for (size_t i = 0; i < cachedParameters.size(); ++i)
        if (cachedParameters[i].value != nullptr)
            v.plain[i] = cachedParameters[i].read();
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

dsp::HostPosition OmbreloAudioProcessor::withBeat (dsp::HostPosition position) noexcept
{
    // Some LV2 hosts send bar and beat-in-bar but no running beat, which the framework's LV2 client
    // cannot turn into a musical position; it follows from the sample position and the tempo.
    if (!position.ppq.has_value() && position.frame.has_value() && position.bpm.has_value() &&
        std::isfinite (*position.bpm) && *position.bpm > 0.0)
        position.ppq = frameClock.beatAt (*position.frame, *position.bpm);
    return position;
}

float OmbreloAudioProcessor::syncedTimeMs (const BlockValues& v) const noexcept
{
    return dsp::getSyncedTimeMs (queryPlayHead().bpm, v[Param::division], v[Param::dotted]);
}

OmbreloAudioProcessor::EngineTargets OmbreloAudioProcessor::engineTargets (const BlockValues& v, float timeMs) noexcept
{
    static_assert (std::size (glides) == numEngineControls, "every engine control glides");

    EngineTargets t;
    t[delayTime] = timeMs;
    t[feedbackAmount] = v[Param::feedback] * fromPercent;
    t[fadeTime] = v[Param::fade];
    t[ageAmount] = v[Param::age] * fromPercent;
    t[spreadAmount] = v[Param::spread] * fromPercent;

    for (size_t i = 0; i < t.size(); ++i)
        t[i] = clampToGlide (t[i], glides[i]);
    return t;
}

void OmbreloAudioProcessor::snapEngineSmoothers (const BlockValues& v, float timeMs) noexcept
{
    const auto targets = engineTargets (v, timeMs);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].snap (targets[i]);
}

void OmbreloAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    internalRate = internalRateFor (sampleRate);
    // the host rate drives the mix and output ramps; an unusable one falls back to the internal rate
    hostRate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : internalRate;
    // buffers carry one block of margin; blocks larger than this still process correctly
    maximumBlock = clampValue (maximumBlockSize, 0, maximumPreparedBlock);

    const auto v = readBlockValues();
    const bool freezeOn = v[Param::freeze] >= 0.5f;

    const dsp::StageSetup internalSetup{internalRate, maximumBlock}, hostSetup{hostRate, maximumBlock};
    tempoSync.prepare (internalSetup);
    tempoSync.setHostRate (hostRate);
    beatFollower.prepare (hostSetup);
    frameClock.prepare (hostSetup);

    engine.prepare ({internalRate, maximumBlock});
    engine.reset (freezeOn);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setRampLength (static_cast<int> (std::floor (glides[i].rampSeconds * internalRate)));

    const float time0 = v[Param::sync] >= 0.5f ? syncedTimeMs (v) : v[Param::time];
    snapEngineSmoothers (v, time0);

    octaveLayer.prepare (internalSetup);
    tapeAge.prepare (internalSetup);

    fadeSwell.prepare (internalSetup);
    fadeSwell.setFade (clampToGlide (v[Param::fade], glides[fadeTime]));
    fadeSwell.reset();
    outputStage.prepare (hostSetup);
    outputStage.snapTo (v[Param::mix] * fromPercent, outputGain (v[Param::output]));
    startHold.length = std::max (1, dsp::roundHalfAway (0.004 * internalRate));
    startHold.reset();
    lastWet[0] = lastWet[1] = 0.0f;

    // the LV2 client prepares its instance once it listens to the parameters
    reportValuesToLv2Host();
}

void OmbreloAudioProcessor::transportStartReset (const BlockValues& v, float timeMs) noexcept
{
    if (lastWet[0] != 0.0f || lastWet[1] != 0.0f)
        startHold.start (lastWet);
    engine.reset (v[Param::freeze] >= 0.5f);
    snapEngineSmoothers (v, timeMs);
    octaveLayer.reset();
    tapeAge.reset();
    fadeSwell.setFade (clampToGlide (v[Param::fade], glides[fadeTime]));
    fadeSwell.reset();
    outputStage.reset();
    outputStage.snapTo (v[Param::mix] * fromPercent, outputGain (v[Param::output]));
}

void OmbreloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() < 2)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    const int n = buffer.getNumSamples();

    const auto v = readBlockValues();
    const bool syncOn = v[Param::sync] >= 0.5f;
    const auto position = beatFollower.process (withBeat (queryPlayHead()), n);
    frameClock.advance (n);
    const auto& reportedBpm = position.available ? position.bpm : tempoSync.getLastReportedBpm();
    const float timeMs =
        syncOn ? dsp::getSyncedTimeMs (reportedBpm, v[Param::division], v[Param::dotted]) : v[Param::time];

    if (tempoSync.readTransport (position))
        transportStartReset (v, timeMs);

    const auto beat = tempoSync.advanceBlock (n);
    engine.startBlock (syncOn, beat.beat, beat.beatsPerSample,
                       dsp::noteLengthFor (v[Param::division], v[Param::dotted]), beat.moved);

    const auto targets = engineTargets (v, timeMs);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setTarget (targets[i]);

    engine.handleFreezeEdge (v[Param::freeze] >= 0.5f);
    octaveLayer.setLevels (v[Param::octaveLow], v[Param::octaveNormal], v[Param::octaveHigh]);
    tapeAge.setMotion (v[Param::ageMotion]);
    fadeSwell.setFade (targets[fadeTime]);
    // the limiter looks at the unclamped block value
    outputStage.setTargets (v[Param::mix] * fromPercent, outputGain (v[Param::output]),
                            v[Param::feedback] * fromPercent > 0.9f);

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
        for (int i = 0; i < count && startHold.active(); ++i)
        {
            float held[2] = {wet[0][i], wet[1][i]};
            startHold.apply (held);
            wet[0][i] = held[0];
            wet[1][i] = held[1];
        }
        lastWet[0] = wet[0][count - 1];
        lastWet[1] = wet[1][count - 1];
        outputStage.process (dry[0], dry[1], wet[0], wet[1], outL, outR, count);
    }
}

dsp::EngineControls OmbreloAudioProcessor::nextEngineControls() noexcept
{
    // a linear ramp can overshoot its end by a few ulps; keep each value inside its range
    dsp::EngineControls c;
    const auto next = [this] (EngineControl k) { return clampToGlide (smoothers[k].next(), glides[k]); };
    c.timeMs = next (delayTime);
    c.feedback = next (feedbackAmount);
    c.fadeMs = next (fadeTime);
    c.age = next (ageAmount);
    c.spread = next (spreadAmount);
    return c;
}

void OmbreloAudioProcessor::renderWet (const float* inL, const float* inR, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        dry[0][i] = sanitiseInput (inL[i]);
        dry[1][i] = sanitiseInput (inR[i]);
    }

    const bool ramping = std::any_of (smoothers.begin(), smoothers.end(), [] (const auto& s) { return s.isRamping(); });

    // while no control ramps, every sample of the chunk sees the same controls; while one glides,
    // each sample gets its own, and the engine takes the chunk in one call either way
    if (!ramping)
    {
        engine.setControls (nextEngineControls());
        engine.process (dry[0], dry[1], wet[0], wet[1], count);
        return;
    }

    // each control's ramp over the chunk on its own: the values nextEngineControls gives sample by sample
    dsp::EngineControls perSample[chunkLength];
    const auto fill = [&] (EngineControl k, float dsp::EngineControls::* control)
    {
        // a local copy of the ramp stays in registers, where the stores into perSample cannot touch it
        auto ramp = smoothers[k];
        const auto glide = glides[k];
        for (int i = 0; i < count; ++i)
            perSample[i].*control = clampToGlide (ramp.next(), glide);
        smoothers[k] = ramp;
    };
    fill (delayTime, &dsp::EngineControls::timeMs);
    fill (feedbackAmount, &dsp::EngineControls::feedback);
    fill (fadeTime, &dsp::EngineControls::fadeMs);
    fill (ageAmount, &dsp::EngineControls::age);
    fill (spreadAmount, &dsp::EngineControls::spread);
    engine.process (dry[0], dry[1], perSample, wet[0], wet[1], count);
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
