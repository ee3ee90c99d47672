#include "ProcessingChain.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace ombrelo::dsp
{
namespace
{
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
        return OutputStage::gainForDecibels (dB);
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
        {minDelayMs, maxDelayMs, 0.08},
        {0.0f, 1.0f, 0.04},
        {minFadeMs, maxFadeMs, 0.04},
        {0.0f, 1.0f, 0.06},
        {0.0f, 1.0f, 0.06},
    };

    float clampToGlide (float v, const Glide& g) noexcept
    {
        return clampValue (v, g.lowest, g.highest);
    }
} // namespace

HostPosition ProcessingChain::withBeat (HostPosition position) noexcept
{
    // Some LV2 hosts send bar and beat-in-bar but no running beat, which the framework's LV2 client
    // cannot turn into a musical position; it follows from the sample position and the tempo.
    if (!position.ppq.has_value() && position.frame.has_value() && position.bpm.has_value() &&
        std::isfinite (*position.bpm) && *position.bpm > 0.0)
        position.ppq = frameClock.beatAt (*position.frame, *position.bpm);
    return position;
}

ProcessingChain::EngineTargets ProcessingChain::engineTargets (const ChainSettings& s, float timeMs) noexcept
{
    static_assert (std::size (glides) == numEngineControls, "every engine control glides");

    EngineTargets t;
    t[delayTime] = timeMs;
    t[feedbackAmount] = s.feedback * fromPercent;
    t[fadeTime] = s.fade;
    t[ageAmount] = s.age * fromPercent;
    t[spreadAmount] = s.spread * fromPercent;

    for (size_t i = 0; i < t.size(); ++i)
        t[i] = clampToGlide (t[i], glides[i]);
    return t;
}

void ProcessingChain::snapEngineSmoothers (const ChainSettings& s, float timeMs) noexcept
{
    const auto targets = engineTargets (s, timeMs);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].snap (targets[i]);
}

void ProcessingChain::prepare (double hostSampleRate, int maximumBlockSize, const ChainSettings& s,
                               const HostPosition& position)
{
    internalRate = internalRateFor (hostSampleRate);
    // the host rate drives the mix and output ramps; an unusable one falls back to the internal rate
    hostRate = (std::isfinite (hostSampleRate) && hostSampleRate > 0.0) ? hostSampleRate : internalRate;
    // buffers carry one block of margin; blocks larger than this still process correctly
    maximumBlock = clampValue (maximumBlockSize, 0, maximumPreparedBlock);

    const bool freezeOn = s.freeze >= 0.5f;

    const StageSetup internalSetup{internalRate, maximumBlock}, hostSetup{hostRate, maximumBlock};
    tempoSync.prepare (internalSetup);
    tempoSync.setHostRate (hostRate);
    beatFollower.prepare (hostSetup);
    frameClock.prepare (hostSetup);

    engine.prepare ({internalRate, maximumBlock});
    engine.reset (freezeOn);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setRampLength (static_cast<int> (std::floor (glides[i].rampSeconds * internalRate)));

    const float time0 = s.sync >= 0.5f ? getSyncedTimeMs (position.bpm, s.division, s.dotted) : s.time;
    snapEngineSmoothers (s, time0);

    octaveLayer.prepare (internalSetup);
    tapeAge.prepare (internalSetup);

    fadeSwell.prepare (internalSetup);
    fadeSwell.setFade (clampToGlide (s.fade, glides[fadeTime]));
    fadeSwell.reset();
    outputStage.prepare (hostSetup);
    outputStage.snapTo (s.mix * fromPercent, outputGain (s.output));
    startHold.length = std::max (1, roundHalfAway (0.004 * internalRate));
    startHold.reset();
    lastWet[0] = lastWet[1] = 0.0f;
}

void ProcessingChain::transportStartReset (const ChainSettings& s, float timeMs) noexcept
{
    if (lastWet[0] != 0.0f || lastWet[1] != 0.0f)
        startHold.start (lastWet);
    engine.reset (s.freeze >= 0.5f);
    snapEngineSmoothers (s, timeMs);
    octaveLayer.reset();
    tapeAge.reset();
    fadeSwell.setFade (clampToGlide (s.fade, glides[fadeTime]));
    fadeSwell.reset();
    outputStage.reset();
    outputStage.snapTo (s.mix * fromPercent, outputGain (s.output));
}

void ProcessingChain::process (const ChainSettings& s, const HostPosition& reported, float* left, float* right,
                               int numSamples) noexcept
{
    const int n = numSamples;
    const bool syncOn = s.sync >= 0.5f;
    const auto position = beatFollower.process (withBeat (reported), n);
    frameClock.advance (n);
    const auto& reportedBpm = position.available ? position.bpm : tempoSync.getLastReportedBpm();
    const float timeMs = syncOn ? getSyncedTimeMs (reportedBpm, s.division, s.dotted) : s.time;

    if (tempoSync.readTransport (position))
        transportStartReset (s, timeMs);

    const auto beat = tempoSync.advanceBlock (n);
    engine.startBlock (syncOn, beat.beat, beat.beatsPerSample, noteLengthFor (s.division, s.dotted), beat.moved);

    const auto targets = engineTargets (s, timeMs);
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setTarget (targets[i]);

    engine.handleFreezeEdge (s.freeze >= 0.5f);
    octaveLayer.setLevels (s.octaveLow, s.octaveNormal, s.octaveHigh);
    tapeAge.setMotion (s.ageMotion);
    fadeSwell.setFade (targets[fadeTime]);
    // the limiter looks at the unclamped block value
    outputStage.setTargets (s.mix * fromPercent, outputGain (s.output), s.feedback * fromPercent > 0.9f);

    for (int start = 0; start < n; start += blockChunkLength)
    {
        const int count = std::min (blockChunkLength, n - start);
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

EngineControls ProcessingChain::nextEngineControls() noexcept
{
    // a linear ramp can overshoot its end by a few ulps; keep each value inside its range
    EngineControls c;
    const auto next = [this] (EngineControl k) { return clampToGlide (smoothers[k].next(), glides[k]); };
    c.timeMs = next (delayTime);
    c.feedback = next (feedbackAmount);
    c.fadeMs = next (fadeTime);
    c.age = next (ageAmount);
    c.spread = next (spreadAmount);
    return c;
}

void ProcessingChain::fillFourRamps (EngineControls* perSample, int count) noexcept
{
    // The first four controls lie side by side in EngineControls, in the order of EngineControl:
    // their ramps run in four lanes, and one store writes a sample's four.
    static_assert (offsetof (EngineControls, timeMs) == 0 && offsetof (EngineControls, feedback) == 4 &&
                       offsetof (EngineControls, fadeMs) == 8 && offsetof (EngineControls, age) == 12,
                   "four engine controls side by side, in their order");
    static_assert (ageAmount == 3, "the lanes hold the controls before the spread");
    static_assert (std::is_trivially_copyable_v<EngineControls>, "controls copied as bytes");

    float lowest[4], highest[4];
    for (size_t k = 0; k < 4; ++k)
    {
        lowest[k] = glides[k].lowest;
        highest[k] = glides[k].highest;
    }
    const Float4 low = Float4::load (lowest), high = Float4::load (highest);

    FourRamps ramps (smoothers.data());
    for (int i = 0; i < count; ++i)
    {
        // as clampToGlide: max and min in this order give the bound or the value itself
        float four[4];
        max (low, min (high, ramps.next())).store (four);
        std::memcpy (static_cast<void*> (&perSample[i]), four, sizeof (four));
    }
    ramps.writeBack (smoothers.data());
}

void ProcessingChain::renderWet (const float* inL, const float* inR, int count) noexcept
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

    EngineControls perSample[blockChunkLength];
    fillFourRamps (perSample, count);

    // the spread's ramp over the chunk on its own: the values nextEngineControls gives sample by sample
    {
        // a local copy of the ramp stays in registers, where the stores into perSample cannot touch it
        auto ramp = smoothers[spreadAmount];
        const auto glide = glides[spreadAmount];
        for (int i = 0; i < count; ++i)
            perSample[i].spread = clampToGlide (ramp.next(), glide);
        smoothers[spreadAmount] = ramp;
    }
    engine.process (dry[0], dry[1], perSample, wet[0], wet[1], count);
}
} // namespace ombrelo::dsp
