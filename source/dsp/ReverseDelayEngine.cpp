#include "ReverseDelayEngine.h"

#include "DspMath.h"
#include "ReverseDelayEngineSteps.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void ReverseDelayEngine::prepare (const StageSetup& setup)
{
    rate = setup.sampleRate;
    const int B = std::max (0, setup.maximumBlockSize);
    record.prepare (B + static_cast<int> (std::ceil (36.2 * rate)) + 8);
    syncedFeedback.prepare (B + static_cast<int> (std::ceil (18.2 * rate)) + 8);

    const float limiterRelease = decayFactor (0.15, rate);
    writeLimiter.prepare (limiterRelease);
    ceilingLimiter.prepare (limiterRelease);
    syncedFeedbackLimiter.prepare (limiterRelease);
    envelopeDecay = decayFactor (120.0, rate);

    hold.length = std::max (1, roundHalfAway (0.004 * rate));
    heads.prepare (setup);
    synced.prepare (setup);
    tap.prepare (setup);
    freeze.prepare (setup);
    spread.prepare (setup);
    age.prepare (setup);

    shapesValid = false;
    reset (false);
}

void ReverseDelayEngine::reset (bool freezeOn)
{
    // buffers keep their memory; empty fill counts make them read as silence
    record.reset();
    syncedFeedback.reset();
    heads.reset();
    synced.reset();
    tap.reset();
    spread.reset();
    hold.reset();

    writeLimiter.reset();
    ceilingLimiter.reset();
    syncedFeedbackLimiter.reset();
    inputEnvelope = 0.0f;

    freeze.reset (freezeOn);
    age.reset();
}

void ReverseDelayEngine::handleSyncChange (bool syncOn) noexcept
{
    if (syncOn == syncFlag)
        return;

    heads.restartHeads();
    syncedFeedback.forget();
    inputEnvelope = 0.0f;
    ceilingLimiter.reset();
    syncFlag = syncOn;
}

void ReverseDelayEngine::startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats,
                                     bool transportMoved) noexcept
{
    handleSyncChange (syncOn);
    synced.startBlock (syncOn, beat, beatsPerSample, noteBeats, transportMoved, controls.fadeMs);
}

void ReverseDelayEngine::updateShapes (const EngineControls& c) noexcept
{
    if (!shapesValid || c.timeMs != controls.timeMs || c.fadeMs != controls.fadeMs)
    {
        const double D = clampValue (static_cast<double> (c.timeMs) * 0.001 * rate, 0.018 * rate, 18.0 * rate);
        segment = TwoHeadReader::segmentFor (D, c.fadeMs, rate);
    }

    if (!shapesValid || c.feedback != controls.feedback)
    {
        const float F = c.feedback;
        auto& s = feedbackShape;
        s.power = std::pow (F, 4.2f);
        s.nearFull = F > 0.9f;
        const float x = (F - 0.9f) * 10.0f;
        const float q = x < 0.0f ? 1.0f : 1.0f - std::min (1.0f, x);
        // from 1.5 times (just above 90 %) to 1 times (at 100 %) the recent input peak
        s.ceilingHeadroom = 1.0f + 0.5f * q;
        s.tapBlend = FeedbackTap::nearFullBlendFor (F);
        s.silent = F <= 0.000001f;
    }

    shapesValid = true;
}

void ReverseDelayEngine::forgetAfterRelease() noexcept
{
    record.forget();
    syncedFeedback.forget();
    inputEnvelope = 0.0f;
    ceilingLimiter.reset();
    heads.resetPhase();
    heads.restartHeads();
    tap.reset();
    spread.forgetLowBand();
    hold.reset();
    age.forgetContent();
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::loopStep (float inL, float inR, float v[2]) noexcept
{
    if (!shapesValid)
        updateShapes (controls);

    const float G = controls.age;
    const bool frozen = freeze.isFrozen();

    age.updateWander (G);
    const float g = FeedbackTap::gainFor (controls.feedback, feedbackShape.power, frozen);

    if (!frozen)
        followInput (inL, inR);

    const float fedBack[2] = {tap.get (0), tap.get (1)};
    const int filledBefore = writeRecord (inL, inR, fedBack, g, frozen);

    const double offset = age.readOffset (G);
    heads.startPendingHeads (record, segment);

    float crossfade = 1.0f;
    if (syncFlag)
        synced.process (record, offset, controls.fadeMs, v[0], v[1], crossfade);
    else
        heads.process (record, segment, offset, filledBefore + 1, v[0], v[1]);

    if (syncFlag && !frozen)
    {
        // the synced repeats, one note value late
        const int atWrite = syncedFeedback.getWritePosition();
        addRepeats (syncedFeedback.locate (synced.getGrid(), crossfade, atWrite), atWrite, syncedFeedback.getFilled(),
                    g, v);
    }
    else
    {
        syncedFeedback.forget();
    }

    {
        // separate scalars: the coloration writes each channel on its own
        float l = v[0], r = v[1];
        age.colour (G, l, r);
        v[0] = l;
        v[1] = r;
    }

    limitCeiling (v, inputEnvelope, !frozen && feedbackShape.nearFull);
    freeze.process (v[0], v[1]);

    float saturatedL = v[0], saturatedR = v[1];
    age.feedbackSaturate (G, saturatedL, saturatedR);
    const float saturated[2] = {saturatedL, saturatedR};
    feedTap (saturated, v, frozen);
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::advanceStep (const float out[2]) noexcept
{
    const bool frozen = freeze.isFrozen();
    const auto wraps = heads.advance (segment);
    if (!syncFlag)
    {
        const bool erase = !frozen && feedbackShape.silent;
        heads.restartWrapped (record, segment, wraps, erase);
        if (erase && wraps.any())
            hold.start (out);
    }

    record.advance();

    if (freeze.advanceRelease())
        forgetAfterRelease();
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    float out[2];
    loopStep (inL, inR, out);
    spread.process (controls.spread, controls.timeMs, out[0], out[1]);

    if (freeze.isFrozen())
        freeze.shapeOutput (out[0], out[1]);
    else if (!feedbackShape.silent)
        hold.cancel();
    else
        hold.apply (out);

    advanceStep (out);

    outL = out[0];
    outR = out[1];
}

void ReverseDelayEngine::process (float inL, float inR, float& outL, float& outR) noexcept
{
    processSample (inL, inR, outL, outR);
}

void ReverseDelayEngine::process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    if (!shapesValid)
        updateShapes (controls);

    // Releasing, the output steps reach back into the loop, where the release's end forgets it all.
    const bool frozen = freeze.isFrozen();
    if (frozen && freeze.isReleasing())
    {
        for (int i = 0; i < count; ++i)
            processSample (inL[i], inR[i], outL[i], outR[i]);
        return;
    }

    if (!frozen && feedbackShape.silent)
    {
        // Erasing, a head restart starts the hold crossfade from the output after the spread. So
        // the spread and the hold follow each chunk, and a chunk in which an erasing head restarts
        // goes sample by sample.
        for (int start = 0; start < count; start += chunkLength)
        {
            const int n = std::min (chunkLength, count - start);
            if (heads.headsReady() && processChunk (inL + start, inR + start, outL + start, outR + start, n))
            {
                spread.process (controls.spread, controls.timeMs, outL + start, outR + start, n);
                for (int i = start; i < start + n; ++i)
                {
                    float out[2] = {outL[i], outR[i]};
                    hold.apply (out);
                    outL[i] = out[0];
                    outR[i] = out[1];
                }
                continue;
            }
            for (int i = start; i < start + n; ++i)
                processSample (inL[i], inR[i], outL[i], outR[i]);
        }
        return;
    }

    // Otherwise the loop runs over the chunk first and the stereo spread, which feeds nothing
    // back, after it; frozen, the output is shaped after the spread, and a hold crossfade that
    // was running waits.
    for (int start = 0; start < count; start += chunkLength)
    {
        const int n = std::min (chunkLength, count - start);
        if (heads.headsReady() && processChunk (inL + start, inR + start, outL + start, outR + start, n))
            continue;

        for (int i = start; i < start + n; ++i)
        {
            float v[2];
            loopStep (inL[i], inR[i], v);
            advanceStep (v);
            outL[i] = v[0];
            outR[i] = v[1];
        }
    }

    if (!frozen)
        hold.cancel();
    spread.process (controls.spread, controls.timeMs, outL, outR, count);
    if (frozen)
        for (int start = 0; start < count; start += chunkLength)
            freeze.shapeOutput (outL + start, outR + start, std::min (chunkLength, count - start));
}
} // namespace ombrelo::dsp
