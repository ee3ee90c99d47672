#pragma once

#include "TempoSync.h"

#include <optional>

namespace ombrelo::test
{
// What a host's transport tells the DSP at a block: playing with a tempo and maybe a beat, or
// stopped.
inline dsp::HostPosition playingAt (std::optional<double> bpm, std::optional<double> ppq = std::nullopt)
{
    dsp::HostPosition p;
    p.available = true;
    p.playing = true;
    p.bpm = bpm;
    p.ppq = ppq;
    return p;
}

inline dsp::HostPosition stopped()
{
    dsp::HostPosition p;
    p.available = true;
    return p;
}
} // namespace ombrelo::test
