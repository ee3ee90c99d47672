/*
 * Runs a stereo delay loop: input and fed-back sound go into a record, free-running or synced
 * heads read it, and the result is coloured, limited and handed to the feedback tap. A process
 * call works in chunks, each through runChunk where it can be taken whole and otherwise through
 * processSample, one sample at a time. Both routes share controls, segment and feedbackShape,
 * which must describe the same settings whenever a chunk begins. prepare comes before all else,
 * and startBlock brings the beat and the sync state ahead of the samples they apply to.
 */
#include "ReverseDelayEngine.h"

#include "DspMath.h"
#include "ExpLogLanes.h"
#include "KnotSpan.h"
#include "ReverseDelayEngineSteps.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void ReverseDelayEngine::prepare (const StageSetup& setup)
{
    rate = setup.sampleRate;
    const int B = std::max (0, setup.maximumBlockSize);
    // The lengths are in seconds, so they grow with the rate: 36.2 s is just over twice, and the
    // 18.2 s below just over once, the 18 s limit that segmentFor puts on the delay.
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

    // segment is measured in samples and depends on the rate, so shapes worked out at an earlier
    // rate must not survive even if the controls stay the same.
    shapesValid = false;
    reset (false);
}

// Empties the sound but leaves controls, their shapes and syncFlag alone, so the loop goes on with
// the same settings after a transport start.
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
    // Called for every block, so an unchanged flag must do nothing, or the heads would restart at
    // each block. On a real change the record is kept, and only the heads and the state tied to
    // the repeats and the input level start afresh.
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
    // The change of mode is settled before the synced reader gets its beat. The fade passed on is
    // the one left by the latest controls, since a block's own controls follow with its samples.
    handleSyncChange (syncOn);
    synced.startBlock (syncOn, beat, beatsPerSample, noteBeats, transportMoved, controls.fadeMs);
}

OMBRELO_SAMPLE_STEP TwoHeadReader::Segment ReverseDelayEngine::segmentFor (const EngineControls& c,
                                                                           double rate) noexcept
{
    // The delay in samples, held between 18 ms and 18 s: at 48 kHz, 500 ms gives 24000, while 5 ms
    // is raised to 864.
    const double D = clampValue (static_cast<double> (c.timeMs) * 0.001 * rate, 0.018 * rate, 18.0 * rate);
    return TwoHeadReader::segmentFor (D, c.fadeMs, rate);
}

OMBRELO_SAMPLE_STEP float ReverseDelayEngine::feedbackPower (float F) noexcept
{
    return detail::powLanes (Float4::splat (F), feedbackExponent).lane<0>();
}

void ReverseDelayEngine::feedbackPowers (const EngineControls* perSample, float* powers, int count) noexcept
{
    // the lanes past count repeat the last sample's feedback
    alignas (16) float feedback[chunkLength];
    // count is rounded up to a multiple of four: 5 samples fill 8 places, the last three with
    // sample 4's value. A full chunk only fits because of this if chunkLength is itself a multiple
    // of four.
    for (int n = 0; n < (count + 3) / 4 * 4; ++n)
        feedback[n] = perSample[std::min (n, count - 1)].feedback;

    // from knots where the glide lets them vouch for every sample's float; near 0, where F^4.2
    // bends hardest, always at every sample
    const auto power = [] (Double2 F)
    { return detail::expLanes (detail::powerExponentLanes (F, static_cast<double> (feedbackExponent))); };
    const auto sixth = [] (double lo, double, double atLo, double)
    {
        // |4.2 (4.2 - 1) ... (4.2 - 5)| F^(4.2 - 6), largest at the lower end
        constexpr double falling = 5.68, lowest = 0x1p-6;
        // atLo is F^4.2 at the lower end, so dividing it by lo^6 gives F^-1.8 without another
        // power. The product of the factors is about 5.677, rounded up to 5.68 so that the result
        // stays an upper bound. Below 1/64 the bound is infinite, which rules the knots out.
        const double lo2 = lo * lo;
        return lo >= lowest ? falling * atLo / (lo2 * lo2 * lo2) : HUGE_VAL;
    };
    // When the knots are refused, every power is worked out directly, so powers is filled on both
    // paths.
    if (!detail::knotSpans (feedback, count, power, sixth, powers))
        detail::powSpan<chunkLength> (feedback, feedbackExponent, powers, count);
}

OMBRELO_SAMPLE_STEP ReverseDelayEngine::FeedbackShape ReverseDelayEngine::feedbackShapeFor (float F,
                                                                                            float power) noexcept
{
    FeedbackShape s;
    s.power = power;
    s.nearFull = F > 0.9f;
    const float x = (F - 0.9f) * 10.0f;
    // q falls from 1 at 90 % to 0 at 100 % and stays within that range outside it: F = 0.95 gives
    // x = 0.5, q = 0.5 and a headroom of 1.25. Below 90 % the headroom is 1.5, but nearFull is
    // then false and the ceiling is not applied.
    const float q = x < 0.0f ? 1.0f : 1.0f - std::min (1.0f, x);
    // from 1.5 times (just above 90 %) to 1 times (at 100 %) the recent input peak
    s.ceilingHeadroom = 1.0f + 0.5f * q;
    s.tapBlend = FeedbackTap::nearFullBlendFor (F);
    s.silent = F <= 0.000001f;
    return s;
}

void ReverseDelayEngine::updateShapes (const EngineControls& c) noexcept
{
    // c is compared with the stored controls, so this has to run before they are overwritten.
    // Passing controls itself, as loopStep does, recomputes the shapes only because shapesValid is
    // false.
    if (!shapesValid || c.timeMs != controls.timeMs || c.fadeMs != controls.fadeMs)
        segment = segmentFor (c, rate);

    if (!shapesValid || c.feedback != controls.feedback)
        feedbackShape = feedbackShapeFor (c.feedback, feedbackPower (c.feedback));

    shapesValid = true;
}

ReverseDelayEngine::HeldShapes ReverseDelayEngine::heldShapes() noexcept
{
    // One value stands for every sample of the chunk. The age curves are worked out here on each
    // call, as they are not kept beside segment and feedbackShape.
    return {HeldValue<EngineControls> (controls), HeldValue<TwoHeadReader::Segment> (segment),
            HeldValue<FeedbackShape> (feedbackShape),
            HeldValue<AgeColoration::AgeCurves> (age.curvesFor (controls.age))};
}

// Gives each sample of a chunk its own shapes but recomputes only what moved. The results stay in
// glide and the members are not changed, so a chunk that is then refused can still be run sample
// by sample from the old state. count may not exceed chunkLength.
ReverseDelayEngine::GlidingShapes ReverseDelayEngine::glidingShapes (const EngineControls* perSample,
                                                                     int count) noexcept
{
    bool feedbackMoves = false;
    for (int n = 0; n < count; ++n)
    {
        const auto& c = perSample[n];
        // The first sample is compared with the controls left by the previous chunk, whose segment
        // it may then reuse, so the two must agree. If only the feedback glides, that one segment
        // is copied along the whole chunk.
        const auto& before = n == 0 ? controls : perSample[n - 1];
        if (c.timeMs != before.timeMs || c.fadeMs != before.fadeMs)
            glide.segment[n] = segmentFor (c, rate);
        else
            glide.segment[n] = n == 0 ? segment : glide.segment[n - 1];
        feedbackMoves = feedbackMoves || c.feedback != before.feedback;
    }

    if (feedbackMoves)
    {
        // the powers four at a time, in a loop of their own
        float powers[chunkLength];
        feedbackPowers (perSample, powers, count);
        for (int n = 0; n < count; ++n)
            glide.feedback[n] = feedbackShapeFor (perSample[n].feedback, powers[n]);
    }
    else
        std::fill (glide.feedback, glide.feedback + count, feedbackShape);

    const auto controlsOf = SampleValues<EngineControls>::of (perSample);
    age.curvesFor (memberOf (controlsOf, &EngineControls::age), glide.age, count);
    return {controlsOf, SampleValues<TwoHeadReader::Segment>::of (glide.segment),
            SampleValues<FeedbackShape>::of (glide.feedback), SampleValues<AgeColoration::AgeCurves>::of (glide.age)};
}

// Runs in the very sample in which a freeze release ends. The record, the repeats, the tap and the
// filters that still hold earlier sound are cleared together, since one left out could bring it
// back into the new loop.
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

// One turn of the loop up to the spread, leaving the sound in v. The tap is read near the top and
// fed at the end, so what is fed back always comes from an earlier sample.
OMBRELO_SAMPLE_STEP void ReverseDelayEngine::loopStep (float inL, float inR, float v[2]) noexcept
{
    if (!shapesValid)
        updateShapes (controls);

    const float G = controls.age;
    const bool frozen = freeze.isFrozen();

    age.updateWander (G);
    const float g = FeedbackTap::gainFor (controls.feedback, feedbackShape.power, frozen);

    // While frozen the input is not followed, so its envelope keeps the level from before.
    if (!frozen)
        followInput (inL, inR);

    const float fedBack[2] = {tap.get (0), tap.get (1)};
    // The write comes before the heads read. The count is the one from before it, which is why the
    // free-running heads are given filledBefore + 1.
    const int filledBefore = writeRecord (inL, inR, fedBack, g, frozen, feedbackShape.nearFull);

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
        // Cleared on each sample that is frozen or not synced, so old repeats cannot sound when
        // synced playback resumes.
        syncedFeedback.forget();
    }

    {
        // separate scalars: the coloration writes each channel on its own
        float l = v[0], r = v[1];
        age.colour (G, l, r);
        v[0] = l;
        v[1] = r;
    }

    limitCeiling (v, inputEnvelope, !frozen && feedbackShape.nearFull, feedbackShape.ceilingHeadroom);
    freeze.process (v[0], v[1]);

    float saturatedL = v[0], saturatedR = v[1];
    // The saturation works on copies, so it colours what goes to the tap but not the sound in v
    // that goes on to the output.
    age.feedbackSaturate (G, saturatedL, saturatedR);
    const float saturated[2] = {saturatedL, saturatedR};
    feedTap (saturated, v, frozen, feedbackShape);
}

// Moves the loop on by one sample once its output is final; out is that finished output, from
// which a hold crossfade can start.
OMBRELO_SAMPLE_STEP void ReverseDelayEngine::advanceStep (const float out[2]) noexcept
{
    const bool frozen = freeze.isFrozen();
    const auto wraps = heads.advance (segment);
    if (!syncFlag)
    {
        // With the feedback at nothing, a free-running head that wraps restarts with erasing, and
        // the hold covers the jump from the last output. Frozen sound is never erased this way.
        const bool erase = !frozen && feedbackShape.silent;
        heads.restartWrapped (record, segment, wraps, erase);
        if (erase && wraps.any())
            hold.start (out);
    }

    record.advance();

    // This comes last, so nothing later in the sample moves or writes the state that has just been
    // cleared.
    if (freeze.advanceRelease())
        forgetAfterRelease();
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::processSample (float inL, float inR, float& outL, float& outR) noexcept
{
    float out[2];
    loopStep (inL, inR, out);
    spread.process (controls.spread, controls.timeMs, out[0], out[1]);

    // Frozen output has its own shaping and leaves the hold alone. Otherwise the hold is heard
    // only while the feedback is silent, and turning the feedback up drops what is left of it.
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
    processChunks (inL, inR, nullptr, outL, outR, count);
}

void ReverseDelayEngine::process (const float* inL, const float* inR, const EngineControls* perSample, float* outL,
                                  float* outR, int count) noexcept
{
    processChunks (inL, inR, perSample, outL, outR, count);
}

// Common path of both block forms of process; a null perSample means the current controls hold for
// all count samples.
void ReverseDelayEngine::processChunks (const float* inL, const float* inR, const EngineControls* perSample,
                                        float* outL, float* outR, int count) noexcept
{
    // glidingShapes may copy segment and feedbackShape for its first sample and heldShapes reads
    // them directly, so they have to be valid before the first chunk.
    if (!shapesValid)
        updateShapes (controls);

    const auto sampleBySample = [&] (int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            if (perSample != nullptr)
                setControls (perSample[i]);
            processSample (inL[i], inR[i], outL[i], outR[i]);
        }
    };

    // Releasing, the output steps reach back into the loop, where the release's end forgets it all.
    const bool frozen = freeze.isFrozen();
    // The release may end at any sample of the call, so the whole call takes the slow route, where
    // advanceStep checks for it after each one.
    if (frozen && freeze.isReleasing())
    {
        sampleBySample (0, count);
        return;
    }

    // The loop runs over each chunk first, the stereo spread, which feeds nothing back, after it,
    // then the output step: frozen, the output is shaped after the spread; erasing, a head restart
    // would start the hold crossfade from the output after the spread, so a chunk in which an
    // erasing head restarts goes sample by sample.
    for (int start = 0; start < count; start += chunkLength)
    {
        const int n = std::min (chunkLength, count - start);
        const float *chunkInL = inL + start, *chunkInR = inR + start;
        float *chunkOutL = outL + start, *chunkOutR = outR + start;
        if (perSample == nullptr)
        {
            // A refused chunk is run again from its first sample, so the refusal must come before
            // any loop state has moved.
            if (!runChunk (chunkInL, chunkInR, heldShapes(), chunkOutL, chunkOutR, n, frozen))
                sampleBySample (start, start + n);
            continue;
        }

        if (!runChunk (chunkInL, chunkInR, glidingShapes (perSample + start, n), chunkOutL, chunkOutR, n, frozen))
        {
            sampleBySample (start, start + n);
            continue;
        }
        // the last sample's controls and shapes, as setControls would have left them
        controls = perSample[start + n - 1];
        // The next chunk compares its first sample with these members, so all three must come from
        // the same sample. The route above needs no such step, as setControls runs for each sample
        // there.
        segment = glide.segment[n - 1];
        feedbackShape = glide.feedback[n - 1];
    }
}

// Runs the loop, the spread and the output step over one chunk, or returns false for the caller to
// go sample by sample. Heads still waiting to start are refused at once, because loopStep is where
// they are started.
template <typename Shapes>
bool ReverseDelayEngine::runChunk (const float* inL, const float* inR, const Shapes& shapes, float* outL, float* outR,
                                   int count, bool frozen) noexcept
{
    if (!heads.headsReady() || !processChunk (inL, inR, shapes, outL, outR, count))
        return false;

    spread.process (memberOf (shapes.controls, &EngineControls::spread),
                    memberOf (shapes.controls, &EngineControls::timeMs), outL, outR, count);
    finishChunkOutput (shapes, outL, outR, count, frozen);
    return true;
}

template <typename Shapes>
void ReverseDelayEngine::finishChunkOutput (const Shapes& shapes, float* outL, float* outR, int count,
                                            bool frozen) noexcept
{
    if (frozen)
    {
        freeze.shapeOutput (outL, outR, count);
        return;
    }

    // Held shapes have one value, so the first sample answers for the whole chunk and a single
    // cancel is enough.
    if (Shapes::held && !shapes.feedback[0].silent)
    {
        hold.cancel();
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        // In a glide each sample decides for itself: if the feedback rises from 0 within the
        // chunk, the hold is applied up to the first audible value and cancelled from there.
        if (!shapes.feedback[i].silent)
        {
            hold.cancel();
            continue;
        }
        float out[2] = {outL[i], outR[i]};
        hold.apply (out);
        outL[i] = out[0];
        outR[i] = out[1];
    }
}
} // namespace ombrelo::dsp
