#pragma once

#include "DspMath.h"
#include "DspPlatform.h"

#include <algorithm>
#include <vector>

namespace ombrelo::dsp
{
// A circular buffer of stereo frames with a write position and a count of the frames written
// since it was last emptied: forgetting its content costs nothing, as no memory is cleared.
class StereoRing
{
public:
    void prepare (int length)
    {
        size = length;
        frames.assign (2 * static_cast<size_t> (size), 0.0f);
        reset();
    }

    void reset() noexcept { writePosition = filled = 0; }
    void forget() noexcept { filled = 0; }

    // Writes one frame at the write position; returns the fill count from before the write.
    int write (float l, float r) noexcept
    {
        frames[2 * static_cast<size_t> (writePosition)] = l;
        frames[2 * static_cast<size_t> (writePosition) + 1] = r;
        const int before = filled;
        filled = std::min (filled + 1, size);
        return before;
    }

    void advance() noexcept { writePosition = following (writePosition); }

    int getWritePosition() const noexcept { return writePosition; }
    int getFilled() const noexcept { return filled; }
    int getLength() const noexcept { return size; }
    float frameAt (int position, int channel) const noexcept
    {
        return frames[2 * static_cast<size_t> (position) + static_cast<size_t> (channel)];
    }

    // The position after x, wrapping.
    int following (int x) const noexcept { return x + 1 < size ? x + 1 : 0; }

    // How many samples ago the frame at x was written, seen from write position atWrite.
    int distanceBehind (int x, int atWrite) const noexcept { return atWrite >= x ? atWrite - x : atWrite - x + size; }

    // Whether a linear read at position (inside the ring) takes a frame from nearest to farthest
    // samples behind atWrite: a chunk that reads ahead of its own writes asks this of each read.
    bool readsFrameWithin (double position, int atWrite, int nearest, int farthest) const noexcept
    {
        const auto at = neighboursOf (position);
        const auto within = [=] (int distance) { return distance <= farthest && distance >= nearest; };
        return within (distanceBehind (at.i, atWrite)) || within (distanceBehind (at.j, atWrite));
    }

protected:
    // The two frames a linear read at a position inside the ring takes, and the share of the second.
    struct Neighbours
    {
        int i, j;
        float fraction;
    };
    Neighbours neighboursOf (double position) const noexcept
    {
        const int i = static_cast<int> (position);
        return {i, following (i), static_cast<float> (position - static_cast<double> (i))};
    }

    // The linear read between the neighbours; a frame that holds no audio reads 0.
    void interpolate (const Neighbours& at, bool validI, bool validJ, float& l, float& r) const noexcept
    {
        const float* a = &frames[2 * static_cast<size_t> (at.i)];
        const float* b = &frames[2 * static_cast<size_t> (at.j)];
        const float ai[2] = {validI ? a[0] : 0.0f, validI ? a[1] : 0.0f};
        const float bj[2] = {validJ ? b[0] : 0.0f, validJ ? b[1] : 0.0f};
        l = ai[0] + (bj[0] - ai[0]) * at.fraction;
        r = ai[1] + (bj[1] - ai[1]) * at.fraction;
    }

    std::vector<float> frames; // interleaved left, right
    int size = 0, writePosition = 0, filled = 0;
};

// The record the reverse readers play from. A position holds audio only while its distance behind
// the write position is less than what was written since the last reset.
class ReverseRecord : public StereoRing
{
public:
    // Linear read at a floating position; positions at a distance of validBelow or more behind the
    // write position read 0.
    OMBRELO_SAMPLE_STEP void read (double position, int validBelow, float& l, float& r) const noexcept
    {
        readAt (position, writePosition, validBelow, l, r);
    }

    // The same read as if the write position were atWrite: for reads taken ahead of the writes
    // of the same samples.
    OMBRELO_SAMPLE_STEP void readAt (double position, int atWrite, int validBelow, float& l, float& r) const noexcept
    {
        const auto at = neighboursOf (wrapPosition (position, static_cast<double> (size)));

        // once the record is full every position holds audio
        if (validBelow > size - 1)
            interpolate (at, true, true, l, r);
        else
            interpolate (at, distanceBehind (at.i, atWrite) < validBelow, distanceBehind (at.j, atWrite) < validBelow,
                         l, r);
    }

    // Whether a read at position (inside the record), n samples into a chunk whose writes wait
    // until its reads are done, takes a frame the chunk writes: the one at atWrite, which this
    // sample writes before it reads, or one of the n before it.
    bool writtenInChunk (double position, int atWrite, int n) const noexcept
    {
        return readsFrameWithin (position, atWrite, 0, n);
    }

    // Silences the frames at start, start - 1, ... start - last (wrapping).
    void eraseBackwards (int start, int last) noexcept
    {
        for (int k = 0; k <= last; ++k)
        {
            const auto idx = 2 * static_cast<size_t> (wrapIndex (start - k, size));
            frames[idx] = 0.0f;
            frames[idx + 1] = 0.0f;
        }
    }
};
} // namespace ombrelo::dsp
