#include "SyncedReader.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void SyncedReader::prepare (double internalRate) noexcept
{
    rate = internalRate;
    grid.crossfadeLength = std::max (1, roundHalfAway (0.03 * rate));
    present = previous = SegmentShape{};
    reset();
}

void SyncedReader::reset() noexcept
{
    grid.ready = false;
    grid.crossfadeRemaining = 0;
}

void SyncedReader::startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats) noexcept
{
    grid.beat = beat;
    grid.beatsPerSample = beatsPerSample;

    if (!syncOn)
    {
        grid.ready = false;
        return;
    }

    const double segment = std::max (noteBeats * 0.5, 0.001);
    if (!grid.ready)
    {
        grid.segment = grid.previousSegment = segment;
        grid.ready = true;
        grid.crossfadeRemaining = 0;
    }
    else if (std::abs (segment - grid.segment) > 1e-8)
    {
        // a change during a running crossfade restarts it from the present segment
        grid.previousSegment = grid.segment;
        grid.segment = segment;
        grid.crossfadeRemaining = grid.crossfadeLength;
    }
}

void SyncedReader::readSegment (const ReverseRecord& record, double segment, SegmentShape& shape, double offset,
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
    const float gain = static_cast<float> (std::min (std::min ((1.0 - ph) / fw, ph / fw), 1.0));
    l = gain * l;
    r = gain * r;
}

void SyncedReader::read (const ReverseRecord& record, double offset, float fadeMs, float& l, float& r,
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

void SyncedFeedbackLine::prepare (int length)
{
    size = length;
    frames.assign (2 * static_cast<size_t> (size), 0.0f);
    reset();
}

void SyncedFeedbackLine::read (double segment, double beatsPerSample, float& l, float& r) const noexcept
{
    l = r = 0.0f;
    if (!(beatsPerSample > 0.0))
        return;

    const double L = clampValue (2.0 * segment / beatsPerSample, 1.0, static_cast<double> (size - 2));
    const double length = static_cast<double> (size);
    const double p = wrapPosition (std::fmod (static_cast<double> (writePosition) - L, length), length);
    const int i = static_cast<int> (p);
    const int j = wrapIndex (i + 1, size);
    const float f = static_cast<float> (p - static_cast<double> (i));

    // a position counts once written and until the fill count forgets it
    const int di = wrapIndex (writePosition - i, size);
    const int dj = wrapIndex (writePosition - j, size);
    const bool validI = di > 0 && di <= filled;
    const bool validJ = dj > 0 && dj <= filled;

    const float* a = &frames[2 * static_cast<size_t> (i)];
    const float* b = &frames[2 * static_cast<size_t> (j)];
    const float ai[2] = {validI ? a[0] : 0.0f, validI ? a[1] : 0.0f};
    const float bj[2] = {validJ ? b[0] : 0.0f, validJ ? b[1] : 0.0f};
    l = ai[0] + (bj[0] - ai[0]) * f;
    r = ai[1] + (bj[1] - ai[1]) * f;
}

void SyncedFeedbackLine::write (float l, float r) noexcept
{
    frames[2 * static_cast<size_t> (writePosition)] = l;
    frames[2 * static_cast<size_t> (writePosition) + 1] = r;
    filled = std::min (filled + 1, size - 1);
}
} // namespace ombrelo::dsp
