#pragma once

#include "DspMath.h"
#include "Lanes.h"

#include <algorithm>
#include <vector>

namespace ombrelo::dsp
{
// A circular stereo history for cubic reads. Frames hold left beside right, each stored one frame
// on from its position: frame 0 repeats the last position and the three frames past the end
// repeat the first three, so the four neighbours of any read lie side by side.
class StereoFrames
{
public:
    void setLength (int positions)
    {
        length = std::max (1, positions);
        frames.assign (static_cast<size_t> (2 * (length + 4)), 0.0f);
    }

    void clear() noexcept { std::fill (frames.begin(), frames.end(), 0.0f); }

    int getLength() const noexcept { return length; }
    const float* data() const noexcept { return frames.data(); }

    // The frame stored for a position, left then right.
    const float* at (int position) const noexcept { return frames.data() + 2 * (position + 1); }

    void write (int position, float l, float r) noexcept
    {
        store (position + 1, l, r);
        if (position == length - 1)
            store (0, l, r);
        if (position < 3)
            store (length + 1 + position, l, r);
    }

    // count frames from position on, wrapping at most once.
    void write (int position, const float* left, const float* right, int count) noexcept
    {
        float* f = frames.data();
        for (int i = 0; i < count; ++i)
        {
            const int p = position + i < length ? position + i : position + i - length;
            f[2 * (p + 1)] = left[i];
            f[2 * (p + 1) + 1] = right[i];
        }

        const int last = position + count - 1;
        if (count > 0 && last >= length - 1) // the last position was written
            copyFrame (length, 0);
        for (int p = 0; p < 3 && p < length; ++p)
            if (count > 0 && ((p >= position && p <= last) || p + length <= last))
                copyFrame (p + 1, length + 1 + p);
    }

private:
    void store (int frame, float l, float r) noexcept
    {
        frames[static_cast<size_t> (2 * frame)] = l;
        frames[static_cast<size_t> (2 * frame + 1)] = r;
    }

    void copyFrame (int from, int to) noexcept
    {
        frames[static_cast<size_t> (2 * to)] = frames[static_cast<size_t> (2 * from)];
        frames[static_cast<size_t> (2 * to + 1)] = frames[static_cast<size_t> (2 * from + 1)];
    }

    std::vector<float> frames;
    int length = 1;
};

// Where a cubic read of StereoFrames takes its neighbours: the index in the frame data of the
// first of the four (2 i for the read position's integer part i) and the fraction.
struct FrameTap
{
    int first;
    float fraction;
};

// The tap of a read at a position already wrapped into [0, length): the steps of
// readCubicWrapped, done once for both channels.
inline FrameTap frameTapAt (double wrappedPosition) noexcept
{
    const int i = static_cast<int> (wrappedPosition);
    return {2 * i, static_cast<float> (wrappedPosition - i)};
}

// Four cubic reads in one pass, with the steps of cubicInterpolate in the same order.
OMBRELO_SAMPLE_STEP Float4 cubicInterpolateLanes (Float4 ym1, Float4 y0, Float4 y1, Float4 y2, Float4 f) noexcept
{
    const auto k = [] (float c) { return Float4::splat (c); };
    const Float4 a = y1 - ym1;
    const Float4 b = k (2.0f) * ym1 - k (5.0f) * y0 + k (4.0f) * y1 - y2;
    const Float4 c = k (3.0f) * (y0 - y1) + y2 - ym1;
    return y0 + k (0.5f) * f * (a + f * (b + f * c));
}

// Cubic reads of both channels at two taps, given by their first neighbours and the fractions
// (first, second, first, second): left at the first tap, left at the second, right at the first,
// right at the second.
OMBRELO_SAMPLE_STEP Float4 cubicFramePairLanes (const float* frames, int first1, int first2, Float4 fractions) noexcept
{
    // each load holds two neighbours of both channels: left, right, left, right
    const Float4 near1 = Float4::load (frames + first1), far1 = Float4::load (frames + first1 + 4);
    const Float4 near2 = Float4::load (frames + first2), far2 = Float4::load (frames + first2 + 4);
    return cubicInterpolateLanes (interleaveLow (near1, near2), interleaveHigh (near1, near2),
                                  interleaveLow (far1, far2), interleaveHigh (far1, far2), fractions);
}

// Cubic reads of both channels at two taps: out holds left at the first tap, left at the second,
// right at the first, right at the second.
OMBRELO_SAMPLE_STEP void readCubicFramePair (const float* frames, FrameTap t1, FrameTap t2, float* out) noexcept
{
    const Float4 f = Float4::set (t1.fraction, t2.fraction, t1.fraction, t2.fraction);
    cubicFramePairLanes (frames, t1.first, t2.first, f).store (out);
}
} // namespace ombrelo::dsp
