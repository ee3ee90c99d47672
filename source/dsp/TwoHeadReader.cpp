#include "TwoHeadReader.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
TwoHeadReader::Segment TwoHeadReader::segmentFor (double length, float fadeMs, double rate) noexcept
{
    Segment s;
    s.length = length;
    s.phaseStep = 1.0 / length;
    s.wholeLength = static_cast<int> (std::ceil (length));
    // never less than two samples, never more than half the segment
    const double fade = std::max (2.0, std::min (length / 2.0, static_cast<double> (fadeMs) * 0.001 * rate)) / length;
    s.fadeFraction = clampValue (fade, 0.0001, 0.5);
    return s;
}

void TwoHeadReader::reset() noexcept
{
    for (auto& h : heads)
        h = Head{};
    phase = 0.0;
}

void TwoHeadReader::startPendingHeads (const ReverseRecord& record, const Segment& s) noexcept
{
    for (auto& head : heads)
        if (!head.ready)
        {
            head.start = wrapIndex (record.getWritePosition() - 1, record.getLength());
            head.length = s.wholeLength;
            head.ready = true;
        }
}

float TwoHeadReader::fadeGain (double headPhase, double fadeFraction) noexcept
{
    if (headPhase < fadeFraction)
        return static_cast<float> (std::sin ((pi / 2.0) * headPhase / fadeFraction));
    if (headPhase > 1.0 - fadeFraction)
        return static_cast<float> (std::sin ((pi / 2.0) * (1.0 - headPhase) / fadeFraction));
    return 1.0f;
}

void TwoHeadReader::read (const ReverseRecord& record, const Segment& s, double offset, int validBelow, float& l,
                          float& r) const noexcept
{
    const double phaseB = frac (phase + 0.5);
    const float gainA = fadeGain (phase, s.fadeFraction);
    const float gainB = fadeGain (phaseB, s.fadeFraction);

    float aL, aR, bL, bR;
    record.read (static_cast<double> (heads[0].start) - phase * s.length + offset, validBelow, aL, aR);
    record.read (static_cast<double> (heads[1].start) - phaseB * s.length + offset, validBelow, bL, bR);

    const float norm = std::sqrt (std::max (gainA * gainA + gainB * gainB, 0.0001f));
    l = (gainA * aL + gainB * bL) / norm;
    r = (gainA * aR + gainB * bR) / norm;
}

TwoHeadReader::Wraps TwoHeadReader::advance (const Segment& s) noexcept
{
    const double before = phase;
    phase = frac (phase + s.phaseStep);

    Wraps w;
    w.a = before > phase;
    w.b = frac (before + 0.5) > frac (phase + 0.5);
    return w;
}

void TwoHeadReader::restart (Head& head, ReverseRecord& record, const Segment& s, bool erase) noexcept
{
    const int length = record.getLength();
    if (erase)
        record.eraseBackwards (head.start, std::min (head.length + 2, length - 1));

    head.start = wrapIndex (record.getWritePosition() - 1, length);
    head.length = s.wholeLength;
}

void TwoHeadReader::restartWrapped (ReverseRecord& record, const Segment& s, Wraps wraps, bool erase) noexcept
{
    if (wraps.a)
        restart (heads[0], record, s, erase);
    if (wraps.b)
        restart (heads[1], record, s, erase);
}
} // namespace ombrelo::dsp
