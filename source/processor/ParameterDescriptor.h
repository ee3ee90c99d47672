#pragma once

#include <cstddef>

namespace ombrelo
{
enum class ParameterKind
{
    continuous, // a float with a range, a step and a skew
    toggle,     // off (0) or on (1)
    choice      // the index of one of its names
};

// Every parameter is addressed by its position in parameterTable (the host's index too).
enum class Param : int;

struct ChoiceNames
{
    const char* const* names = nullptr;
    int count = 0;
};

// What a host sees of one parameter, and whether the audio path reads it.
struct ParameterDescriptor
{
    Param index;
    const char* id;   // as hosts, states and preset files know it; never change one
    const char* name; // as hosts list it
    ParameterKind kind;
    float minimum, maximum; // plain range: a toggle 0 to 1, a choice 0 to its last index
    float step, skew;       // continuous only
    float defaultValue;     // plain: in the unit, 0 or 1, or the choice index
    const char* label;      // unit shown beside the value text; continuous only
    ChoiceNames choices;
    bool legacy; // kept only to turn old states into new ones: the audio path never reads it
};

constexpr ParameterDescriptor continuous (Param index, const char* id, const char* name, float minimum, float maximum,
                                          float step, float skew, float defaultValue, const char* label) noexcept
{
    return {index, id, name, ParameterKind::continuous, minimum, maximum, step, skew, defaultValue, label, {}, false};
}

constexpr ParameterDescriptor toggle (Param index, const char* id, const char* name) noexcept
{
    return {index, id, name, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", {}, false};
}

template <std::size_t numNames>
constexpr ParameterDescriptor choice (Param index, const char* id, const char* name,
                                      const char* const (&names)[numNames], int defaultIndex) noexcept
{
    return {index,
            id,
            name,
            ParameterKind::choice,
            0.0f,
            static_cast<float> (numNames - 1),
            1.0f,
            1.0f,
            static_cast<float> (defaultIndex),
            "",
            {names, static_cast<int> (numNames)},
            false};
}

constexpr ParameterDescriptor legacy (ParameterDescriptor d) noexcept
{
    d.legacy = true;
    return d;
}
} // namespace ombrelo
