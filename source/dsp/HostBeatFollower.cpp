#include "HostBeatFollower.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    // A host that rounds to ticks and a clock started from one of its values are at most one tick
    // apart; this allows eight ticks at the common 1920 per beat, two at 480 per beat.
    constexpr double roundingBeats = 1.0 / 240.0;
    // Hosts that report the position of a split or late buffer are off by a few samples.
    constexpr double jitterSeconds = 0.002;
    // Closer than this the host's own value is kept: it is exact, and a host that reports exact
    // positions plays as it always did.
    constexpr double exactSamples = 0.01;

    bool usableTempo (const std::optional<double>& bpm) noexcept
    {
        return bpm.has_value() && std::isfinite (*bpm) && *bpm > 0.0;
    }
} // namespace

void HostBeatFollower::prepare (const StageSetup& setup) noexcept
{
    const double hostSampleRate = setup.sampleRate;
    hostRate = std::isfinite (hostSampleRate) && hostSampleRate > 0.0 ? hostSampleRate : 44100.0;
    reset();
}

void HostBeatFollower::reset() noexcept
{
    running = false;
    expectedBeat = 0.0;
    clockTempo = 0.0;
}

double HostBeatFollower::getToleranceSamples (double bpm) const noexcept
{
    return std::max (roundingBeats * samplesPerBeat (bpm), jitterSeconds * hostRate);
}

HostPosition HostBeatFollower::process (const HostPosition& reported, int numSamples) noexcept
{
    const double n = static_cast<double> (std::max (numSamples, 0));
    HostPosition result = reported;

    if (!reported.available)
    {
        // no position this cycle: the transport goes on as it was
        if (running)
            expectedBeat += n / samplesPerBeat (clockTempo);
        return result;
    }

    const bool followable =
        reported.playing && usableTempo (reported.bpm) && reported.ppq.has_value() && std::isfinite (*reported.ppq);
    if (!followable)
    {
        running = false;
        return result;
    }

    const double bpm = *reported.bpm;
    if (running && bpm == clockTempo)
    {
        const double apart = std::abs (*reported.ppq - expectedBeat) * samplesPerBeat (bpm);
        if (apart > exactSamples && apart <= getToleranceSamples (bpm))
            result.ppq = expectedBeat;
    }

    running = true;
    clockTempo = bpm;
    expectedBeat = *result.ppq + n / samplesPerBeat (bpm);
    return result;
}
} // namespace ombrelo::dsp
