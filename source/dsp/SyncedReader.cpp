#include "SyncedReader.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void SyncedReader::prepare (const StageSetup& setup) noexcept
{
    rate = setup.sampleRate;
    noteChangeLength = std::max (1, roundHalfAway (0.03 * rate));
    grid.crossfadeLength = noteChangeLength;
    holdLength = std::max (1, roundHalfAway (0.004 * rate));
    present = previous = SegmentShape{};
    reset();
}

void SyncedReader::reset() noexcept
{
    grid.ready = false;
    grid.crossfadeRemaining = 0;
    grid.previousOwnClock = false;
    recordFresh = true;
    edgeFadeLength = 0;
}

namespace
{
    // Two grids closer than this (in samples) read the same frames: a loop on bar lines, or a host
    // whose beat only differs in its last bits, keeps its read as it is.
    constexpr double sameGridSamples = 0.01;

    // Distance in samples between the grid phases of two beats, segment beats apart each period.
    double phaseDistanceSamples (double beatA, double beatB, double segment, double beatsPerSample) noexcept
    {
        double d = frac (beatA / segment) - frac (beatB / segment);
        d -= std::floor (d + 0.5);
        return std::abs (d) * segment / beatsPerSample;
    }
} // namespace

void SyncedReader::startBlock (bool syncOn, double beat, double beatsPerSample, double noteBeats, bool transportMoved,
                               float fadeMs) noexcept
{
    // where the running grid would be now, had nothing changed
    const double expectedBeat = grid.beat, expectedBeatsPerSample = grid.beatsPerSample;
    grid.beat = beat;
    grid.beatsPerSample = beatsPerSample;

    const bool fresh = recordFresh;
    recordFresh = false;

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
        grid.previousOwnClock = false;

        // a record that starts on a segment boundary meets the reads where their fades end
        if (fresh && beatsPerSample > 0.0)
            edgeFadeLength =
                phaseDistanceSamples (beat, 0.0, segment, beatsPerSample) > sameGridSamples ? holdLength : 0;
        return;
    }

    const bool tempoChanged = beatsPerSample != expectedBeatsPerSample && expectedBeatsPerSample > 0.0;
    const bool jumped =
        transportMoved && expectedBeatsPerSample > 0.0 &&
        phaseDistanceSamples (beat, expectedBeat, grid.segment, expectedBeatsPerSample) > sameGridSamples;

    if (tempoChanged || jumped)
    {
        // the old read runs on from where it was, as a head restart does
        grid.previousOwnClock = true;
        grid.previousBeat = expectedBeat;
        grid.previousBeatsPerSample = expectedBeatsPerSample;
        grid.previousSegment = grid.segment;
        grid.segment = segment;
        const double fade = std::max (2.0, static_cast<double> (fadeMs)) * 0.001 * rate;
        grid.crossfadeLength = std::max (1, roundHalfAway (fade));
        grid.crossfadeRemaining = grid.crossfadeLength;
    }
    else if (std::abs (segment - grid.segment) > 1e-8)
    {
        // a change during a running crossfade restarts it from the present segment
        grid.previousOwnClock = false;
        grid.previousSegment = grid.segment;
        grid.segment = segment;
        grid.crossfadeLength = noteChangeLength;
        grid.crossfadeRemaining = grid.crossfadeLength;
    }
}

} // namespace ombrelo::dsp
