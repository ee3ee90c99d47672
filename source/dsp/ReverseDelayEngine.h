#pragma once

#include "AgeColoration.h"
#include "FeedbackTap.h"
#include "FreezeLoop.h"
#include "HoldCrossfade.h"
#include "PeakLimiter.h"
#include "ReverseRecord.h"
#include "SampleValues.h"
#include "StageSetup.h"
#include "StereoSpread.h"
#include "SyncedFeedbackLine.h"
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
    // Allocates both buffers (zeroed) and sets every member to its resting value, freeze off;
    // reset (true) right after starts frozen.
    void prepare (const StageSetup& setup);
    // Every member to its resting value without reallocating, freeze as given; fill counts to 0
    // so old content reads as silence.
    void reset (bool freezeOn);

    // Block start: a change of "sync" restarts the heads and forgets the synced feedback; then the
    // synced reader takes the block's beat, tempo and note value (quarter notes), and whether the
    // host's beat jumped (a loop or a locate while rolling).
    void startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats,
                     bool transportMoved = false) noexcept;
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
    // The same steps over count samples, sample i with the controls perSample[i], as gliding
    // controls give them: the same bits as setControls (perSample[i]) before each sample. The
    // controls of the last sample stay set.
    void process (const float* inL, const float* inR, const EngineControls* perSample, float* outL, float* outR,
                  int count) noexcept;

private:
    friend struct ReverseDelayEngineProbe; // white-box checks of the loop limits

    // Everything that depends on the feedback control alone.
    struct FeedbackShape
    {
        float power = 0.0f;           // F^4.2
        bool nearFull = false;        // above 90 %: the limiters act
        float ceilingHeadroom = 1.5f; // wet ceiling over the input peak
        float tapBlend = 0.0f;        // unsaturated share of the tap
        bool silent = false;          // zero feedback: played segments are erased
    };

    static TwoHeadReader::Segment segmentFor (const EngineControls& c, double rate) noexcept;
    static constexpr float feedbackExponent = 4.2f;
    static float feedbackPower (float feedback) noexcept;
    // The powers of count samples' feedback (at most chunkLength), four at a time: powers has
    // room for count rounded up to four.
    static void feedbackPowers (const EngineControls* perSample, float* powers, int count) noexcept;
    static FeedbackShape feedbackShapeFor (float feedback, float power) noexcept;
    void updateShapes (const EngineControls& c) noexcept;

    // The controls of each sample of a chunk and what follows from them: HeldValue while they
    // hold, SampleValues, one of each per sample, while they glide.
    template <template <typename> class Values>
    struct ChunkShapes
    {
        static constexpr bool held = Values<float>::held;
        Values<EngineControls> controls;
        Values<TwoHeadReader::Segment> segment;
        Values<FeedbackShape> feedback;
        Values<AgeColoration::AgeCurves> age;
    };
    using HeldShapes = ChunkShapes<HeldValue>;
    using GlidingShapes = ChunkShapes<SampleValues>;
    HeldShapes heldShapes() noexcept;
    // The shapes of count samples (at most chunkLength) of gliding controls, kept in glide: a
    // control that holds over the chunk keeps its shape, one that moves has its shape computed for
    // each sample.
    GlidingShapes glidingShapes (const EngineControls* perSample, int count) noexcept;
    // Both process paths: perSample null for the present controls.
    void processChunks (const float* inL, const float* inR, const EngineControls* perSample, float* outL, float* outR,
                        int count) noexcept;
    // One chunk in one go, the loop, the spread and the output step; false, with nothing changed,
    // where processChunk gives up.
    template <typename Shapes>
    bool runChunk (const float* inL, const float* inR, const Shapes& shapes, float* outL, float* outR, int count,
                   bool frozen) noexcept;
    // After the spread: frozen, the output shaping; erasing, the hold crossfade.
    template <typename Shapes>
    void finishChunkOutput (const Shapes& shapes, float* outL, float* outR, int count, bool frozen) noexcept;
    void processSample (float inL, float inR, float& outL, float& outR) noexcept;
    // The steps up to the feedback tap: the wet pair before the stereo spread.
    void loopStep (float inL, float inR, float v[2]) noexcept;
    // Moves the heads and the record on; out is what a hold crossfade starts from.
    void advanceStep (const float out[2]) noexcept;
    void forgetAfterRelease() noexcept;

    // The steps of one sample that the per-sample path and the chunk paths share
    // (ReverseDelayEngineSteps.h).
    // The slowly decaying peak of the dry input, moved on by one sample.
    float followInput (float inL, float inR) noexcept;
    // Writes the input, with fedBack (the tap) times g recirculated and under the write limiter,
    // at the record's write position; returns the fill count from before the write.
    int writeRecord (float inL, float inR, const float fedBack[2], float g, bool frozen, bool nearFull) noexcept;
    // Adds the synced repeats, times g, to the wet pair v.
    void addRepeats (const SyncedFeedbackLine::Repeats& at, int atWrite, int fillCount, float g, float v[2]) noexcept;
    // The wet pair against a ceiling above the recent input peak (limiting: near full feedback,
    // not frozen).
    void limitCeiling (float v[2], float envelope, bool limiting, float headroom) noexcept;
    // Takes the saturated and the plain wet pair into the tap; in sync mode the tap, limited, is
    // what the synced feedback line keeps.
    void feedTap (const float saturated[2], const float wet[2], bool frozen, const FeedbackShape& shape) noexcept;

    // The chunk paths (ReverseDelayEngineChunks.cpp): not releasing a freeze, count samples
    // (at most chunkLength) one step at a time over all of them, the reads of the chunk ahead of
    // its writes. False, with nothing changed, when a read would take a frame written inside the
    // chunk, or when an erasing head restarts in it.
    struct ChunkCheckpoint;
    template <typename Shapes>
    bool processChunk (const float* inL, const float* inR, const Shapes& shapes, float* outL, float* outR,
                       int count) noexcept;
    // The wet pairs up to the coloration, read at the wandering offsets; false where processChunk
    // gives up.
    template <typename Shapes>
    bool readFreeChunk (const Shapes& shapes, const double* offsets, float* wetL, float* wetR, int count) noexcept;
    template <typename Shapes>
    bool readSyncedChunk (const Shapes& shapes, const double* offsets, float* wetL, float* wetR, int count) noexcept;
    // Coloration, ceiling limiter, freeze loop limiter, feedback saturation and the tap;
    // writtenTap receives the tap each sample writes back before its own.
    template <typename Shapes>
    void colourAndTap (const Shapes& shapes, const float* envelope, float* wetL, float* wetR,
                       float writtenTap[2][chunkLength], int count, bool frozen) noexcept;
    template <typename Shapes>
    void writeChunk (const Shapes& shapes, const float* inL, const float* inR, const float writtenTap[2][chunkLength],
                     int count, bool frozen) noexcept;

    static constexpr float writeCeiling = 0.891250908f; // -1 dBFS, also for the synced feedback line

    double rate = 44100.0;
    EngineControls controls;
    bool shapesValid = false;
    TwoHeadReader::Segment segment;
    FeedbackShape feedbackShape;

    // the shapes of each sample of a chunk while controls glide
    struct GlideStore
    {
        TwoHeadReader::Segment segment[chunkLength];
        FeedbackShape feedback[chunkLength];
        AgeColoration::AgeCurves age[chunkLength];
    };
    GlideStore glide;

    bool syncFlag = false;

    ReverseRecord record;
    TwoHeadReader heads;
    SyncedReader synced;
    SyncedFeedbackLine syncedFeedback;
    AgeColoration age;
    FreezeLoop freeze;
    FeedbackTap tap;
    StereoSpread spread;
    HoldCrossfade hold; // with zero feedback an erased segment meets the other head: 4 ms from the last output

    PeakLimiter writeLimiter;          // what is written into the record
    PeakLimiter ceilingLimiter;        // the wet against the recent input peak
    PeakLimiter syncedFeedbackLimiter; // what is written into the synced feedback line

    float inputEnvelope = 0.0f; // slowly decaying peak of the dry input
    float envelopeDecay = 0.0f;
};
} // namespace ombrelo::dsp
