#include "SyncedReader.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void SyncedReader::prepare (const StageSetup& setup) noexcept
{
    rate = setup.sampleRate;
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

} // namespace ombrelo::dsp
