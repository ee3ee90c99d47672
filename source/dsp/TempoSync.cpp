#include "TempoSync.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr double defaultTempo = 120.0;
    constexpr double minTempo = 20.0, maxTempo = 400.0;
    // A rolling host beat further than this from the running clock is a jump, not rounding.
    constexpr double movedSamples = 0.5;

} // namespace

double noteLengthFor (float division, float dotted) noexcept
{
    // truncation towards zero, then the range of the table; a non-number picks the first entry
    constexpr int last = numDivisions - 1;
    const float d = division >= 0.0f ? std::min (division, static_cast<float> (last)) : 0.0f;
    const int index = clampValue (static_cast<int> (d), 0, last);
    return noteLengths[index] * dottedFactors[dotted >= 0.5f ? 1 : 0];
}

float getSyncedTimeMs (const std::optional<double>& reportedBpm, float division, float dotted) noexcept
{
    double tempo = defaultTempo;
    if (reportedBpm.has_value() && !std::isnan (*reportedBpm))
        tempo = clampValue (*reportedBpm, minTempo, maxTempo);

    return static_cast<float> (clampValue (60000.0 / tempo * noteLengthFor (division, dotted),
                                           static_cast<double> (minDelayMs), static_cast<double> (maxDelayMs)));
}

void TempoSync::prepare (const StageSetup& setup) noexcept
{
    rate = setup.sampleRate;
    hostRate = rate;
    beatClock = 0.0;
    transportPlaying = false;
    blockTempo = defaultTempo;
    blockBeat = 0.0;
    blockMoved = false;
    lastReportedBpm.reset();
}

void TempoSync::setHostRate (double hostSampleRate) noexcept
{
    // a hostile host rate would stop or blow up the clock; fall back to the internal rate
    hostRate = std::isfinite (hostSampleRate) && hostSampleRate > 0.0 ? hostSampleRate : rate;
}

bool TempoSync::readTransport (const HostPosition& position) noexcept
{
    blockMoved = false;
    if (!position.available)
    {
        // nothing new from the host this cycle: the transport is where it was, the clock runs on
        blockTempo = tempoFor (lastReportedBpm);
        blockBeat = beatClock;
        return false;
    }

    lastReportedBpm = position.bpm;
    blockTempo = tempoFor (position.bpm);

    bool started = false;

    if (position.playing)
    {
        started = !transportPlaying;
        transportPlaying = true;
        blockBeat = position.ppq.has_value() && std::isfinite (*position.ppq) ? *position.ppq : beatClock;
        // the clock ran at the tempo of the block before; a tempo change moves the beat continuously
        blockMoved = !started && std::abs (blockBeat - beatClock) * 60.0 * hostRate / blockTempo > movedSamples;
    }
    else
    {
        transportPlaying = false;
        blockBeat = beatClock;
    }

    return started;
}

double TempoSync::tempoFor (const std::optional<double>& bpm) noexcept
{
    if (bpm.has_value() && std::isfinite (*bpm) && *bpm > 0.0)
        return clampValue (*bpm, minTempo, maxTempo);
    return defaultTempo;
}

BlockBeat TempoSync::advanceBlock (int n) noexcept
{
    const BlockBeat block{blockBeat, blockTempo / (60.0 * rate), blockMoved};
    // without host positions the clock runs on at the block's tempo
    beatClock = blockBeat + blockTempo * static_cast<double> (n) / (60.0 * hostRate);
    return block;
}
} // namespace ombrelo::dsp
