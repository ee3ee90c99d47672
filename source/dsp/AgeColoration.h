#pragma once

#include "DspRandom.h"
#include "SampleValues.h"
#include "StageSetup.h"

#include <cstddef>
#include <cstdint>

namespace ombrelo::dsp
{
// Wander, tone, saturation and loudness compensation that "age" puts inside the engine's loop.
class AgeColoration
{
public:
    static constexpr std::uint32_t seed = 0x7431a9bdu;

    // Everything that depends on the age G alone.
    struct AgeCurves
    {
        float G = -1.0f;
        float wanderGlide = 0.0f;
        double wobbleStep = 0.0; // radians per sample
        float toneCoefficient = 0.0f;
        float drive = 1.0f, inverseSlope = 1.0f; // the slope undone by a product with its reciprocal
        float softClip = 0.0f, blend = 0.0f;
        float feedbackDrive = 1.0f, feedbackInverseSlope = 1.0f;
        float feedbackMix = 0.0f, feedbackCompress = 0.0f;
    };

    // curves that lie side by side, which the curves of a chunk are written four at a time
    static_assert (offsetof (AgeCurves, drive) == offsetof (AgeCurves, toneCoefficient) + sizeof (float) &&
                   offsetof (AgeCurves, inverseSlope) == offsetof (AgeCurves, drive) + sizeof (float) &&
                   offsetof (AgeCurves, softClip) == offsetof (AgeCurves, inverseSlope) + sizeof (float) &&
                   offsetof (AgeCurves, feedbackDrive) == offsetof (AgeCurves, blend) + sizeof (float) &&
                   offsetof (AgeCurves, feedbackInverseSlope) == offsetof (AgeCurves, feedbackDrive) + sizeof (float) &&
                   offsetof (AgeCurves, feedbackMix) == offsetof (AgeCurves, feedbackInverseSlope) + sizeof (float));

    // The curves at G, kept: a held age computes them once.
    const AgeCurves& curvesFor (float G) noexcept
    {
        updateCurves (G);
        return curves;
    }
    // The curves of each of count samples (at most chunkLength).
    void curvesFor (SampleValues<float> G, AgeCurves* out, int count) noexcept;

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
    // The same with the curves of each sample given: SampleValues for an age that glides,
    // HeldValue for one that holds.
    template <typename Curves>
    void colourWith (Curves c, float* l, float* r, int count) noexcept;
    template <typename Curves>
    void readOffsetsWith (Curves c, double* offsets, int count) noexcept;
    template <typename Curves>
    void feedbackSaturateWith (Curves c, float* l, float* r, int count) noexcept;

    float getLoudnessGain() const noexcept { return loudnessGain; }

    // tanh of four values at once, within a few float ulps of the exact value; the four shaper
    // calls of one stereo sample go through it together.
    static void tanh4 (const float* in, float* out) noexcept;
    // sin of a phase in [0, 2 pi + 0.1], within 1e-15 of the exact value.
    static double wobbleSine (double phase) noexcept;
    // The phase wobbleSine folds into [-pi/2, pi/2] before its series.
    static double foldedWobblePhase (double phase) noexcept;

private:
    void updateCurves (float G) noexcept
    {
        if (G != curves.G)
            recomputeCurves (G);
    }
    void recomputeCurves (float G) noexcept;
    static void computeCurves (SampleValues<float> G, double rate, AgeCurves* out, int count) noexcept;
    // The wander and the wobble moved on by one sample.
    void wanderStep (const AgeCurves& c) noexcept;
    // Biased tanh shaper, unit slope and zero output at 0, on the two channels' midpoint and
    // present values already driven and biased: in and out ordered midL, nowL, midR, nowR. The
    // slope is undone by a product with its reciprocal, within an ulp of the quotient and without
    // a division's wait. reach: the forms of the tanh that the lanes are known to need.
    enum class TanhReach
    {
        polynomial,
        belowExponential,
        any
    };
    template <TanhReach reach>
    static void shape4 (const float* x, float inverseSlope, float* out) noexcept;
    // shape4 on count samples of points, each sample's two shaped values averaged and blended
    // with its present value by blend (n, present, shaped), then divided by 1 + softening |v|,
    // with drive, inverseSlope and softening of the sample n given by shaping (n): out holds
    // left, right, ... with room for two more.
    struct Shaping
    {
        float drive, inverseSlope, softening;
    };
    template <typename ShapingOf, typename Blend>
    static void shapeAndSoften (const float* points, int count, ShapingOf shaping, Blend blend, float* out) noexcept;
    // The steps of colour and feedbackSaturate, over count samples: a single sample is a span of
    // one.
    template <typename Curves>
    void colourSpan (Curves c, float* l, float* r, int count) noexcept;
    template <typename Curves>
    void feedbackSaturateSpan (Curves c, float* l, float* r, int count) noexcept;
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
