#pragma once

#include <algorithm>
#include <cmath>

namespace ombrelo::soak
{
// Largest output magnitude the signal path can produce for host input bounded by `a`, taking each
// stage at its worst case:
// - loop tap: clamped to +-1.5, or (feedback above 90 %) mixed with the wet, which the wet ceiling
//   keeps below 1.5 times the input envelope, itself never above `a`;
// - written sample: input plus tap at the largest loop gain below the limiter (0.985 * 0.9^4.2), the
//   frozen recirculation (tap * 0.985), or -1 dBFS when the write limiter acts;
// - heads: linear reads of the buffer; two heads normalised by their power sum give at most sqrt(2)
//   times the content, the beat-locked head at most the content plus the synced feedback (gain
//   below 1, the feedback buffer holding taps);
// - coloration: tone filter convex, saturator |h| < 1.04 with a loudness gain of at most 4, blended
//   by at most 0.9, so the larger of its input and 4.15; the wet ceiling and freeze only lower it;
// - spread: widening 1.65, pan sqrt(2), and the mono crossover adds at most the same again;
// - octave layer: cubic reads overshoot by at most 1.25, the filters' absolute impulse-response
//   sums stay below 2.1 (octave-up low-pass, 2.04 at 8 kHz) and 4.4 (eighth-order high-pass), and
//   the three levels carry at most unit power;
// - tape motion: a cubic read mixed with the dry wet, 1.25; fade swell: a gain of at most 1;
// - mix: equal power, at most sqrt(dry^2 + wet^2); output gain at most +6 dB.
// Loose by design: it proves that nothing can run away, not how loud the effect usually is.
inline double outputBound (double a)
{
    const auto square = [] (double x) { return x * x; };
    const double tap = 1.5 * std::max (1.0, a);
    const double written = std::max ({a + 0.985 * std::pow (0.9, 4.2) * tap, 0.985 * tap, 0.891250908});
    const double heads = std::sqrt (2.0) * written + tap;
    const double colored = std::max (heads, 4.0 * 1.04);
    const double spread = 2.0 * 1.65 * std::sqrt (2.0) * colored;
    const double octave = std::sqrt (square (1.25 * 2.1) + 1.0 + square (1.25 * 4.4)) * spread;
    const double tape = 1.25 * octave;
    return 1.0 + 1.001 * std::pow (10.0, 0.3) * std::sqrt (a * a + tape * tape); // rounding margin
}
} // namespace ombrelo::soak
