/*
 * Sends each head that finished its segment back to the newest audio, wiping what it played first
 * if asked; after a reset, startPendingHeads has to place both heads again.
 */
#include "TwoHeadReader.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void TwoHeadReader::reset() noexcept
{
    for (auto& h : heads)
        h = Head{};
    resetPhase();
}

void TwoHeadReader::restart (Head& head, ReverseRecord& record, const Segment& s, bool erase) noexcept
{
    const int length = record.getLength();
    // Runs before startAtNewest, which overwrites the start and length used here; a head length of
    // 100 passes 102, capped at the record length less one.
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
