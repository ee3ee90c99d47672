#pragma once

#include "DspMath.h"

#include <algorithm>
#include <vector>

namespace ombrelo::dsp
{
// The circular stereo record the reverse readers play from. A position holds audio only while its
// distance behind the write position is less than what was written since the last reset, so a
// reset forgets old content without clearing memory.
class ReverseRecord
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

    void advance() noexcept { writePosition = writePosition + 1 < size ? writePosition + 1 : 0; }

    // Linear read at a floating position; positions at a distance of validBelow or more behind the
    // write position read 0.
    void read (double position, int validBelow, float& l, float& r) const noexcept
    {
        readAt (position, writePosition, validBelow, l, r);
    }

    // The same read as if the write position were atWrite: for reads taken ahead of the writes
    // of the same samples.
    void readAt (double position, int atWrite, int validBelow, float& l, float& r) const noexcept
    {
        const double p = wrapPosition (position, static_cast<double> (size));
        const int i = static_cast<int> (p);
        const int j = i + 1 < size ? i + 1 : 0;
        const float f = static_cast<float> (p - static_cast<double> (i));

        const float* a = &frames[2 * static_cast<size_t> (i)];
        const float* b = &frames[2 * static_cast<size_t> (j)];

        // once the record is full every position holds audio
        if (validBelow > size - 1)
        {
            l = a[0] + (b[0] - a[0]) * f;
            r = a[1] + (b[1] - a[1]) * f;
            return;
        }

        const bool validI = distanceBehind (i, atWrite) < validBelow;
        const bool validJ = distanceBehind (j, atWrite) < validBelow;
        const float ai[2] = {validI ? a[0] : 0.0f, validI ? a[1] : 0.0f};
        const float bj[2] = {validJ ? b[0] : 0.0f, validJ ? b[1] : 0.0f};
        l = ai[0] + (bj[0] - ai[0]) * f;
        r = ai[1] + (bj[1] - ai[1]) * f;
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

    int getWritePosition() const noexcept { return writePosition; }
    int getFilled() const noexcept { return filled; }
    int getLength() const noexcept { return size; }
    float frameAt (int position, int channel) const noexcept
    {
        return frames[2 * static_cast<size_t> (position) + static_cast<size_t> (channel)];
    }

    // How many samples ago the frame at x was written, seen from write position atWrite.
    int distanceBehind (int x, int atWrite) const noexcept { return atWrite >= x ? atWrite - x : atWrite - x + size; }

private:
    std::vector<float> frames; // interleaved left, right
    int size = 0, writePosition = 0, filled = 0;
};
} // namespace ombrelo::dsp
