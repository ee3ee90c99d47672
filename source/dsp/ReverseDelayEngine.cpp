#include "ReverseDelayEngine.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr float writeCeiling = 0.891250908f; // -1 dBFS

    inline float peakOf (float l, float r) noexcept
    {
        return std::max (std::abs (l), std::abs (r));
    }
} // namespace

void ReverseDelayEngine::prepare (double internalRate, int maximumBlockSize, bool freezeOn)
{
    rate = internalRate;
    const int B = std::max (0, maximumBlockSize);
    record.prepare (B + static_cast<int> (std::ceil (36.2 * rate)) + 8);
    syncedFeedback.prepare (B + static_cast<int> (std::ceil (18.2 * rate)) + 8);

    const float limiterRelease = decayFactor (0.15, rate);
    writeLimiter.prepare (limiterRelease);
    ceilingLimiter.prepare (limiterRelease);
    syncedFeedbackLimiter.prepare (limiterRelease);
    envelopeDecay = decayFactor (120.0, rate);

    hold.length = std::max (1, roundHalfAway (0.004 * rate));
    heads.prepare();
    synced.prepare (rate);
    tap.prepare();
    freeze.prepare (rate, freezeOn);
    spread.prepare (rate);
    age.prepare (rate);

    shapesValid = false;
    reset (freezeOn);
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

void ReverseDelayEngine::startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats) noexcept
{
    handleSyncChange (syncOn);
    synced.startBlock (syncOn, beat, beatsPerSample, noteBeats);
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

void ReverseDelayEngine::HoldCrossfade::apply (float out[2]) noexcept
{
    if (remaining <= 0)
        return;
    const float blend = static_cast<float> (1.0 - static_cast<double> (remaining) / static_cast<double> (length));
    for (int ch = 0; ch < 2; ++ch)
        out[ch] = held[ch] + (out[ch] - held[ch]) * blend;
    --remaining;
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

// merged into both loops below, where the steps of one sample overlap those of the next
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void
ReverseDelayEngine::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    if (!shapesValid)
        updateShapes (controls);

    const float F = controls.feedback;
    const float G = controls.age;
    const bool frozen = freeze.isFrozen();
    const auto& shape = feedbackShape;

    age.updateWander (G);
    const float g = FeedbackTap::gainFor (F, shape.power, frozen);

    if (!frozen)
        inputEnvelope = std::max (inputEnvelope * envelopeDecay, peakOf (inL, inR));

    // what is written: frozen, only the recirculated tap; in sync mode the repeats come from the
    // synced feedback line instead
    float x[2];
    if (frozen)
    {
        x[0] = tap.get (0) * g;
        x[1] = tap.get (1) * g;
    }
    else if (syncFlag)
    {
        x[0] = inL;
        x[1] = inR;
    }
    else
    {
        x[0] = inL + tap.get (0) * g;
        x[1] = inR + tap.get (1) * g;
    }

    if (!frozen && shape.nearFull)
    {
        const float gain = writeLimiter.process (peakOf (x[0], x[1]), writeCeiling);
        x[0] *= gain;
        x[1] *= gain;
    }
    else
    {
        writeLimiter.reset();
    }

    const int filledBefore = record.write (x[0], x[1]);

    const double offset = age.readOffset (G);
    heads.startPendingHeads (record, segment);

    float v[2];
    float crossfade = 1.0f;
    if (syncFlag)
        synced.process (record, offset, controls.fadeMs, v[0], v[1], crossfade);
    else
        heads.process (record, segment, offset, filledBefore + 1, v[0], v[1]);

    if (syncFlag && !frozen)
    {
        // the synced repeats, one note value late
        const auto& grid = synced.getGrid();
        float q[2];
        syncedFeedback.read (grid.segment, grid.beatsPerSample, SyncedFeedbackLine::Segment::present, q[0], q[1]);
        if (crossfade < 1.0f)
        {
            float previous[2];
            syncedFeedback.read (grid.previousSegment, grid.beatsPerSample, SyncedFeedbackLine::Segment::previous,
                                 previous[0], previous[1]);
            for (int ch = 0; ch < 2; ++ch)
                q[ch] = crossfade * q[ch] + (1.0f - crossfade) * previous[ch];
        }
        for (int ch = 0; ch < 2; ++ch)
            v[ch] += g * q[ch];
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

    if (!frozen && shape.nearFull)
    {
        const float ceiling = std::max (inputEnvelope * shape.ceilingHeadroom, 0.00001f);
        const float gain = ceilingLimiter.process (peakOf (v[0], v[1]), ceiling);
        v[0] *= gain;
        v[1] *= gain;
    }
    else
    {
        ceilingLimiter.reset();
    }

    freeze.process (v[0], v[1]);

    float saturatedL = v[0], saturatedR = v[1];
    age.feedbackSaturate (G, saturatedL, saturatedR);
    const float saturated[2] = {saturatedL, saturatedR};
    tap.process (saturated, v, frozen ? -1.0f : shape.tapBlend);

    if (syncFlag && !frozen)
    {
        float gain = 1.0f;
        if (shape.nearFull)
            gain = syncedFeedbackLimiter.process (peakOf (tap.get (0), tap.get (1)), writeCeiling);
        else
            syncedFeedbackLimiter.reset();
        syncedFeedback.write (tap.get (0) * gain, tap.get (1) * gain);
    }
    syncedFeedback.advance();

    float out[2] = {v[0], v[1]};
    spread.process (controls.spread, controls.timeMs, out[0], out[1]);

    if (frozen)
        freeze.shapeOutput (out[0], out[1]);
    else if (!shape.silent)
        hold.cancel();
    else
        hold.apply (out);

    const auto wraps = heads.advance (segment);
    if (!syncFlag)
    {
        const bool erase = !frozen && shape.silent;
        heads.restartWrapped (record, segment, wraps, erase);
        if (erase && wraps.any())
            hold.start (out);
    }

    record.advance();

    if (freeze.advanceRelease())
        forgetAfterRelease();

    outL = out[0];
    outR = out[1];
}

void ReverseDelayEngine::process (float inL, float inR, float& outL, float& outR) noexcept
{
    processSample (inL, inR, outL, outR);
}

void ReverseDelayEngine::process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        processSample (inL[i], inR[i], outL[i], outR[i]);
}
} // namespace ombrelo::dsp
