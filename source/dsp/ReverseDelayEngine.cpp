#include "ReverseDelayEngine.h"

#include "DspMath.h"
#include "Lanes.h"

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
    spread.prepare ({rate, maximumBlockSize});
    age.prepare ({rate, maximumBlockSize});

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
ReverseDelayEngine::loopStep (float inL, float inR, float v[2]) noexcept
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
}

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void
ReverseDelayEngine::advanceStep (const float out[2]) noexcept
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

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void
ReverseDelayEngine::processSample (float inL, float inR, float& outL, float& outR) noexcept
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

bool ReverseDelayEngine::processFreeInPasses (const float* inL, const float* inR, float* outL, float* outR,
                                              int count) noexcept
{
    const int length = record.getLength();
    const int firstWrite = record.getWritePosition();
    const int firstFilled = record.getFilled();
    const float G = controls.age;
    const auto& shape = feedbackShape;

    const TwoHeadReader headsBefore = heads;
    const AgeColoration ageBefore = age;
    const float envelopeBefore = inputEnvelope;

    // where the heads read: nothing of it depends on the signal
    double readA[passLength], readB[passLength];
    TwoHeadReader::Read reads[passLength];
    float envelope[passLength]{};
    double offsets[passLength];
    age.readOffsets (G, offsets, count);
    int writeAt = firstWrite;
    for (int n = 0; n < count; ++n)
    {
        inputEnvelope = std::max (inputEnvelope * envelopeDecay, peakOf (inL[n], inR[n]));
        envelope[n] = inputEnvelope;

        reads[n] = heads.locate (segment, offsets[n]);
        readA[n] = wrapPosition (reads[n].positionA, static_cast<double> (length));
        readB[n] = wrapPosition (reads[n].positionB, static_cast<double> (length));

        // the frames each read interpolates must not be among those written since the chunk began
        const auto writtenHere = [&] (double position)
        {
            const int i = static_cast<int> (position);
            const int j = i + 1 < length ? i + 1 : 0;
            return record.distanceBehind (i, writeAt) <= n || record.distanceBehind (j, writeAt) <= n;
        };
        if (writtenHere (readA[n]) || writtenHere (readB[n]))
        {
            heads = headsBefore;
            age = ageBefore;
            inputEnvelope = envelopeBefore;
            return false;
        }

        heads.restartWrapped (writeAt, length, segment, heads.advance (segment));
        writeAt = writeAt + 1 < length ? writeAt + 1 : 0;
    }

    // the heads' mix, then its division by the norm two samples at a time
    alignas (16) float mixed[2 * passLength + 2], norms[2 * passLength + 2];
    writeAt = firstWrite;
    for (int n = 0; n < count; ++n)
    {
        const int validBelow = std::min (firstFilled + n, length) + 1;
        float aL, aR, bL, bR;
        record.readAt (readA[n], writeAt, validBelow, aL, aR);
        record.readAt (readB[n], writeAt, validBelow, bL, bR);
        TwoHeadReader::blend (reads[n], aL, aR, bL, bR, mixed[2 * n], mixed[2 * n + 1]);
        norms[2 * n] = norms[2 * n + 1] = reads[n].norm;
        writeAt = writeAt + 1 < length ? writeAt + 1 : 0;
    }
    mixed[2 * count] = mixed[2 * count + 1] = 0.0f;
    norms[2 * count] = norms[2 * count + 1] = 1.0f;
    for (int k = 0; k < 2 * count; k += 4)
        divideFour (mixed + k, norms + k);

    float wetL[passLength], wetR[passLength];
    for (int n = 0; n < count; ++n)
    {
        wetL[n] = mixed[2 * n];
        wetR[n] = mixed[2 * n + 1];
    }

    float writtenTap[2][passLength];
    colourAndTap (envelope, wetL, wetR, writtenTap, count);

    const float g = FeedbackTap::gainFor (controls.feedback, shape.power, false);
    for (int n = 0; n < count; ++n)
    {
        float x[2] = {inL[n] + writtenTap[0][n] * g, inR[n] + writtenTap[1][n] * g};
        if (shape.nearFull)
        {
            const float gain = writeLimiter.process (peakOf (x[0], x[1]), writeCeiling);
            x[0] *= gain;
            x[1] *= gain;
        }
        record.write (x[0], x[1]);
        record.advance();
        syncedFeedback.advance();
    }
    if (!shape.nearFull)
        writeLimiter.reset();
    syncedFeedback.forget();

    std::copy (wetL, wetL + count, outL);
    std::copy (wetR, wetR + count, outR);
    return true;
}

void ReverseDelayEngine::colourAndTap (const float* envelope, float* wetL, float* wetR,
                                       float writtenTap[2][AgeColoration::passLength], int count) noexcept
{
    const float G = controls.age;
    const auto& shape = feedbackShape;

    age.colour (G, wetL, wetR, count);

    // not frozen here, so the freeze loop's limiter only recovers
    if (shape.nearFull)
        for (int n = 0; n < count; ++n)
        {
            const float ceiling = std::max (envelope[n] * shape.ceilingHeadroom, 0.00001f);
            const float gain = ceilingLimiter.process (peakOf (wetL[n], wetR[n]), ceiling);
            wetL[n] *= gain;
            wetR[n] *= gain;
        }
    else
        ceilingLimiter.reset();
    freeze.recover (count);

    float saturatedL[passLength], saturatedR[passLength];
    std::copy (wetL, wetL + count, saturatedL);
    std::copy (wetR, wetR + count, saturatedR);
    age.feedbackSaturate (G, saturatedL, saturatedR, count);

    // each sample writes the tap as it stood after the sample before
    for (int n = 0; n < count; ++n)
    {
        writtenTap[0][n] = tap.get (0);
        writtenTap[1][n] = tap.get (1);
        const float saturated[2] = {saturatedL[n], saturatedR[n]};
        const float wet[2] = {wetL[n], wetR[n]};
        tap.process (saturated, wet, shape.tapBlend);

        if (syncFlag)
        {
            float gain = 1.0f;
            if (shape.nearFull)
                gain = syncedFeedbackLimiter.process (peakOf (tap.get (0), tap.get (1)), writeCeiling);
            syncedFeedback.write (tap.get (0) * gain, tap.get (1) * gain);
            syncedFeedback.advance();
        }
    }
    if (syncFlag && !shape.nearFull)
        syncedFeedbackLimiter.reset();
}

bool ReverseDelayEngine::processSyncedInPasses (const float* inL, const float* inR, float* outL, float* outR,
                                                int count) noexcept
{
    const int length = record.getLength();
    const int firstWrite = record.getWritePosition();
    const int firstFilled = record.getFilled();
    const int lineLength = syncedFeedback.getLength();
    const int firstLineWrite = syncedFeedback.getWritePosition();
    const int firstLineFilled = syncedFeedback.getFilled();
    const float G = controls.age;
    const auto& shape = feedbackShape;

    const TwoHeadReader headsBefore = heads;
    const SyncedReader syncedBefore = synced;
    const AgeColoration ageBefore = age;
    const float envelopeBefore = inputEnvelope;
    const auto giveUp = [&]
    {
        heads = headsBefore;
        synced = syncedBefore;
        age = ageBefore;
        inputEnvelope = envelopeBefore;
        return false;
    };

    SyncedReader::Read reads[passLength];
    double repeatPresent[passLength], repeatPrevious[passLength];
    float envelope[passLength]{};
    double offsets[passLength];
    age.readOffsets (G, offsets, count);
    int writeAt = firstWrite, lineWriteAt = firstLineWrite;
    for (int n = 0; n < count; ++n)
    {
        inputEnvelope = std::max (inputEnvelope * envelopeDecay, peakOf (inL[n], inR[n]));
        envelope[n] = inputEnvelope;

        const auto& read = reads[n] = synced.locate (writeAt, length, offsets[n], controls.fadeMs);
        heads.advance (segment);

        // no read may take a frame of the record written since the chunk began (this sample's
        // included), nor a frame of the feedback line written before this sample
        const auto writtenHere = [&] (double position)
        {
            const int i = static_cast<int> (position);
            const int j = i + 1 < length ? i + 1 : 0;
            return record.distanceBehind (i, writeAt) <= n || record.distanceBehind (j, writeAt) <= n;
        };
        if ((read.present && writtenHere (read.presentPosition)) ||
            (read.previous && writtenHere (read.previousPosition)))
            return giveUp();

        const auto lineWrittenHere = [&] (double position)
        {
            if (position < 0.0)
                return false;
            const int i = static_cast<int> (position);
            const int j = i + 1 < lineLength ? i + 1 : 0;
            const int di = syncedFeedback.distanceBehind (i, lineWriteAt);
            const int dj = syncedFeedback.distanceBehind (j, lineWriteAt);
            return (di > 0 && di <= n) || (dj > 0 && dj <= n);
        };
        const auto& grid = synced.getGrid();
        repeatPresent[n] = syncedFeedback.locate (grid.segment, grid.beatsPerSample,
                                                  SyncedFeedbackLine::Segment::present, lineWriteAt);
        repeatPrevious[n] = -1.0;
        if (read.crossfade < 1.0f)
            repeatPrevious[n] = syncedFeedback.locate (grid.previousSegment, grid.beatsPerSample,
                                                       SyncedFeedbackLine::Segment::previous, lineWriteAt);
        if (lineWrittenHere (repeatPresent[n]) || lineWrittenHere (repeatPrevious[n]))
            return giveUp();

        writeAt = writeAt + 1 < length ? writeAt + 1 : 0;
        lineWriteAt = lineWriteAt + 1 < lineLength ? lineWriteAt + 1 : 0;
    }

    // the synced read plus the repeats one note value late
    const float g = FeedbackTap::gainFor (controls.feedback, shape.power, false);
    float wetL[passLength], wetR[passLength];
    writeAt = firstWrite;
    lineWriteAt = firstLineWrite;
    for (int n = 0; n < count; ++n)
    {
        const int validBelow = std::min (firstFilled + n + 1, length);
        SyncedReader::mix (record, reads[n], writeAt, validBelow, wetL[n], wetR[n]);

        const int lineFilled = std::min (firstLineFilled + n, lineLength - 1);
        float q[2];
        syncedFeedback.readAt (repeatPresent[n], lineWriteAt, lineFilled, q[0], q[1]);
        if (reads[n].crossfade < 1.0f)
        {
            const float crossfade = reads[n].crossfade;
            float previous[2];
            syncedFeedback.readAt (repeatPrevious[n], lineWriteAt, lineFilled, previous[0], previous[1]);
            for (int ch = 0; ch < 2; ++ch)
                q[ch] = crossfade * q[ch] + (1.0f - crossfade) * previous[ch];
        }
        wetL[n] += g * q[0];
        wetR[n] += g * q[1];

        writeAt = writeAt + 1 < length ? writeAt + 1 : 0;
        lineWriteAt = lineWriteAt + 1 < lineLength ? lineWriteAt + 1 : 0;
    }

    float writtenTap[2][passLength];
    colourAndTap (envelope, wetL, wetR, writtenTap, count);

    // in sync mode the record takes the input alone
    for (int n = 0; n < count; ++n)
    {
        float x[2] = {inL[n], inR[n]};
        if (shape.nearFull)
        {
            const float gain = writeLimiter.process (peakOf (x[0], x[1]), writeCeiling);
            x[0] *= gain;
            x[1] *= gain;
        }
        record.write (x[0], x[1]);
        record.advance();
    }
    if (!shape.nearFull)
        writeLimiter.reset();

    std::copy (wetL, wetL + count, outL);
    std::copy (wetR, wetR + count, outR);
    return true;
}

void ReverseDelayEngine::process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    if (!shapesValid)
        updateShapes (controls);

    // Frozen, releasing or erasing, the output steps reach back into the loop; otherwise the loop
    // runs over the chunk first and the stereo spread, which feeds nothing back, after it.
    if (freeze.isFrozen() || feedbackShape.silent)
    {
        for (int i = 0; i < count; ++i)
            processSample (inL[i], inR[i], outL[i], outR[i]);
        return;
    }

    for (int start = 0; start < count; start += passLength)
    {
        const int n = std::min (passLength, count - start);
        if (heads.headsReady() &&
            (syncFlag ? processSyncedInPasses (inL + start, inR + start, outL + start, outR + start, n)
                      : processFreeInPasses (inL + start, inR + start, outL + start, outR + start, n)))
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

    hold.cancel();
    spread.process (controls.spread, controls.timeMs, outL, outR, count);
}
} // namespace ombrelo::dsp
