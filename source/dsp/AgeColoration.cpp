/*
 * Turns an age G into filter, drive, wander and feedback curves, four samples at a time, and runs
 * stereo chunks through the steps that use them. The curves last computed stay in the object, so a
 * held age costs a comparison instead of exponentials. The chunk methods taking a single age fetch
 * those curves and pass them on as a HeldValue; gliding ages get one set per sample. Tone, shaper
 * memories, envelopes and wander carry over between calls, so chunks have to come in signal order,
 * after prepare has set the rate and smoothing coefficients.
 */
#include "AgeColoration.h"
#include "ExpLogLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace ombrelo::dsp
{
using detail::unitSlope;

// ln 0.09f rounded to double: 0.09^h of the tone's cutoff is e^(h ln 0.09)
constexpr double lnOf009 = -0x1.34378f76851cdp+1;

void AgeColoration::tanh4 (const float* in, float* out) noexcept
{
    detail::tanhLanes (Float4::load (in)).store (out);
}

void AgeColoration::computeCurves (SampleValues<float> G, double rate, AgeCurves* out, int count) noexcept
{
    // four ages at a time, the double steps two at a time, and one step at a time over all of
    // them, so that the work of neighbouring samples overlaps; the lanes past count repeat the
    // last age
    constexpr int lanes = 4;
    // Rounds up to whole groups of four: count 5 gives 8, and ages 5 to 7 repeat G[4]. A full
    // chunk fits the arrays as long as chunkLength is a multiple of four.
    const int padded = (count + lanes - 1) / lanes * lanes;
    alignas (16) float ages[chunkLength], cube[chunkLength], g7[chunkLength], halfPower[chunkLength];
    alignas (16) float cutoff[chunkLength], wanderGlide[chunkLength], toneCoefficient[chunkLength];
    alignas (16) float drive[chunkLength], inverseSlope[chunkLength], softClip[chunkLength], blend[chunkLength];
    alignas (16) float feedbackDrive[chunkLength], feedbackInverseSlope[chunkLength];
    alignas (16) float feedbackMix[chunkLength], feedbackCompress[chunkLength];
    alignas (16) double wobbleStep[chunkLength];
    for (int n = 0; n < padded; ++n)
        ages[n] = G[std::min (n, count - 1)];

    const auto k = [] (float c) { return Float4::splat (c); };
    const auto kd = [] (double c) { return Double2::splat (c); };
    // A Double2 holds two values, so the upper two floats are moved down, processed separately and
    // joined again.
    const auto bothHalves = [] (Float4 x, auto f)
    { return lowHalvesOf (f (toDouble (x)), f (toDouble (highHalfTwice (x)))); };

    // the whole and half powers of G as products in double, each rounded once to float
    for (int n = 0; n < padded; n += lanes)
    {
        const Float4 g = Float4::load (ages + n);
        bothHalves (g, [] (Double2 d) { return toFloat (d * d * d); }).store (cube + n);
        bothHalves (g,
                    [] (Double2 d)
                    {
                        const Double2 d3 = d * d * d;
                        return toFloat (d3 * d3 * d);
                    })
            .store (g7 + n);
        // G^2.5, which needs G >= 0 for the root. At G = 0.5 the three powers are 0.125, 0.0078
        // and 0.177.
        bothHalves (g, [] (Double2 d) { return toFloat (d * d * sqrt (d)); }).store (halfPower + n);
    }
    // 0.09^halfPower as e^(halfPower ln 0.09)
    for (int n = 0; n < padded; n += lanes)
    {
        // The cutoff falls from 20000 Hz at age 0 to 20000 * 0.09 = 1800 Hz at age 1.
        const auto pow009 = [kd] (Double2 h) { return toFloat (detail::expLanes (h * kd (lnOf009))); };
        (k (20000.0f) * bothHalves (Float4::load (halfPower + n), pow009)).store (cutoff + n);
    }
    for (int n = 0; n < padded; n += lanes)
    {
        // One-pole coefficient 1 - e^(-2 pi cutoff / rate): at 48 kHz about 0.93 for age 0 and
        // 0.21 for age 1.
        const Float4 tone = detail::expLanes (k (-static_cast<float> (twoPi)) * Float4::load (cutoff + n) /
                                              k (static_cast<float> (rate)));
        (k (1.0f) - tone).store (toneCoefficient + n);
    }

    for (int n = 0; n < padded; n += lanes)
    {
        const Float4 c = Float4::load (cube + n), g = Float4::load (g7 + n);
        (k (0.000035f) + k (0.000065f) * c).store (wanderGlide + n);
        // The wobble runs from 0.1 Hz at age 0 to 0.26 Hz at age 1, turned into radians per
        // sample.
        const auto wobble = [kd, rate] (Float4 x)
        { return (kd (0.1) + kd (0.16) * toDouble (x)) * kd (twoPi) / kd (rate); };
        wobble (c).store (wobbleStep + n);
        wobble (highHalfTwice (c)).store (wobbleStep + n + 2);

        // The seventh power keeps the drive low until late: 1 at age 0, about 1.11 at 0.5, 15 at
        // 1. The reciprocal includes unitSlope, the slope of tanh at the bias point, so the shaper
        // keeps unit gain for small signals.
        const Float4 d = k (1.0f) + k (14.0f) * g;
        d.store (drive + n);
        (k (1.0f) / max (d * k (unitSlope), k (0.001f))).store (inverseSlope + n);
        (k (0.2f) * g).store (softClip + n);
        (k (0.9f) * g).store (blend + n);

        // These curves do not reach zero at age 0: drive 1.02, mix 0.02 and compression 0.08
        // remain, so the feedback path is still shaped slightly there.
        const Float4 fd = k (1.02f) + k (2.5f) * g;
        fd.store (feedbackDrive + n);
        (k (1.0f) / max (fd * k (unitSlope), k (0.001f))).store (feedbackInverseSlope + n);
        (k (0.02f) + k (0.38f) * g).store (feedbackMix + n);
        (k (0.08f) + k (0.24f) * g).store (feedbackCompress + n);
    }

    // four curves of a sample that lie side by side, written at once for four samples: the four
    // values of each curve, one per sample, turned into four rows of one sample each
    const auto storeQuartets =
        [out] (int n, std::size_t offset, const float* a, const float* b, const float* c, const float* d)
    {
        // ab01 is a0 b0 a1 b1 and cd01 is c0 d0 c1 d1; their low halves joined give a0 b0 c0 d0,
        // the row of the first sample.
        const Float4 ab01 = interleaveLow (Float4::load (a + n), Float4::load (b + n));
        const Float4 cd01 = interleaveLow (Float4::load (c + n), Float4::load (d + n));
        const Float4 ab23 = interleaveHigh (Float4::load (a + n), Float4::load (b + n));
        const Float4 cd23 = interleaveHigh (Float4::load (c + n), Float4::load (d + n));
        const Float4 rows[lanes] = {lowHalvesOf (ab01, cd01), highHalvesOf (ab01, cd01), lowHalvesOf (ab23, cd23),
                                    highHalvesOf (ab23, cd23)};
        for (int i = 0; i < lanes; ++i)
        {
            float row[lanes];
            rows[i].store (row);
            // Fills four neighbouring float fields from the byte offset on, so the field order
            // asserted in the header must hold.
            std::memcpy (reinterpret_cast<char*> (out + n + i) + offset, row, sizeof (row));
        }
    };
    // Samples past the last whole group are written field by field, since a group of four would
    // run past out[count - 1]: for count 6, samples 4 and 5.
    const int whole = count / lanes * lanes;
    for (int n = 0; n < whole; n += lanes)
    {
        storeQuartets (n, offsetof (AgeCurves, toneCoefficient), toneCoefficient, drive, inverseSlope, softClip);
        storeQuartets (n, offsetof (AgeCurves, blend), blend, feedbackDrive, feedbackInverseSlope, feedbackMix);
    }
    for (int n = whole; n < count; ++n)
    {
        auto& curves = out[n];
        curves.toneCoefficient = toneCoefficient[n];
        curves.drive = drive[n];
        curves.inverseSlope = inverseSlope[n];
        curves.softClip = softClip[n];
        curves.blend = blend[n];
        curves.feedbackDrive = feedbackDrive[n];
        curves.feedbackInverseSlope = feedbackInverseSlope[n];
        curves.feedbackMix = feedbackMix[n];
    }
    for (int n = 0; n < count; ++n)
    {
        auto& curves = out[n];
        curves.G = ages[n];
        curves.wanderGlide = wanderGlide[n];
        curves.wobbleStep = wobbleStep[n];
        curves.feedbackCompress = feedbackCompress[n];
    }
}

void AgeColoration::colour (float G, float* l, float* r, int count) noexcept
{
    colourWith (HeldValue<AgeCurves> (curvesFor (G)), l, r, count);
}

// Moves the wander and wobble on by count samples, so a second call for the same chunk would
// advance them twice.
void AgeColoration::readOffsets (float G, double* offsets, int count) noexcept
{
    readOffsetsWith (HeldValue<AgeCurves> (curvesFor (G)), offsets, count);
}

void AgeColoration::feedbackSaturate (float G, float* l, float* r, int count) noexcept
{
    feedbackSaturateWith (HeldValue<AgeCurves> (curvesFor (G)), l, r, count);
}

void AgeColoration::recomputeCurves (float G) noexcept
{
    computeCurves (SampleValues<float>::of (&G), rate, &curves, 1);
}

void AgeColoration::curvesFor (SampleValues<float> G, AgeCurves* out, int count) noexcept
{
    // a chunk whose age holds at the kept curves needs none computed
    bool moves = false;
    for (int n = 0; n < count; ++n)
        moves = moves || G[n] != curves.G;
    if (moves)
        computeCurves (G, rate, out, count);
    else
        std::fill (out, out + count, curves);
    // Keeps the last sample's curves, so a glide that has arrived lets the next chunk take the
    // plain copy. Needs count >= 1.
    curves = out[count - 1];
}

void AgeColoration::prepare (const StageSetup& setup)
{
    rate = setup.sampleRate;
    powerCoefficient = onePoleCoefficient (0.18, rate);
    loudnessCoefficient = onePoleCoefficient (0.35, rate);
    // The curves depend on the rate too, but reuse is decided by G alone; the default G of -1
    // makes the next age in range compute them afresh.
    curves = AgeCurves{};
    reset();
}

void AgeColoration::reset()
{
    // re-seeded every time, so a transport start replays the same wander
    random.state = seed;
    wander = wanderTarget = 0.0f;
    // A timer of 1 makes the first wander step draw a new target at once.
    wanderTimer = 1;
    wobblePhase = 0.0;
    forgetContent();
}

void AgeColoration::forgetContent()
{
    for (int ch = 0; ch < 2; ++ch)
        tone[ch] = toneMemory[ch] = feedbackMemory[ch] = 0.0f;

    // With both envelopes at zero, the gain holds at 1 until input and output power exceed 1e-9.
    powerIn = powerOut = 0.0f;
    loudnessGain = 1.0f;
}

} // namespace ombrelo::dsp
