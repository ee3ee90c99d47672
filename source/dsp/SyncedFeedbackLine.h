#pragma once

#include "ReverseRecord.h"
#include "SyncedReader.h"

namespace ombrelo::dsp
{
// The wet signal of sync mode delayed by one full note (twice the segment): the synced repeats.
// While the grid crossfades to a new segment length or tempo, the repeats crossfade from the delay of
// the previous segment to that of the present one.
class SyncedFeedbackLine : public StereoRing
{
public:
    void prepare (int length)
    {
        StereoRing::prepare (length);
        delays[0] = delays[1] = Delay{}; // bounded by the length
    }

    // Where the repeats of one sample are read: positions inside the line, negative where there
    // is nothing to read (no tempo, or no crossfade for the previous segment).
    // (no default values: the engine keeps a chunk of them uninitialised until locate fills them)
    struct Repeats
    {
        double present, previous;
        float crossfade; // share of the present segment's delay
    };

    // The repeats for a line about to be written at atWrite, at the grid's present segment and,
    // while crossfade < 1, its previous one. Each segment keeps its delay in samples while the
    // grid holds still.
    Repeats locate (const SyncGrid& grid, float crossfade, int atWrite) noexcept
    {
        Repeats at;
        at.crossfade = crossfade;
        at.present = locate (grid.segment, grid.beatsPerSample, delays[0], atWrite);
        at.previous = crossfade < 1.0f
                          ? locate (grid.previousSegment, grid.getPreviousBeatsPerSample(), delays[1], atWrite)
                          : -1.0;
        return at;
    }

    // The crossfaded repeats as if the write position were atWrite with fillCount frames written
    // since the last forget; frames not written since then read 0.
    void read (const Repeats& at, int atWrite, int fillCount, float q[2]) const noexcept
    {
        readAt (at.present, atWrite, fillCount, q[0], q[1]);
        if (at.crossfade < 1.0f)
        {
            float previous[2];
            readAt (at.previous, atWrite, fillCount, previous[0], previous[1]);
            for (int ch = 0; ch < 2; ++ch)
                q[ch] = at.crossfade * q[ch] + (1.0f - at.crossfade) * previous[ch];
        }
    }

    // Whether the repeats, n samples into a chunk whose writes wait until its reads are done,
    // take a frame the chunk has written before this sample (the frame at atWrite reads 0 either
    // way).
    bool writtenInChunk (const Repeats& at, int atWrite, int n) const noexcept
    {
        const auto written = [&] (double position)
        { return position >= 0.0 && readsFrameWithin (position, atWrite, 1, n); };
        return written (at.present) || written (at.previous);
    }

private:
    friend struct ReverseDelayEngineProbe;

    // 2 segment / beatsPerSample, bounded to the line, for the last grid a segment was read at
    struct Delay
    {
        double segment = -1.0, beatsPerSample = -1.0, samples = 1.0;
    };

    double locate (double segment, double beatsPerSample, Delay& delay, int atWrite) noexcept
    {
        if (!(beatsPerSample > 0.0))
            return -1.0;

        if (segment != delay.segment || beatsPerSample != delay.beatsPerSample)
        {
            delay.segment = segment;
            delay.beatsPerSample = beatsPerSample;
            delay.samples = clampValue (2.0 * segment / beatsPerSample, 1.0, static_cast<double> (size - 2));
        }
        // the delay lies within the line, so the position is at most one length behind
        return wrapPosition (static_cast<double> (atWrite) - delay.samples, static_cast<double> (size));
    }

    // A position counts once written and until the fill count forgets it.
    void readAt (double position, int atWrite, int fillCount, float& l, float& r) const noexcept
    {
        if (position < 0.0)
        {
            l = r = 0.0f;
            return;
        }
        const auto at = neighboursOf (position);
        const int di = distanceBehind (at.i, atWrite);
        const int dj = distanceBehind (at.j, atWrite);
        interpolate (at, di > 0 && di <= fillCount, dj > 0 && dj <= fillCount, l, r);
    }

    Delay delays[2]; // the present and the previous segment
};
} // namespace ombrelo::dsp
