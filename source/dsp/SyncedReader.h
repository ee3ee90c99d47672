#pragma once

#include "ReverseRecord.h"

namespace ombrelo::dsp
{
// The beat grid of sync mode: segments of half a note value that begin on multiples of the segment
// in the host's beat position, with a crossfade whenever the segment length changes.
struct SyncGrid
{
    bool ready = false;
    double beat = 0.0; // beat position of the current sample
    double beatsPerSample = 0.0;
    double segment = 0.0; // beats
    double previousSegment = 0.0;
    int crossfadeLength = 1;
    int crossfadeRemaining = 0;
};

// Sync mode: one head plays the previous segment of the record backwards, from the newest frame,
// with linear fades at its ends.
class SyncedReader
{
public:
    void prepare (double internalRate) noexcept;
    // Forgets the grid; the segment lengths stay for the next start.
    void reset() noexcept;

    // Block start: the beat of the first sample, the tempo and the note value (quarter notes).
    void startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats) noexcept;

    // The synced read for this sample; moves the beat on by one sample. crossfade is the share of
    // the present segment length (1 outside a crossfade).
    void read (const ReverseRecord& record, double offset, float fadeMs, float& l, float& r, float& crossfade) noexcept;

    const SyncGrid& getGrid() const noexcept { return grid; }

private:
    // What one segment length needs at the present tempo.
    struct SegmentShape
    {
        double beats = -1.0, beatsPerSample = -1.0;
        double samples = 0.0;
        float fadeMs = -1.0f;
        double fadeFraction = 0.5;
    };

    void readSegment (const ReverseRecord& record, double segment, SegmentShape& shape, double offset, float fadeMs,
                      float& l, float& r) noexcept;

    double rate = 44100.0;
    SyncGrid grid;
    SegmentShape present, previous;
};

// The wet signal of sync mode delayed by one note value: the synced repeats.
class SyncedFeedbackLine
{
public:
    void prepare (int length);
    void reset() noexcept { writePosition = filled = 0; }
    void forget() noexcept { filled = 0; }

    // The line one full note (twice the segment) back; positions not written since the last
    // forget read 0.
    void read (double segment, double beatsPerSample, float& l, float& r) const noexcept;

    void write (float l, float r) noexcept;
    void advance() noexcept { writePosition = wrapIndex (writePosition + 1, size); }

    int getLength() const noexcept { return size; }

private:
    friend struct ReverseDelayEngineProbe;

    std::vector<float> frames; // interleaved left, right
    int size = 0, writePosition = 0, filled = 0;
};
} // namespace ombrelo::dsp
