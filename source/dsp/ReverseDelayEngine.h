#pragma once

#include "AgeColoration.h"

#include <vector>

namespace ombrelo::dsp
{
// The five per-sample smoothed controls the processor hands to the engine.
struct EngineControls
{
    float timeMs = 500.0f;  // T, ms (18..18000)
    float feedback = 0.35f; // F, 0..1
    float fadeMs = 40.0f;   // A, ms (2..250)
    float age = 0.25f;      // G, 0..1
    float spread = 0.35f;   // S, 0..1
};

// Beat grid for the synced reader, maintained by TempoSync at every block start.
struct SyncGrid
{
    bool ready = false;
    double beat = 0.0; // beta: beat position of the current sample
    double beatsPerSample = 0.0;
    double segment = 0.0; // sigma, beats
    double previousSegment = 0.0;
    int crossfadeLength = 1;    // Lx
    int crossfadeRemaining = 0; // cx
};

// Writes the input into a long circular buffer and plays the newest stretch backwards.
class ReverseDelayEngine
{
public:
    // Allocates both buffers (zeroed) and sets every member to its resting value.
    void prepare (double internalRate, int maximumBlockSize, bool freezeOn);
    // Same as prepare without reallocating; fill counts to 0 so old content reads as silence.
    void reset (bool freezeOn);

    // Block start: a change of "sync" restarts the heads and forgets the synced feedback.
    void handleSyncChange (bool syncOn);
    // Block start: the freeze edge with its release countdown.
    void handleFreezeEdge (bool freezeOn);

    bool getSyncFlag() const noexcept { return syncFlag; }
    SyncGrid& getGrid() noexcept { return grid; }
    const SyncGrid& getGrid() const noexcept { return grid; }

    void setControls (const EngineControls& c) noexcept { controls = c; }
    void process (float inL, float inR, float& outL, float& outR) noexcept;

private:
    friend struct ReverseDelayEngineProbe; // white-box checks of the loop limits

    struct Head
    {
        int start = 0;
        int length = 0;
        bool ready = false;
    };

    // Linear read of the input buffer at a floating position; positions without valid audio read 0.
    void readInput (double position, int validBelow, float& l, float& r) const noexcept;
    void readSyncedSegment (double segment, double offset, float& l, float& r) const noexcept;
    void readSyncedFeedback (double segment, float& l, float& r) const noexcept;
    void restartHead (Head& head, double D, bool erase) noexcept;
    void forgetAfterRelease() noexcept;
    float feedbackGainFor (float F) noexcept;

    EngineControls controls;
    SyncGrid grid;
    bool syncFlag = false;
    bool freezeActive = false;
    bool freezeLast = false;
    AgeColoration age;

    double rate = 44100.0;

    std::vector<float> input[2];
    int N = 0, w = 0, filled = 0; // length, write position, samples written since the reset

    std::vector<float> feedback[2];
    int Nf = 0, wf = 0, filledFeedback = 0;

    Head heads[2];
    double phase = 0.0;

    float tap[2]{};
    float dcIn[2]{}, dcOut[2]{};
    float spreadLow[2]{};

    float writeGain = 1.0f, feedbackLimitGain = 1.0f, ceilingGain = 1.0f, freezeGain = 1.0f;
    float inputEnvelope = 0.0f;

    float limiterRelease = 0.0f, envelopeDecay = 0.0f;
    float freezeAttack = 0.0f, freezeRelease = 0.0f;
    float spreadCoefficient = 0.0f;

    float held[2]{};
    int hc = 0, Lh = 1;
    int Lz = 1, z = 0;

    double spreadPhase = 0.0;

    // F^4.2 only moves with the feedback control
    float cachedF = -1.0f, cachedFPower = 0.0f;
};
} // namespace ombrelo::dsp
