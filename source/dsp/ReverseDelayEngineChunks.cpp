// The engine's chunk paths: each step runs over the whole chunk before the next, the reads of the
// chunk taken ahead of its writes, which gives the same bits as sample by sample as long as no read
// meets a frame written inside the chunk.

#include "ReverseDelayEngine.h"

#include "DspMath.h"
#include "Lanes.h"
#include "ReverseDelayEngineSteps.h"

#include <algorithm>

namespace ombrelo::dsp
{
// What the reads of a chunk move on before it is known whether the chunk can run as one: put back
// when it cannot, so that the per-sample steps start from where the chunk began.
struct ReverseDelayEngine::ChunkCheckpoint
{
    explicit ChunkCheckpoint (const ReverseDelayEngine& e) noexcept
        : heads (e.heads), synced (e.synced), age (e.age), inputEnvelope (e.inputEnvelope)
    {
    }

    void restore (ReverseDelayEngine& e) const noexcept
    {
        e.heads = heads;
        e.synced = synced;
        e.age = age;
        e.inputEnvelope = inputEnvelope;
    }

    TwoHeadReader heads;
    SyncedReader synced;
    AgeColoration age;
    float inputEnvelope;
};

bool ReverseDelayEngine::processChunk (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    const ChunkCheckpoint checkpoint (*this);
    const bool frozen = freeze.isFrozen();

    // frozen, the input is shut off and its peak holds
    float envelope[chunkLength];
    for (int n = 0; n < count; ++n)
        envelope[n] = frozen ? inputEnvelope : followInput (inL[n], inR[n]);

    // how far the wandering heads reach ahead of or behind the plain reads
    double offsets[chunkLength];
    age.readOffsets (controls.age, offsets, count);

    float wetL[chunkLength], wetR[chunkLength];
    const bool read =
        syncFlag ? readSyncedChunk (offsets, wetL, wetR, count) : readFreeChunk (offsets, wetL, wetR, count);
    if (!read)
    {
        checkpoint.restore (*this);
        return false;
    }

    float writtenTap[2][chunkLength];
    colourAndTap (envelope, wetL, wetR, writtenTap, count, frozen);
    writeChunk (inL, inR, writtenTap, count, frozen);

    std::copy (wetL, wetL + count, outL);
    std::copy (wetR, wetR + count, outR);
    return true;
}

bool ReverseDelayEngine::readFreeChunk (const double* offsets, float* wetL, float* wetR, int count) noexcept
{
    const int length = record.getLength();
    const int firstWrite = record.getWritePosition();
    const int firstFilled = record.getFilled();

    // where the heads read: nothing of it depends on the signal
    double readA[chunkLength], readB[chunkLength];
    TwoHeadReader::Read reads[chunkLength];
    int writeAt = firstWrite;
    for (int n = 0; n < count; ++n)
    {
        reads[n] = heads.locate (segment, offsets[n]);
        readA[n] = wrapPosition (reads[n].positionA, static_cast<double> (length));
        readB[n] = wrapPosition (reads[n].positionB, static_cast<double> (length));
        if (record.writtenInChunk (readA[n], writeAt, n) || record.writtenInChunk (readB[n], writeAt, n))
            return false;

        const auto wraps = heads.advance (segment);
        // erasing, a restart silences frames that later reads in the chunk may take
        if (feedbackShape.silent && !freeze.isFrozen() && wraps.any())
            return false;
        heads.restartWrapped (writeAt, length, segment, wraps);
        writeAt = record.following (writeAt);
    }

    // the heads' mix, then its division by the norm two samples at a time
    alignas (16) float mixed[2 * chunkLength + 2], norms[2 * chunkLength + 2];
    writeAt = firstWrite;
    for (int n = 0; n < count; ++n)
    {
        const int validBelow = std::min (firstFilled + n, length) + 1;
        float aL, aR, bL, bR;
        record.readAt (readA[n], writeAt, validBelow, aL, aR);
        record.readAt (readB[n], writeAt, validBelow, bL, bR);
        TwoHeadReader::blend (reads[n], aL, aR, bL, bR, mixed[2 * n], mixed[2 * n + 1]);
        norms[2 * n] = norms[2 * n + 1] = reads[n].norm;
        writeAt = record.following (writeAt);
    }
    mixed[2 * count] = mixed[2 * count + 1] = 0.0f;
    norms[2 * count] = norms[2 * count + 1] = 1.0f;
    for (int k = 0; k < 2 * count; k += 4)
        divideFour (mixed + k, norms + k);

    for (int n = 0; n < count; ++n)
    {
        wetL[n] = mixed[2 * n];
        wetR[n] = mixed[2 * n + 1];
    }

    // free mode has no synced repeats
    syncedFeedback.forget();
    return true;
}

bool ReverseDelayEngine::readSyncedChunk (const double* offsets, float* wetL, float* wetR, int count) noexcept
{
    const int length = record.getLength();
    const int firstWrite = record.getWritePosition();
    const int firstFilled = record.getFilled();
    const int lineLength = syncedFeedback.getLength();
    const int firstLineWrite = syncedFeedback.getWritePosition();
    const int firstLineFilled = syncedFeedback.getFilled();

    const bool frozen = freeze.isFrozen();
    SyncedReader::Read reads[chunkLength];
    SyncedFeedbackLine::Repeats repeats[chunkLength];
    int writeAt = firstWrite, lineWriteAt = firstLineWrite;
    for (int n = 0; n < count; ++n)
    {
        const auto& read = reads[n] = synced.locate (writeAt, length, offsets[n], controls.fadeMs);
        heads.advance (segment);
        if ((read.present && record.writtenInChunk (read.presentPosition, writeAt, n)) ||
            (read.previous && record.writtenInChunk (read.previousPosition, writeAt, n)))
            return false;

        if (!frozen)
        {
            repeats[n] = syncedFeedback.locate (synced.getGrid(), read.crossfade, lineWriteAt);
            if (syncedFeedback.writtenInChunk (repeats[n], lineWriteAt, n))
                return false;
        }

        writeAt = record.following (writeAt);
        lineWriteAt = syncedFeedback.following (lineWriteAt);
    }

    // frozen, no repeats: the line forgets what it held
    if (frozen)
        syncedFeedback.forget();

    // the synced read plus the repeats one note value late
    const float g = FeedbackTap::gainFor (controls.feedback, feedbackShape.power, false);
    writeAt = firstWrite;
    lineWriteAt = firstLineWrite;
    for (int n = 0; n < count; ++n)
    {
        float v[2];
        SyncedReader::mix (record, reads[n], writeAt, std::min (firstFilled + n + 1, length), v[0], v[1]);
        if (!frozen)
            addRepeats (repeats[n], lineWriteAt, std::min (firstLineFilled + n, lineLength), g, v);
        wetL[n] = v[0];
        wetR[n] = v[1];

        writeAt = record.following (writeAt);
        lineWriteAt = syncedFeedback.following (lineWriteAt);
    }
    return true;
}

void ReverseDelayEngine::colourAndTap (const float* envelope, float* wetL, float* wetR,
                                       float writtenTap[2][chunkLength], int count, bool frozen) noexcept
{
    const float G = controls.age;

    age.colour (G, wetL, wetR, count);

    // away from full feedback, and frozen, the ceiling limiter only rests at 1
    if (feedbackShape.nearFull && !frozen)
        for (int n = 0; n < count; ++n)
        {
            float v[2] = {wetL[n], wetR[n]};
            limitCeiling (v, envelope[n], true);
            wetL[n] = v[0];
            wetR[n] = v[1];
        }
    else
        ceilingLimiter.reset();
    // the freeze loop's limiter: only while frozen, otherwise it recovers
    if (frozen)
        freeze.processFrozen (wetL, wetR, count);
    else
        freeze.recover (count);

    float saturatedL[chunkLength], saturatedR[chunkLength];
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
        feedTap (saturated, wet, frozen);
    }
}

void ReverseDelayEngine::writeChunk (const float* inL, const float* inR, const float writtenTap[2][chunkLength],
                                     int count, bool frozen) noexcept
{
    const float g = FeedbackTap::gainFor (controls.feedback, feedbackShape.power, frozen);
    for (int n = 0; n < count; ++n)
    {
        const float fedBack[2] = {writtenTap[0][n], writtenTap[1][n]};
        writeRecord (inL[n], inR[n], fedBack, g, frozen);
        record.advance();
    }
}
} // namespace ombrelo::dsp
