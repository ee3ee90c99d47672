#pragma once

#include "DspPlatform.h"
#include "ReverseRecord.h"
#include "StageSetup.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
// The beat grid of sync mode: segments of half a note value that begin on multiples of the segment
// in the host's beat position, with a crossfade whenever the segment length changes, the tempo
// changes or the host's beat jumps.
struct SyncGrid
{
    bool ready = false;
    double beat = 0.0; // beat position of the current sample
    double beatsPerSample = 0.0;
    double segment = 0.0; // beats
    double previousSegment = 0.0;
    int crossfadeLength = 1;
    int crossfadeRemaining = 0;

    // After a jump or a tempo change the read being faded out runs on with its own beat clock, at
    // the beat and tempo the grid would have had without the change; after a change of note value
    // alone it shares the present clock.
    bool previousOwnClock = false;
    double previousBeat = 0.0;
    double previousBeatsPerSample = 0.0;

    double getPreviousBeatsPerSample() const noexcept
    {
        return previousOwnClock ? previousBeatsPerSample : beatsPerSample;
    }
};

// Sync mode: one head plays the previous segment of the record backwards, from the newest frame,
// with linear fades at its ends.
class SyncedReader
{
public:
    void prepare (const StageSetup& setup) noexcept;
    // Forgets the grid and marks the record as starting afresh; the segment lengths stay for the
    // next start.
    void reset() noexcept;

    // Block start: the beat of the first sample, the tempo and the note value (quarter notes).
    // transportMoved: the host's beat did not follow on from the block before (a loop jump or a
    // locate while rolling); where that moves the grid, or the tempo changed, the read crossfades
    // from where it was over the fade time fadeMs (at least 2 ms).
    void startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats, bool transportMoved = false,
                     float fadeMs = 2.0f) noexcept;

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
        int edgeFadeLength = 0; // > 0: reads fade out over this many frames before the oldest audio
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

    bool locateSegment (int atWrite, int recordLength, double beat, double beatsPerSample, double segment,
                        SegmentShape& shape, double offset, float fadeMs, double& position, float& gain) noexcept;
    // The gain that fades a read at position out before the oldest frame holding audio.
    static float edgeGain (const ReverseRecord& record, double position, int atWrite, int validBelow,
                           int fadeLength) noexcept;

    double rate = 44100.0;
    SyncGrid grid;
    SegmentShape present, previous;

    // Set by reset: the record starts afresh, and the grid's first block decides on the edge fade.
    bool recordFresh = true;
    // A record started off the grid holds its oldest audio where a segment's read is in full
    // flow; reads fade out over this many frames before it (0: not needed).
    int edgeFadeLength = 0;
    int holdLength = 1;       // 4 ms
    int noteChangeLength = 1; // 30 ms: the crossfade when the note value changes
};

inline bool SyncedReader::locateSegment (int atWrite, int recordLength, double beat, double beatsPerSample,
                                         double segment, SegmentShape& shape, double offset, float fadeMs,
                                         double& position, float& gain) noexcept
{
    if (!(segment > 0.0) || !(beatsPerSample > 0.0))
        return false;

    if (segment != shape.beats || beatsPerSample != shape.beatsPerSample)
    {
        shape.beats = segment;
        shape.beatsPerSample = beatsPerSample;
        shape.samples = segment / beatsPerSample;
        shape.fadeMs = -1.0f;
    }
    if (fadeMs != shape.fadeMs)
    {
        shape.fadeMs = fadeMs;
        shape.fadeFraction = clampValue (static_cast<double> (fadeMs) * 0.001 * rate / shape.samples, 0.0001, 0.5);
    }

    const double ph = frac (beat / segment);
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
    read.edgeFadeLength = edgeFadeLength;
    read.present = locateSegment (atWrite, recordLength, grid.beat, grid.beatsPerSample, grid.segment, present, offset,
                                  fadeMs, read.presentPosition, read.presentGain);

    if (grid.crossfadeRemaining > 0)
    {
        read.crossfading = true;
        read.crossfade = static_cast<float> (1.0 - static_cast<double> (grid.crossfadeRemaining) /
                                                       static_cast<double> (grid.crossfadeLength));
        if (grid.previousOwnClock)
        {
            read.previous = locateSegment (atWrite, recordLength, grid.previousBeat, grid.previousBeatsPerSample,
                                           grid.previousSegment, previous, offset, fadeMs, read.previousPosition,
                                           read.previousGain);
            grid.previousBeat += grid.previousBeatsPerSample;
        }
        else
        {
            read.previous = locateSegment (atWrite, recordLength, grid.beat, grid.beatsPerSample, grid.previousSegment,
                                           previous, offset, fadeMs, read.previousPosition, read.previousGain);
        }
        --grid.crossfadeRemaining;
    }

    grid.beat += grid.beatsPerSample;
    return read;
}
inline float SyncedReader::edgeGain (const ReverseRecord& record, double position, int atWrite, int validBelow,
                                     int fadeLength) noexcept
{
    // frames from the read to the oldest one holding audio (at validBelow - 1 behind atWrite)
    const double length = static_cast<double> (record.getLength());
    const double behind = wrapPosition (static_cast<double> (atWrite) - position, length);
    const double margin = static_cast<double> (validBelow - 1) - behind;
    return static_cast<float> (clampValue (margin / static_cast<double> (fadeLength), 0.0, 1.0));
}
OMBRELO_SAMPLE_STEP void SyncedReader::mix (const ReverseRecord& record, const Read& read, int atWrite, int validBelow,
                                            float& l, float& r) noexcept
{
    // once the record is full every position holds audio
    const bool edgeFade = read.edgeFadeLength > 0 && validBelow < record.getLength();

    l = r = 0.0f;
    if (read.present)
    {
        record.readAt (read.presentPosition, atWrite, validBelow, l, r);
        float gain = read.presentGain;
        if (edgeFade)
            gain *= edgeGain (record, read.presentPosition, atWrite, validBelow, read.edgeFadeLength);
        l = gain * l;
        r = gain * r;
    }

    if (read.crossfading)
    {
        float pl = 0.0f, pr = 0.0f;
        if (read.previous)
        {
            record.readAt (read.previousPosition, atWrite, validBelow, pl, pr);
            float gain = read.previousGain;
            if (edgeFade)
                gain *= edgeGain (record, read.previousPosition, atWrite, validBelow, read.edgeFadeLength);
            pl = gain * pl;
            pr = gain * pr;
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
