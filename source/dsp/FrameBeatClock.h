#pragma once

#include "StageSetup.h"

#include <cmath>
#include <cstdint>

namespace ombrelo::dsp
{
// The beat for hosts that send a sample position and a tempo but no running beat (some LV2 hosts
// send bar and beat-in-bar, which the framework's LV2 client does not pass on). At a steady tempo
// the beat is the sample position times the tempo; once the tempo changes while the frames run on,
// the beat runs on from the change at the new tempo, so repeats stay on the host's bar grid. A
// frame that does not follow on from the block before (a start or a locate) starts over from the
// steady rule.
class FrameBeatClock
{
public:
    void prepare (const StageSetup& setup) noexcept
    {
        rate = std::isfinite (setup.sampleRate) && setup.sampleRate > 0.0 ? setup.sampleRate : 44100.0;
        reset();
    }
    void reset() noexcept { anchored = false; }

    // The beat at frame for a host at bpm (positive and finite).
    double beatAt (std::int64_t frame, double bpm) noexcept
    {
        if (anchored && frame == expectedFrame)
        {
            if (bpm != tempo)
            {
                const double beat = beatOf (frame);
                steady = false;
                anchorFrame = frame;
                anchorBeat = beat;
                tempo = bpm;
            }
        }
        else
        {
            steady = true;
            tempo = bpm;
        }
        anchored = true;
        expectedFrame = frame;
        return beatOf (frame);
    }

    // The host's frames move on by a block of n samples, with or without a position.
    void advance (int n) noexcept { expectedFrame += n; }

private:
    double beatOf (std::int64_t frame) const noexcept
    {
        if (steady)
            return static_cast<double> (frame) * tempo / (60.0 * rate);
        return anchorBeat + static_cast<double> (frame - anchorFrame) * tempo / (60.0 * rate);
    }

    double rate = 44100.0;
    bool anchored = false, steady = true;
    std::int64_t expectedFrame = 0, anchorFrame = 0;
    double anchorBeat = 0.0, tempo = 120.0;
};
} // namespace ombrelo::dsp
