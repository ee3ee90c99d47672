#pragma once

namespace ombrelo::ids
{
// Parameter IDs as hosts, states and preset files know them; never change one.
inline constexpr const char* time = "time";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* fade = "fade";
inline constexpr const char* age = "age";
inline constexpr const char* spread = "spread";
inline constexpr const char* mix = "mix";
inline constexpr const char* freeze = "freeze";
inline constexpr const char* sync = "sync";
inline constexpr const char* division = "division";
inline constexpr const char* dotted = "dotted";
inline constexpr const char* octaveMode = "octaveMode";
inline constexpr const char* octaveBlend = "octaveBlend";
inline constexpr const char* octaveLow = "octaveLow";
inline constexpr const char* octaveNormal = "octaveNormal";
inline constexpr const char* octaveHigh = "octaveHigh";
inline constexpr const char* ageMotion = "ageMotion";
inline constexpr const char* output = "output";

inline constexpr const char* all[] = { time, feedback, fade, age, spread, mix, freeze, sync, division,
                                       dotted, octaveMode, octaveBlend, octaveLow, octaveNormal,
                                       octaveHigh, ageMotion, output };
} // namespace ombrelo::ids
