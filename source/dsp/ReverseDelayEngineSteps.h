#pragma once

// The steps of one engine sample that both the per-sample path and the chunk paths take, written
// once and merged into each caller's sample loop.

#include "DspMath.h"
#include "DspPlatform.h"
#include "ReverseDelayEngine.h"

#include <algorithm>

namespace ombrelo::dsp
{
OMBRELO_SAMPLE_STEP float ReverseDelayEngine::followInput (float inL, float inR) noexcept
{
    inputEnvelope = std::max (inputEnvelope * envelopeDecay, peakOf (inL, inR));
    return inputEnvelope;
}

OMBRELO_SAMPLE_STEP int ReverseDelayEngine::writeRecord (float inL, float inR, const float fedBack[2], float g,
                                                         bool frozen, bool nearFull) noexcept
{
    // frozen, only the recirculated tap; in sync mode the repeats come from the synced feedback
    // line instead
    float x[2];
    if (frozen)
    {
        x[0] = fedBack[0] * g;
        x[1] = fedBack[1] * g;
    }
    else if (syncFlag)
    {
        x[0] = inL;
        x[1] = inR;
    }
    else
    {
        x[0] = inL + fedBack[0] * g;
        x[1] = inR + fedBack[1] * g;
    }

    writeLimiter.limit (x, writeCeiling, !frozen && nearFull);
    return record.write (x[0], x[1]);
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::addRepeats (const SyncedFeedbackLine::Repeats& at, int atWrite,
                                                         int fillCount, float g, float v[2]) noexcept
{
    float q[2];
    syncedFeedback.read (at, atWrite, fillCount, q);
    for (int ch = 0; ch < 2; ++ch)
        v[ch] += g * q[ch];
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::limitCeiling (float v[2], float envelope, bool limiting,
                                                           float headroom) noexcept
{
    const float ceiling = std::max (envelope * headroom, 0.00001f);
    ceilingLimiter.limit (v, ceiling, limiting);
}

OMBRELO_SAMPLE_STEP void ReverseDelayEngine::feedTap (const float saturated[2], const float wet[2], bool frozen,
                                                      const FeedbackShape& shape) noexcept
{
    tap.process (saturated, wet, frozen ? -1.0f : shape.tapBlend);

    if (syncFlag && !frozen)
    {
        float repeat[2] = {tap.get (0), tap.get (1)};
        syncedFeedbackLimiter.limit (repeat, writeCeiling, shape.nearFull);
        syncedFeedback.write (repeat[0], repeat[1]);
    }
    syncedFeedback.advance();
}
} // namespace ombrelo::dsp
