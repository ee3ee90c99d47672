#pragma once

#include "ReverseRecord.h"

namespace ombrelo::dsp
{
// Free mode: two heads half a segment apart each play their segment of the record backwards,
// with sine fades at both ends, and are mixed at constant power.
class TwoHeadReader
{
public:
    // What depends on the segment length D (samples) and the fade time alone.
    struct Segment
    {
        double length = 1.0;       // D
        double phaseStep = 1.0;    // 1/D
        int wholeLength = 1;       // ceil(D)
        double fadeFraction = 0.5; // fade time as a share of the segment
    };

    static Segment segmentFor (double length, float fadeMs, double rate) noexcept;

    void reset() noexcept;
    // Forgets the heads: each restarts from the newest audio at its next sample.
    void restartHeads() noexcept { heads[0].ready = heads[1].ready = false; }
    void resetPhase() noexcept { phase = 0.0; }

    // A head not yet started begins at the newest frame (kept current in sync mode too).
    void startPendingHeads (const ReverseRecord& record, const Segment& s) noexcept;

    // The constant-power mix of both heads at this sample.
    void read (const ReverseRecord& record, const Segment& s, double offset, int validBelow, float& l,
               float& r) const noexcept;

    struct Wraps
    {
        bool a = false, b = false;
        bool any() const noexcept { return a || b; }
    };

    // Moves the phase on by one sample and reports which heads finished their segment.
    Wraps advance (const Segment& s) noexcept;

    // A head that finished starts its next segment at the newest frame; with erase, the segment it
    // just played is wiped first, so nothing is heard twice.
    void restartWrapped (ReverseRecord& record, const Segment& s, Wraps wraps, bool erase) noexcept;

    double getPhase() const noexcept { return phase; }

private:
    struct Head
    {
        int start = 0;
        int length = 0;
        bool ready = false;
    };

    static float fadeGain (double headPhase, double fadeFraction) noexcept;
    static void restart (Head& head, ReverseRecord& record, const Segment& s, bool erase) noexcept;

    Head heads[2];
    double phase = 0.0; // head A; head B runs half a segment later
};
} // namespace ombrelo::dsp
