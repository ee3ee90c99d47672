#pragma once

#include <cstdint>
#include <vector>

namespace ombrelo::bench
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// One block of uniform noise in [-0.5, 0.5), the same for every run with the same seed.
inline std::vector<float> noiseBlock (std::uint32_t seed)
{
    std::vector<float> x (block);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float> (seed >> 8) / 16777215.0f - 0.5f;
    }
    return x;
}
} // namespace ombrelo::bench
