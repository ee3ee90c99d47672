#pragma once

#include "AgeColoration.h"
#include "FeedbackTap.h"
#include "FreezeLoop.h"
#include "PeakLimiter.h"
#include "ReverseRecord.h"
#include "StereoSpread.h"
#include "SyncedReader.h"
#include "TwoHeadReader.h"

namespace ombrelo::dsp
{
// The five per-sample smoothed controls the processor hands to the engine.
struct EngineControls
{
    float timeMs = 500.0f;  // 18..18000
    float feedback = 0.35f; // 0..1
    float fadeMs = 40.0f;   // 2..250
    float age = 0.25f;      // 0..1
    float spread = 0.35f;   // 0..1
};

// Writes the input into a long circular record and plays the newest stretch backwards: two heads
// in free mode, one beat-locked head in sync mode, with the age coloration inside the loop, the
// limiters near full feedback, freeze, the feedback tap and the stereo spread.
class ReverseDelayEngine
{
public:
    // Allocates both buffers (zeroed) and sets every member to its resting value.
    void prepare (double internalRate, int maximumBlockSize, bool freezeOn);
    // Same as prepare without reallocating; fill counts to 0 so old content reads as silence.
    void reset (bool freezeOn);

    // Block start: a change of "sync" restarts the heads and forgets the synced feedback; then the
    // synced reader takes the block's beat, tempo and note value (quarter notes).
    void startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats) noexcept;
    void handleSyncChange (bool syncOn) noexcept;
    // Block start: the freeze edge with its release countdown.
    void handleFreezeEdge (bool freezeOn) noexcept { freeze.handleEdge (freezeOn); }

    bool getSyncFlag() const noexcept { return syncFlag; }
    const SyncGrid& getGrid() const noexcept { return synced.getGrid(); }

    void setControls (const EngineControls& c) noexcept
    {
        if (!shapesValid || c.timeMs != controls.timeMs || c.fadeMs != controls.fadeMs ||
            c.feedback != controls.feedback)
            updateShapes (c);
        controls = c;
    }
    void process (float inL, float inR, float& outL, float& outR) noexcept;
    // The same steps over count samples with the present controls.
    void process (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

private:
    friend struct ReverseDelayEngineProbe; // white-box checks of the loop limits

    // With zero feedback an erased segment meets the other head; a 4 ms crossfade from the last
    // output hides the step.
    struct HoldCrossfade
    {
        float held[2]{};
        int remaining = 0, length = 1;

        void reset() noexcept
        {
            held[0] = held[1] = 0.0f;
            remaining = 0;
        }
        void cancel() noexcept { remaining = 0; }
        void start (const float out[2]) noexcept
        {
            held[0] = out[0];
            held[1] = out[1];
            remaining = length;
        }
        void apply (float out[2]) noexcept;
    };

    // Everything that depends on the feedback control alone.
    struct FeedbackShape
    {
        float power = 0.0f;           // F^4.2
        bool nearFull = false;        // above 90 %: the limiters act
        float ceilingHeadroom = 1.5f; // wet ceiling over the input peak
        float tapBlend = 0.0f;        // unsaturated share of the tap
        bool silent = false;          // zero feedback: played segments are erased
    };

    void updateShapes (const EngineControls& c) noexcept;
    void processSample (float inL, float inR, float& outL, float& outR) noexcept;
    // The steps up to the feedback tap: the wet pair before the stereo spread.
    void loopStep (float inL, float inR, float v[2]) noexcept;
    // Moves the heads and the record on; out is what a hold crossfade starts from.
    void advanceStep (const float out[2]) noexcept;
    void forgetAfterRelease() noexcept;
    // Free mode, not frozen and not erasing: count samples (at most passLength) one step at a time
    // over all of them, the reads of the chunk ahead of its writes. False, with nothing changed,
    // when a read would take a frame written inside the chunk.
    bool processFreeInPasses (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    // The same for sync mode, not frozen; false also when a synced repeat would be read from a
    // frame of the feedback line written inside the chunk.
    bool processSyncedInPasses (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    // The steps both chunk paths share after the read: coloration, ceiling limiter, freeze loop
    // limiter, feedback saturation and the tap; writtenTap receives the tap each sample wrote
    // back before its own (free mode), and the synced feedback line is written (sync mode).
    void colourAndTap (const float* envelope, float* wetL, float* wetR, float writtenTap[2][AgeColoration::passLength],
                       int count) noexcept;
    static constexpr int passLength = AgeColoration::passLength;

    double rate = 44100.0;
    EngineControls controls;
    bool shapesValid = false;
    TwoHeadReader::Segment segment;
    FeedbackShape feedbackShape;

    bool syncFlag = false;

    ReverseRecord record;
    TwoHeadReader heads;
    SyncedReader synced;
    SyncedFeedbackLine syncedFeedback;
    AgeColoration age;
    FreezeLoop freeze;
    FeedbackTap tap;
    StereoSpread spread;
    HoldCrossfade hold;

    PeakLimiter writeLimiter;          // what is written into the record
    PeakLimiter ceilingLimiter;        // the wet against the recent input peak
    PeakLimiter syncedFeedbackLimiter; // what is written into the synced feedback line

    float inputEnvelope = 0.0f; // slowly decaying peak of the dry input
    float envelopeDecay = 0.0f;
};
} // namespace ombrelo::dsp
