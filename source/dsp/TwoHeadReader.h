#pragma once

#include "DspPlatform.h"
#include "Lanes.h"
#include "ReverseRecord.h"
#include "StageSetup.h"

#include <algorithm>
#include <cmath>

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

    void prepare (const StageSetup&) noexcept { reset(); }
    void reset() noexcept;
    // Forgets the heads: each restarts from the newest audio at its next sample.
    void restartHeads() noexcept { heads[0].ready = heads[1].ready = false; }
    void resetPhase() noexcept
    {
        phase = 0.0;
        phaseB = 0.5;
    }

    // A head not yet started begins at the newest frame (kept current in sync mode too).
    void startPendingHeads (const ReverseRecord& record, const Segment& s) noexcept;

    // The constant-power mix of both heads at this sample.
    void process (const ReverseRecord& record, const Segment& s, double offset, int validBelow, float& l,
                  float& r) const noexcept;

    // Where both heads read at this sample and with which gains: what process needs besides the
    // record's frames.
    // (no default values: the engine keeps a chunk of them uninitialised until locate fills them)
    struct Read
    {
        double positionA, positionB; // not yet wrapped into the record
        float gainA, gainB, norm;
    };
    Read locate (const Segment& s, double offset) const noexcept;
    // The constant-power mix of the frames read at a Read's two positions.
    static void mix (const Read& read, float aL, float aR, float bL, float bR, float& l, float& r) noexcept;
    // mix before its division by the norm.
    static void blend (const Read& read, float aL, float aR, float bL, float bR, float& l, float& r) noexcept;

    bool headsReady() const noexcept { return heads[0].ready && heads[1].ready; }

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
    // The same without erasing, for a record of recordLength frames about to be written at
    // writePosition.
    void restartWrapped (int writePosition, int recordLength, const Segment& s, Wraps wraps) noexcept
    {
        for (int k = 0; k < 2; ++k)
            if (k == 0 ? wraps.a : wraps.b)
                startAtNewest (heads[k], writePosition, recordLength, s);
    }

private:
    struct Head
    {
        int start = 0;
        int length = 0;
        bool ready = false;
    };

    static constexpr float rootOfTwo = 0x1.6a09e6p+0f; // the square root of 2, rounded to float

    static float fadeGain (double headPhase, double fadeFraction) noexcept;
    // The head's segment begins at the newest frame of a record about to be written at writePosition.
    static void startAtNewest (Head& head, int writePosition, int recordLength, const Segment& s) noexcept
    {
        head.start = wrapIndex (writePosition - 1, recordLength);
        head.length = s.wholeLength;
    }
    static void restart (Head& head, ReverseRecord& record, const Segment& s, bool erase) noexcept;

    Head heads[2];
    double phase = 0.0;  // head A
    double phaseB = 0.5; // head B, half a segment later
};
inline TwoHeadReader::Segment TwoHeadReader::segmentFor (double length, float fadeMs, double rate) noexcept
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

inline float TwoHeadReader::fadeGain (double headPhase, double fadeFraction) noexcept
{
    // the arguments lie in [0, pi/2], where the series is as exact as the library's sine
    if (headPhase < fadeFraction)
        return static_cast<float> (sineOfQuarterTurn ((pi / 2.0) * headPhase / fadeFraction));
    if (headPhase > 1.0 - fadeFraction)
        return static_cast<float> (sineOfQuarterTurn ((pi / 2.0) * (1.0 - headPhase) / fadeFraction));
    return 1.0f;
}
inline TwoHeadReader::Read TwoHeadReader::locate (const Segment& s, double offset) const noexcept
{
    Read read;
    read.gainA = fadeGain (phase, s.fadeFraction);
    read.gainB = fadeGain (phaseB, s.fadeFraction);
    read.positionA = static_cast<double> (heads[0].start) - phase * s.length + offset;
    read.positionB = static_cast<double> (heads[1].start) - phaseB * s.length + offset;
    // away from the fades both gains are 1, and so the norm is the root of 2
    read.norm = read.gainA == 1.0f && read.gainB == 1.0f
                    ? rootOfTwo
                    : std::sqrt (std::max (read.gainA * read.gainA + read.gainB * read.gainB, 0.0001f));
    return read;
}
inline void TwoHeadReader::blend (const Read& read, float aL, float aR, float bL, float bR, float& l, float& r) noexcept
{
    l = read.gainA * aL + read.gainB * bL;
    r = read.gainA * aR + read.gainB * bR;
}
inline void TwoHeadReader::mix (const Read& read, float aL, float aR, float bL, float bR, float& l, float& r) noexcept
{
    blend (read, aL, aR, bL, bR, l, r);
    dividePair (l, r, read.norm, read.norm);
}
OMBRELO_SAMPLE_STEP void TwoHeadReader::process (const ReverseRecord& record, const Segment& s, double offset,
                                                 int validBelow, float& l, float& r) const noexcept
{
    const Read read = locate (s, offset);
    float aL, aR, bL, bR;
    record.read (read.positionA, validBelow, aL, aR);
    record.read (read.positionB, validBelow, bL, bR);
    mix (read, aL, aR, bL, bR, l, r);
}
inline TwoHeadReader::Wraps TwoHeadReader::advance (const Segment& s) noexcept
{
    const double before = phase, beforeB = phaseB;
    phase = fracOfStep (phase + s.phaseStep);
    phaseB = fracOfStep (phase + 0.5);

    Wraps w;
    w.a = before > phase;
    w.b = beforeB > phaseB;
    return w;
}
inline void TwoHeadReader::startPendingHeads (const ReverseRecord& record, const Segment& s) noexcept
{
    for (auto& head : heads)
        if (!head.ready)
        {
            startAtNewest (head, record.getWritePosition(), record.getLength(), s);
            head.ready = true;
        }
}
} // namespace ombrelo::dsp
