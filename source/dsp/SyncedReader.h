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
    // forget read 0. The present and the previous segment each keep their delay in samples
    // while the grid holds still.
    enum class Segment
    {
        present,
        previous
    };
    void read (double segment, double beatsPerSample, Segment which, float& l, float& r) noexcept;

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
inline void SyncedReader::readSegment (const ReverseRecord& record, double segment, SegmentShape& shape, double offset,
                                       float fadeMs, float& l, float& r) noexcept
{
    l = r = 0.0f;
    if (!(segment > 0.0) || !(grid.beatsPerSample > 0.0))
        return;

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
    record.read (static_cast<double> (record.getWritePosition()) - (2.0 * ph * seg + 1.0) + offset, record.getFilled(),
                 l, r);

    const double fw = shape.fadeFraction;
    // inside the segment, away from both fades, the gain is exactly 1
    const bool insideFades = ph >= fw && 1.0 - ph >= fw;
    const float gain = insideFades ? 1.0f : static_cast<float> (std::min (std::min ((1.0 - ph) / fw, ph / fw), 1.0));
    l = gain * l;
    r = gain * r;
}
inline void SyncedReader::process (const ReverseRecord& record, double offset, float fadeMs, float& l, float& r,
                                   float& crossfade) noexcept
{
    readSegment (record, grid.segment, present, offset, fadeMs, l, r);
    crossfade = 1.0f;

    if (grid.crossfadeRemaining > 0)
    {
        crossfade = static_cast<float> (1.0 - static_cast<double> (grid.crossfadeRemaining) /
                                                  static_cast<double> (grid.crossfadeLength));
        float pl, pr;
        readSegment (record, grid.previousSegment, previous, offset, fadeMs, pl, pr);
        l = crossfade * l + (1.0f - crossfade) * pl;
        r = crossfade * r + (1.0f - crossfade) * pr;
        --grid.crossfadeRemaining;
    }

    grid.beat += grid.beatsPerSample;
}
inline void SyncedFeedbackLine::read (double segment, double beatsPerSample, Segment which, float& l, float& r) noexcept
{
    l = r = 0.0f;
    if (!(beatsPerSample > 0.0))
        return;

    auto& delay = delays[which == Segment::present ? 0 : 1];
    if (segment != delay.segment || beatsPerSample != delay.beatsPerSample)
    {
        delay.segment = segment;
        delay.beatsPerSample = beatsPerSample;
        delay.samples = clampValue (2.0 * segment / beatsPerSample, 1.0, static_cast<double> (size - 2));
    }
    const double L = delay.samples;
    // the delay lies within the line, so the position is at most one length behind
    const double p = wrapPosition (static_cast<double> (writePosition) - L, static_cast<double> (size));
    const int i = static_cast<int> (p);
    const int j = i + 1 < size ? i + 1 : 0;
    const float f = static_cast<float> (p - static_cast<double> (i));

    // a position counts once written and until the fill count forgets it
    const auto distance = [this] (int x) { return writePosition >= x ? writePosition - x : writePosition - x + size; };
    const int di = distance (i);
    const int dj = distance (j);
    const bool validI = di > 0 && di <= filled;
    const bool validJ = dj > 0 && dj <= filled;

    const float* a = &frames[2 * static_cast<size_t> (i)];
    const float* b = &frames[2 * static_cast<size_t> (j)];
    const float ai[2] = {validI ? a[0] : 0.0f, validI ? a[1] : 0.0f};
    const float bj[2] = {validJ ? b[0] : 0.0f, validJ ? b[1] : 0.0f};
    l = ai[0] + (bj[0] - ai[0]) * f;
    r = ai[1] + (bj[1] - ai[1]) * f;
}
inline void SyncedFeedbackLine::write (float l, float r) noexcept
{
    frames[2 * static_cast<size_t> (writePosition)] = l;
    frames[2 * static_cast<size_t> (writePosition) + 1] = r;
    filled = std::min (filled + 1, size - 1);
}
} // namespace ombrelo::dsp
