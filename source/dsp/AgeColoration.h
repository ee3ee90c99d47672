#pragma once

#include "DspRandom.h"
#include "StageSetup.h"

#include <cstdint>

namespace ombrelo::dsp
{
// Wander, tone, saturation and loudness compensation that "age" puts inside the engine's loop.
class AgeColoration
{
public:
    static constexpr std::uint32_t seed = 0x7431a9bdu;

    void prepare (const StageSetup& setup);
    void reset();
    // Forgets tone, saturator memories, power envelopes and loudness gain (wander left as is).
    void forgetContent();

    void updateWander (float G) noexcept;
    double readOffset (float G) const noexcept;
    void colour (float G, float& l, float& r) noexcept;
    void feedbackSaturate (float G, float& l, float& r) noexcept;

    // colour and feedbackSaturate over count pairs (at most chunkLength) in place, one step at a
    // time over all of them: the same values, with the work of neighbouring samples overlapping.
    void colour (float G, float* l, float* r, int count) noexcept;
    // updateWander then readOffset for each of count samples (at most chunkLength).
    void readOffsets (float G, double* offsets, int count) noexcept;
    void feedbackSaturate (float G, float* l, float* r, int count) noexcept;

    float getLoudnessGain() const noexcept { return loudnessGain; }

    // tanh of four values at once, within a few float ulps of the exact value; the four shaper
    // calls of one stereo sample go through it together.
    static void tanh4 (const float* in, float* out) noexcept;
    // sin of a phase in [0, 2 pi + 0.1], within 1e-15 of the exact value.
    static double wobbleSine (double phase) noexcept;
    // The phase wobbleSine folds into [-pi/2, pi/2] before its series.
    static double foldedWobblePhase (double phase) noexcept;

private:
    // Everything that depends on G alone; recomputed only when G moves.
    struct AgeCurves
    {
        float G = -1.0f;
        float cube = 0.0f;
        float wanderGlide = 0.0f;
        double wobbleStep = 0.0; // radians per sample
        float toneCoefficient = 0.0f;
        float drive = 1.0f, slope = 1.0f, inverseSlope = 1.0f;
        float softClip = 0.0f, blend = 0.0f;
        float feedbackDrive = 1.0f, feedbackSlope = 1.0f, feedbackInverseSlope = 1.0f;
        float feedbackMix = 0.0f, feedbackCompress = 0.0f;
    };

    void updateCurves (float G) noexcept
    {
        if (G != curves.G)
            recomputeCurves (G);
    }
    void recomputeCurves (float G) noexcept;
    // Biased tanh shaper, unit slope and zero output at 0, on the two channels' midpoint and
    // present values already driven and biased: in and out ordered midL, nowL, midR, nowR. The
    // slope is undone by a product with its reciprocal, within an ulp of the quotient and without
    // a division's wait. polynomialOnly: every lane is known to be on the tanh's polynomial.
    template <bool polynomialOnly>
    static void shape4 (const float* x, float inverseSlope, float* out) noexcept;
    // shape4 on count samples of points, each sample's two shaped values averaged and blended
    // with its present value by blend (present, shaped), then divided by 1 + softening |v|: out
    // holds left, right, ... with room for two more.
    template <typename Blend>
    static void shapeAndSoften (const float* points, int count, float drive, float inverseSlope, Blend blend,
                                float softening, float* out) noexcept;
    // The steps of colour and feedbackSaturate, over count samples: a single sample is a span of
    // one.
    void colourSpan (float G, float* l, float* r, int count) noexcept;
    void feedbackSaturateSpan (float G, float* l, float* r, int count) noexcept;
    // The read offset of a wander and a folded wobble phase at age G.
    static double offsetFor (float G, float wanderNow, double foldedPhase) noexcept;

    double rate = 44100.0;
    DspRandom random;

    float wander = 0.0f, wanderTarget = 0.0f;
    int wanderTimer = 1;
    double wobblePhase = 0.0;

    float tone[2]{}, toneMemory[2]{}, feedbackMemory[2]{};
    float powerIn = 0.0f, powerOut = 0.0f;
    float loudnessGain = 1.0f;

    float powerCoefficient = 0.0f, loudnessCoefficient = 0.0f;
    AgeCurves curves;
};
} // namespace ombrelo::dsp

#include "AgeColorationSteps.h"
