#pragma once

#include "DspMath.h"
#include "DspPlatform.h"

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

#if OMBRELO_SSE2
// Four cubic reads in one pass, with the steps of cubicInterpolate in the same order.
inline __m128 cubicInterpolateLanes (__m128 ym1, __m128 y0, __m128 y1, __m128 y2, __m128 f) noexcept
{
    const auto k = [] (float c) { return _mm_set1_ps (c); };
    const __m128 a = _mm_sub_ps (y1, ym1);
    const __m128 b = _mm_sub_ps (
        _mm_add_ps (_mm_sub_ps (_mm_mul_ps (k (2.0f), ym1), _mm_mul_ps (k (5.0f), y0)), _mm_mul_ps (k (4.0f), y1)), y2);
    const __m128 c = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (k (3.0f), _mm_sub_ps (y0, y1)), y2), ym1);
    const __m128 inner = _mm_add_ps (a, _mm_mul_ps (f, _mm_add_ps (b, _mm_mul_ps (f, c))));
    return _mm_add_ps (y0, _mm_mul_ps (_mm_mul_ps (k (0.5f), f), inner));
}
#endif

#if OMBRELO_SSE2
// Cubic reads of both channels at two taps, given by their first neighbours and the fractions
// (first, second, first, second): left at the first tap, left at the second, right at the first,
// right at the second.
OMBRELO_SAMPLE_STEP __m128 cubicFramePairLanes (const float* frames, int first1, int first2, __m128 fractions) noexcept
{
    // each load holds two neighbours of both channels: left, right, left, right
    const __m128 near1 = _mm_loadu_ps (frames + first1), far1 = _mm_loadu_ps (frames + first1 + 4);
    const __m128 near2 = _mm_loadu_ps (frames + first2), far2 = _mm_loadu_ps (frames + first2 + 4);
    const __m128 ym1 = _mm_unpacklo_ps (near1, near2);
    const __m128 y0 = _mm_unpackhi_ps (near1, near2);
    const __m128 y1 = _mm_unpacklo_ps (far1, far2);
    const __m128 y2 = _mm_unpackhi_ps (far1, far2);
    return cubicInterpolateLanes (ym1, y0, y1, y2, fractions);
}
#endif

// Cubic reads of both channels at two taps: out holds left at the first tap, left at the second,
// right at the first, right at the second.
OMBRELO_SAMPLE_STEP void readCubicFramePair (const float* frames, FrameTap t1, FrameTap t2, float* out) noexcept
{
#if OMBRELO_SSE2
    const __m128 f = _mm_setr_ps (t1.fraction, t2.fraction, t1.fraction, t2.fraction);
    _mm_storeu_ps (out, cubicFramePairLanes (frames, t1.first, t2.first, f));
#else
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* d1 = frames + t1.first + ch;
        const float* d2 = frames + t2.first + ch;
        out[2 * ch] = cubicInterpolate (d1[0], d1[2], d1[4], d1[6], t1.fraction);
        out[2 * ch + 1] = cubicInterpolate (d2[0], d2[2], d2[4], d2[6], t2.fraction);
    }
#endif
}
} // namespace ombrelo::dsp
