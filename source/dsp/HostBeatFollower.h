#pragma once

#include "TempoSync.h"

namespace ombrelo::dsp
{
// Keeps the host's musical position continuous from block to block. Many hosts report the beat
// rounded to their tick resolution, or a few samples early or late; re-anchoring the synced grid to
// such a value at every block moves the reversed read heads at every block edge, a buzz at the
// block rate. The follower runs its own beat clock from one block to the next and takes the host's
// beat only where the transport really moved: a start, a locate or loop jump, a change of tempo, or
// a difference that no rounding or jitter explains. A host whose positions agree with the running
// clock keeps its own values, so exact hosts are followed exactly.
class HostBeatFollower
{
public:
    // Runs at the host's rate.
    void prepare (const StageSetup& setup) noexcept;
    void reset() noexcept;

    // The position to use for a block of numSamples: the host's, with its beat replaced by the
    // running clock where the host only rounded or jittered.
    HostPosition process (const HostPosition& reported, int numSamples) noexcept;

private:
    // Host and running clock further apart than this (in samples, at the given tempo) means the
    // transport moved.
    double getToleranceSamples (double bpm) const noexcept;
    double samplesPerBeat (double bpm) const noexcept { return 60.0 * hostRate / bpm; }

    double hostRate = 44100.0;
    bool running = false; // the clock holds the beat expected at the start of this block
    double expectedBeat = 0.0;
    double clockTempo = 0.0; // the tempo the clock advanced at
};
} // namespace ombrelo::dsp
