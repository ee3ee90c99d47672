#pragma once

#include "DspRandom.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ombrelo::test
{
// Test noise from the product's own generator, so every test draws from one reproducible source.
class Noise
{
public:
    explicit Noise (std::uint32_t seed) { random.state = seed; }

    // Uniform in [0, 1].
    float unit()
    {
        random.advance (1);
        return dsp::DspRandom::toUnit (random.state);
    }

    // Uniform in [-1, 1].
    float bipolar() { return 2.0f * unit() - 1.0f; }

    // Uniform in [-1, 1], from the same draw in double precision.
    double bipolarDouble()
    {
        random.advance (1);
        return static_cast<double> (random.state >> 8) / 8388607.5 - 1.0;
    }

    // An integer in [0, n), from the generator's high bits.
    int below (int n)
    {
        random.advance (1);
        return static_cast<int> ((static_cast<std::uint64_t> (random.state >> 8) * static_cast<std::uint64_t> (n)) >>
                                 24);
    }

    bool chance (float probability) { return unit() < probability; }

private:
    dsp::DspRandom random;
};

// n samples of noise in [-1, 1].
inline std::vector<float> noise (int n, std::uint32_t seed)
{
    Noise source (seed);
    std::vector<float> x (static_cast<std::size_t> (n));
    for (auto& v : x)
        v = source.bipolar();
    return x;
}
} // namespace ombrelo::test
