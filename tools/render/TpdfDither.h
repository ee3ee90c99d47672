#pragma once

#include <cstdint>

namespace ombrelo::render
{
// Quantises float samples to `bits`-bit integers with triangular (TPDF) dither of one step either side,
// so that the error is signal-independent noise instead of distortion. The noise comes from a fixed seed:
// the same render always gives the same file.
class TpdfDither
{
public:
    explicit TpdfDither (int bits, std::uint64_t seed = 0x6f6d6272656c6f31ull);

    // One sample, returned left-justified in 32 bits as the file writers take integers.
    std::int32_t quantise (float sample) noexcept;

private:
    double scale;
    double lowest, highest;
    int shift;
    std::uint64_t state;

    double nextUniform() noexcept;
};
} // namespace ombrelo::render
