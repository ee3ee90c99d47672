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

template <typename Shapes>
bool ReverseDelayEngine::processChunk (const float* inL, const float* inR, const Shapes& shapes, float* outL,
                                       float* outR, int count) noexcept
{
    const ChunkCheckpoint checkpoint (*this);
    const bool frozen = freeze.isFrozen();

    // frozen, the input is shut off and its peak holds
    float envelope[chunkLength];
    for (int n = 0; n < count; ++n)
        envelope[n] = frozen ? inputEnvelope : followInput (inL[n], inR[n]);

    // how far the wandering heads reach ahead of or behind the plain reads
    double offsets[chunkLength];
    age.readOffsetsWith (shapes.age, offsets, count);

    float wetL[chunkLength], wetR[chunkLength];
    const bool read = syncFlag ? readSyncedChunk (shapes, offsets, wetL, wetR, count)
                               : readFreeChunk (shapes, offsets, wetL, wetR, count);
    if (!read)
    {
        checkpoint.restore (*this);
        return false;
    }

    float writtenTap[2][chunkLength];
    colourAndTap (shapes, envelope, wetL, wetR, writtenTap, count, frozen);
    writeChunk (shapes, inL, inR, writtenTap, count, frozen);

    std::copy (wetL, wetL + count, outL);
    std::copy (wetR, wetR + count, outR);
    return true;
}

template <typename Shapes>
bool ReverseDelayEngine::readFreeChunk (const Shapes& shapes, const double* offsets, float* wetL, float* wetR,
                                        int count) noexcept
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
        const auto& segmentNow = shapes.segment[n];
        reads[n] = heads.locate (segmentNow, offsets[n]);
        readA[n] = wrapPosition (reads[n].positionA, static_cast<double> (length));
        readB[n] = wrapPosition (reads[n].positionB, static_cast<double> (length));
        if (record.writtenInChunk (readA[n], writeAt, n) || record.writtenInChunk (readB[n], writeAt, n))
            return false;

        const auto wraps = heads.advance (segmentNow);
        // erasing, a restart silences frames that later reads in the chunk may take
        if (shapes.feedback[n].silent && !freeze.isFrozen() && wraps.any())
            return false;
        heads.restartWrapped (writeAt, length, segmentNow, wraps);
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

template <typename Shapes>
bool ReverseDelayEngine::readSyncedChunk (const Shapes& shapes, const double* offsets, float* wetL, float* wetR,
                                          int count) noexcept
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
        const auto& read = reads[n] = synced.locate (writeAt, length, offsets[n], shapes.controls[n].fadeMs);
        heads.advance (shapes.segment[n]);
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
    writeAt = firstWrite;
    lineWriteAt = firstLineWrite;
    for (int n = 0; n < count; ++n)
    {
        float v[2];
        SyncedReader::mix (record, reads[n], writeAt, std::min (firstFilled + n + 1, length), v[0], v[1]);
        if (!frozen)
        {
            const float g = FeedbackTap::gainFor (shapes.controls[n].feedback, shapes.feedback[n].power, false);
            addRepeats (repeats[n], lineWriteAt, std::min (firstLineFilled + n, lineLength), g, v);
        }
        wetL[n] = v[0];
        wetR[n] = v[1];

        writeAt = record.following (writeAt);
        lineWriteAt = syncedFeedback.following (lineWriteAt);
    }
    return true;
}

template <typename Shapes>
void ReverseDelayEngine::colourAndTap (const Shapes& shapes, const float* envelope, float* wetL, float* wetR,
                                       float writtenTap[2][chunkLength], int count, bool frozen) noexcept
{
    age.colourWith (shapes.age, wetL, wetR, count);

    // away from full feedback, and frozen, the ceiling limiter only rests at 1: a glide that
    // stays below full feedback over the chunk rests it as a held one does
    bool nearFull = shapes.feedback[0].nearFull;
    if constexpr (!Shapes::held)
        for (int n = 1; n < count; ++n)
            nearFull = nearFull || shapes.feedback[n].nearFull;
    const bool limiting = !frozen && nearFull;
    if (limiting)
        for (int n = 0; n < count; ++n)
        {
            float v[2] = {wetL[n], wetR[n]};
            const auto& shape = shapes.feedback[n];
            limitCeiling (v, envelope[n], shape.nearFull, shape.ceilingHeadroom);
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
    age.feedbackSaturateWith (shapes.age, saturatedL, saturatedR, count);

    // each sample writes the tap as it stood after the sample before
    for (int n = 0; n < count; ++n)
    {
        writtenTap[0][n] = tap.get (0);
        writtenTap[1][n] = tap.get (1);
        const float saturated[2] = {saturatedL[n], saturatedR[n]};
        const float wet[2] = {wetL[n], wetR[n]};
        feedTap (saturated, wet, frozen, shapes.feedback[n]);
    }
}

template <typename Shapes>
void ReverseDelayEngine::writeChunk (const Shapes& shapes, const float* inL, const float* inR,
                                     const float writtenTap[2][chunkLength], int count, bool frozen) noexcept
{
    for (int n = 0; n < count; ++n)
    {
        const auto& shape = shapes.feedback[n];
        const float g = FeedbackTap::gainFor (shapes.controls[n].feedback, shape.power, frozen);
        const float fedBack[2] = {writtenTap[0][n], writtenTap[1][n]};
        writeRecord (inL[n], inR[n], fedBack, g, frozen, shape.nearFull);
        record.advance();
    }
}
template bool ReverseDelayEngine::processChunk (const float*, const float*, const HeldShapes&, float*, float*,
                                                int) noexcept;
template bool ReverseDelayEngine::processChunk (const float*, const float*, const GlidingShapes&, float*, float*,
                                                int) noexcept;
} // namespace ombrelo::dsp
