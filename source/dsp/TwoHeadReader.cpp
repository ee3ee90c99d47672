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
    resetPhase();
}

void TwoHeadReader::restart (Head& head, ReverseRecord& record, const Segment& s, bool erase) noexcept
{
    const int length = record.getLength();
    if (erase)
        record.eraseBackwards (head.start, std::min (head.length + 2, length - 1));

    startAtNewest (head, record.getWritePosition(), length, s);
}

void TwoHeadReader::restartWrapped (ReverseRecord& record, const Segment& s, Wraps wraps, bool erase) noexcept
{
    if (wraps.a)
        restart (heads[0], record, s, erase);
    if (wraps.b)
        restart (heads[1], record, s, erase);
}
} // namespace ombrelo::dsp
