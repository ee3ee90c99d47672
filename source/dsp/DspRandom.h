#pragma once

#include <cstdint>

namespace ombrelo::dsp
{
// 32-bit linear congruential generator shared by the stages that need noise.
// An event that needs several values reads them one, two (three) steps ahead
// of the present state and then advances the state by that many steps.
struct DspRandom
{
    std::uint32_t state = 0;

    static constexpr std::uint32_t step (std::uint32_t s) noexcept { return s * 1664525u + 1013904223u; }

    static float toUnit (std::uint32_t s) noexcept { return static_cast<float> (s >> 8) / 16777215.0f; }

    // Value n steps after the present state (n >= 1), without advancing.
    float peek (int n) const noexcept
    {
        auto s = state;
        for (int i = 0; i < n; ++i)
            s = step (s);
        return toUnit (s);
    }

    void advance (int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            state = step (state);
    }
};
} // namespace ombrelo::dsp
