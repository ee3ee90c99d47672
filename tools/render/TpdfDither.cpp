/*
 * Turns float samples into dithered integers. Each quantise call takes two numbers from
 * nextUniform and so advances the shared state, which makes the result depend on the order of
 * calls.
 */
#include "TpdfDither.h"

#include <cmath>

namespace ombrelo::render
{
// For 16 bits: scale 32768, range -32768 to 32767, shift 16.
TpdfDither::TpdfDither (int bits, std::uint64_t seed)
    : scale (std::ldexp (1.0, bits - 1)), lowest (-scale), highest (scale - 1.0), shift (32 - bits), state (seed)
{
}

double TpdfDither::nextUniform() noexcept
{
    // splitmix64: fast, and every seed gives a full-quality sequence
    state += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<double> (z >> 11) * 0x1.0p-53;
}

std::int32_t TpdfDither::quantise (float sample) noexcept
{
    const double dither = nextUniform() - nextUniform();
    // NaN and infinity become silence, since converting them to an integer is undefined.
    const double x = std::isfinite (sample) ? static_cast<double> (sample) * scale : 0.0;
    const double q = std::floor (x + dither + 0.5);
    // At 16 bits, 1.0 scales to 32768, one step too high.
    const double clamped = q < lowest ? lowest : (q > highest ? highest : q);
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (static_cast<std::int32_t> (clamped)) << shift);
}
} // namespace ombrelo::render
