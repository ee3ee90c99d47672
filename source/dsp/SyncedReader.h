#pragma once

#include "DspPlatform.h"
#include "ReverseRecord.h"
#include "StageSetup.h"

#include <algorithm>
#include <cmath>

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
    void prepare (const StageSetup& setup) noexcept;
    // Forgets the grid; the segment lengths stay for the next start.
    void reset() noexcept;

    // Block start: the beat of the first sample, the tempo and the note value (quarter notes).
    void startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats) noexcept;

    // The synced read for this sample; moves the beat on by one sample. crossfade is the share of
    // the present segment length (1 outside a crossfade).
    void process (const ReverseRecord& record, double offset, float fadeMs, float& l, float& r,
                  float& crossfade) noexcept;

    const SyncGrid& getGrid() const noexcept { return grid; }

    // Where process reads at this sample and with which gains, for a record about to be read with
    // its write position at atWrite; moves the beat on as process does. Positions are wrapped.
    struct Read
    {
        bool present = false, previous = false; // a segment to read at all
        bool crossfading = false;
        float crossfade = 1.0f;
        double presentPosition = 0.0, previousPosition = 0.0;
        float presentGain = 0.0f, previousGain = 0.0f;
    };
    Read locate (int atWrite, int recordLength, double offset, float fadeMs) noexcept;
    // process's result from a Read: the record's frames at its positions, with validBelow frames
    // holding audio behind atWrite.
    static void mix (const ReverseRecord& record, const Read& read, int atWrite, int validBelow, float& l,
                     float& r) noexcept;

private:
    // What one segment length needs at the present tempo.
    struct SegmentShape
    {
        double beats = -1.0, beatsPerSample = -1.0;
        double samples = 0.0;
        float fadeMs = -1.0f;
        double fadeFraction = 0.5;
    };

    bool locateSegment (int atWrite, int recordLength, double segment, SegmentShape& shape, double offset, float fadeMs,
                        double& position, float& gain) noexcept;

    double rate = 44100.0;
    SyncGrid grid;
    SegmentShape present, previous;
};

inline bool SyncedReader::locateSegment (int atWrite, int recordLength, double segment, SegmentShape& shape,
                                         double offset, float fadeMs, double& position, float& gain) noexcept
{
    if (!(segment > 0.0) || !(grid.beatsPerSample > 0.0))
        return false;

    if (segment != shape.beats || grid.beatsPerSample != shape.beatsPerSample)
    {
        shape.beats = segment;
        shape.beatsPerSample = grid.beatsPerSample;
        shape.samples = segment / grid.beatsPerSample;
        shape.fadeMs = -1.0f;
    }
    if (fadeMs != shape.fadeMs)
    {
        shape.fadeMs = fadeMs;
        shape.fadeFraction = clampValue (static_cast<double> (fadeMs) * 0.001 * rate / shape.samples, 0.0001, 0.5);
    }

    const double ph = frac (grid.beat / segment);
    const double seg = shape.samples;

    // backwards from the newest frame, one frame per sample, starting on the grid
    position = wrapPosition (static_cast<double> (atWrite) - (2.0 * ph * seg + 1.0) + offset,
                             static_cast<double> (recordLength));

    const double fw = shape.fadeFraction;
    // inside the segment, away from both fades, the gain is exactly 1
    const bool insideFades = ph >= fw && 1.0 - ph >= fw;
    gain = insideFades ? 1.0f : static_cast<float> (std::min (std::min ((1.0 - ph) / fw, ph / fw), 1.0));
    return true;
}
inline SyncedReader::Read SyncedReader::locate (int atWrite, int recordLength, double offset, float fadeMs) noexcept
{
    Read read;
    read.present = locateSegment (atWrite, recordLength, grid.segment, present, offset, fadeMs, read.presentPosition,
                                  read.presentGain);

    if (grid.crossfadeRemaining > 0)
    {
        read.crossfading = true;
        read.crossfade = static_cast<float> (1.0 - static_cast<double> (grid.crossfadeRemaining) /
                                                       static_cast<double> (grid.crossfadeLength));
        read.previous = locateSegment (atWrite, recordLength, grid.previousSegment, previous, offset, fadeMs,
                                       read.previousPosition, read.previousGain);
        --grid.crossfadeRemaining;
    }

    grid.beat += grid.beatsPerSample;
    return read;
}
inline void SyncedReader::mix (const ReverseRecord& record, const Read& read, int atWrite, int validBelow, float& l,
                               float& r) noexcept
{
    l = r = 0.0f;
    if (read.present)
    {
        record.readAt (read.presentPosition, atWrite, validBelow, l, r);
        l = read.presentGain * l;
        r = read.presentGain * r;
    }

    if (read.crossfading)
    {
        float pl = 0.0f, pr = 0.0f;
        if (read.previous)
        {
            record.readAt (read.previousPosition, atWrite, validBelow, pl, pr);
            pl = read.previousGain * pl;
            pr = read.previousGain * pr;
        }
        l = read.crossfade * l + (1.0f - read.crossfade) * pl;
        r = read.crossfade * r + (1.0f - read.crossfade) * pr;
    }
}
OMBRELO_SAMPLE_STEP void SyncedReader::process (const ReverseRecord& record, double offset, float fadeMs, float& l,
                                                float& r, float& crossfade) noexcept
{
    const int atWrite = record.getWritePosition();
    const Read read = locate (atWrite, record.getLength(), offset, fadeMs);
    mix (record, read, atWrite, record.getFilled(), l, r);
    crossfade = read.crossfade;
}
} // namespace ombrelo::dsp
