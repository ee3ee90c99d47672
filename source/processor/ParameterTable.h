#pragma once

#include "ParameterDescriptor.h"

// The one place where the parameters are written down: the layout the host sees, the values the
// audio path reads each block, the ranges it holds them to, the presets and the fuzz corpus
// (fuzz/parameter_table.py reads this file, so it stays plain data in this shape) all follow it.
namespace ombrelo
{
enum class Param : int
{
    time,
    feedback,
    fade,
    age,
    spread,
    mix,
    freeze,
    sync,
    division,
    dotted,
    octaveMode,
    octaveBlend,
    octaveLow,
    octaveNormal,
    octaveHigh,
    ageMotion,
    output
};

inline constexpr const char* divisionNames[] = {"1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar"};
inline constexpr const char* octaveModeNames[] = {"Off", "Oct Up", "Oct Down"};

// In the order hosts list them. continuous: id, name, minimum, maximum, step, skew, default, unit.
inline constexpr ParameterDescriptor parameterTable[] = {
    continuous (Param::time, "time", "Time", 50.0f, 4000.0f, 0.1f, 0.35f, 500.0f, "ms"),
    continuous (Param::feedback, "feedback", "Feedback", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f, "%"),
    continuous (Param::fade, "fade", "Fade", 2.0f, 250.0f, 0.1f, 0.45f, 40.0f, "ms"),
    continuous (Param::age, "age", "Age", 0.0f, 100.0f, 0.01f, 1.0f, 25.0f, "%"),
    continuous (Param::spread, "spread", "Spread", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f, "%"),
    continuous (Param::mix, "mix", "Mix", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f, "%"),
    toggle (Param::freeze, "freeze", "Freeze"),
    toggle (Param::sync, "sync", "Sync"),
    choice (Param::division, "division", "Division", divisionNames, 2),
    toggle (Param::dotted, "dotted", "Dotted"),
    legacy (choice (Param::octaveMode, "octaveMode", "Octave", octaveModeNames, 0)),
    legacy (continuous (Param::octaveBlend, "octaveBlend", "Octave Blend", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, "%")),
    continuous (Param::octaveLow, "octaveLow", "Octave Low", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%"),
    continuous (Param::octaveNormal, "octaveNormal", "Octave Normal", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f, "%"),
    continuous (Param::octaveHigh, "octaveHigh", "Octave High", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%"),
    continuous (Param::ageMotion, "ageMotion", "Old", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "%"),
    continuous (Param::output, "output", "Output", -60.0f, 6.0f, 0.01f, 1.0f, 0.0f, "dB"),
};
} // namespace ombrelo
