#pragma once

#include "ReverseRecord.h"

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
    void prepare (double internalRate) noexcept;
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

// The wet signal of sync mode delayed by one note value: the synced repeats.
class SyncedFeedbackLine
{
public:
    void prepare (int length);
    void reset() noexcept { writePosition = filled = 0; }
    void forget() noexcept { filled = 0; }

    // The line one full note (twice the segment) back; positions not written since the last
    // forget read 0. The present and the previous segment each keep their delay in samples
    // while the grid holds still.
    enum class Segment
    {
        present,
        previous
    };
    void read (double segment, double beatsPerSample, Segment which, float& l, float& r) noexcept;
    // read in two steps: where it reads (negative: nothing to read), and the frames there as if the
    // write position were atWrite with fillCount frames written.
    double locate (double segment, double beatsPerSample, Segment which, int atWrite) noexcept;
    void readAt (double position, int atWrite, int fillCount, float& l, float& r) const noexcept;

    int getWritePosition() const noexcept { return writePosition; }
    int getFilled() const noexcept { return filled; }
    int distanceBehind (int x, int atWrite) const noexcept { return atWrite >= x ? atWrite - x : atWrite - x + size; }

    void write (float l, float r) noexcept;
    void advance() noexcept { writePosition = writePosition + 1 < size ? writePosition + 1 : 0; }

    int getLength() const noexcept { return size; }

private:
    friend struct ReverseDelayEngineProbe;

    // 2 segment / beatsPerSample, bounded to the line, for the last grid each segment was read at
    struct Delay
    {
        double segment = -1.0, beatsPerSample = -1.0, samples = 1.0;
    };

    std::vector<float> frames; // interleaved left, right
    int size = 0, writePosition = 0, filled = 0;
    Delay delays[2];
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
inline void SyncedReader::process (const ReverseRecord& record, double offset, float fadeMs, float& l, float& r,
                                   float& crossfade) noexcept
{
    const int atWrite = record.getWritePosition();
    const Read read = locate (atWrite, record.getLength(), offset, fadeMs);
    mix (record, read, atWrite, record.getFilled(), l, r);
    crossfade = read.crossfade;
}
inline double SyncedFeedbackLine::locate (double segment, double beatsPerSample, Segment which, int atWrite) noexcept
{
    if (!(beatsPerSample > 0.0))
        return -1.0;

    auto& delay = delays[which == Segment::present ? 0 : 1];
    if (segment != delay.segment || beatsPerSample != delay.beatsPerSample)
    {
        delay.segment = segment;
        delay.beatsPerSample = beatsPerSample;
        delay.samples = clampValue (2.0 * segment / beatsPerSample, 1.0, static_cast<double> (size - 2));
    }
    // the delay lies within the line, so the position is at most one length behind
    return wrapPosition (static_cast<double> (atWrite) - delay.samples, static_cast<double> (size));
}
inline void SyncedFeedbackLine::readAt (double position, int atWrite, int fillCount, float& l, float& r) const noexcept
{
    l = r = 0.0f;
    if (position < 0.0)
        return;

    const double p = position;
    const int i = static_cast<int> (p);
    const int j = i + 1 < size ? i + 1 : 0;
    const float f = static_cast<float> (p - static_cast<double> (i));

    // a position counts once written and until the fill count forgets it
    const int di = distanceBehind (i, atWrite);
    const int dj = distanceBehind (j, atWrite);
    const bool validI = di > 0 && di <= fillCount;
    const bool validJ = dj > 0 && dj <= fillCount;

    const float* a = &frames[2 * static_cast<size_t> (i)];
    const float* b = &frames[2 * static_cast<size_t> (j)];
    const float ai[2] = {validI ? a[0] : 0.0f, validI ? a[1] : 0.0f};
    const float bj[2] = {validJ ? b[0] : 0.0f, validJ ? b[1] : 0.0f};
    l = ai[0] + (bj[0] - ai[0]) * f;
    r = ai[1] + (bj[1] - ai[1]) * f;
}
inline void SyncedFeedbackLine::read (double segment, double beatsPerSample, Segment which, float& l, float& r) noexcept
{
    readAt (locate (segment, beatsPerSample, which, writePosition), writePosition, filled, l, r);
}
inline void SyncedFeedbackLine::write (float l, float r) noexcept
{
    frames[2 * static_cast<size_t> (writePosition)] = l;
    frames[2 * static_cast<size_t> (writePosition) + 1] = r;
    filled = std::min (filled + 1, size - 1);
}
} // namespace ombrelo::dsp
