#pragma once

// The per-sample steps of AgeColoration, kept where the engine's sample loop can merge them with
// its own steps. Included by AgeColoration.h.

#include "DspMath.h"
#include "Lanes.h"
#include "TanhLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ombrelo::dsp
{
namespace detail
{
    inline constexpr float bias = 0.035f;
    // tanh (0.035) rounded to float, written out so that it is a constant of the build: computed
    // while the program starts, its value depended on the order in which the compiler initialised
    // the two (the WebAssembly build read it as 0). A test holds it to std::tanh.
    inline constexpr float biasTanh = 0x1.1e9a5cp-5f;
    inline constexpr float unitSlope = 1.0f - biasTanh * biasTanh;
} // namespace detail

inline double AgeColoration::foldedWobblePhase (double phase) noexcept
{
    // sin(phase) = sin(pi - phase), folded into [-pi/2, pi/2]
    double x = pi - phase;
    // Phase 0.5 gives x = 2.642, which folds back to 0.5. Phase 5 gives x = -1.858, which folds to
    // -1.283, and the sine of either is -0.959.
    if (x > 0.5 * pi)
        x = pi - x;
    else if (x < -0.5 * pi)
        x = -pi - x;
    return x;
}

inline double AgeColoration::wobbleSine (double phase) noexcept
{
    return sineOfQuarterTurn (foldedWobblePhase (phase));
}

OMBRELO_SAMPLE_STEP void AgeColoration::updateWander (float G) noexcept
{
    wanderStep (curvesFor (G));
}

OMBRELO_SAMPLE_STEP void AgeColoration::wanderStep (const AgeCurves& c) noexcept
{
    const int before = wanderTimer--;

    if (before <= 1)
    {
        wanderTarget = 2.0f * random.peek (1) - 1.0f;
        // each target holds for 0.35 to 1.45 s
        wanderTimer = static_cast<int> ((0.35 + 1.1 * static_cast<double> (random.peek (2))) * rate);
        random.advance (2);
    }

    wander = wander + (wanderTarget - wander) * c.wanderGlide;

    wobblePhase += c.wobbleStep;
    if (wobblePhase > twoPi)
        wobblePhase -= twoPi;
}

OMBRELO_SAMPLE_STEP double AgeColoration::offsetFor (float G, float wanderNow, double foldedPhase) noexcept
{
    // at age 0 the heads sit still, whatever the wander and the wobble do
    if (G == 0.0f)
        return 0.0;

    const double g = static_cast<double> (G);
    return (14.0 * static_cast<double> (wanderNow) + 6.0 * sineOfQuarterTurn (foldedPhase)) * (g * g * g);
}

OMBRELO_SAMPLE_STEP double AgeColoration::readOffset (float G) const noexcept
{
    return offsetFor (G, wander, foldedWobblePhase (wobblePhase));
}

template <AgeColoration::TanhReach reach>
OMBRELO_SAMPLE_STEP void AgeColoration::shape4 (const float* x, float inverseSlope, float* out) noexcept
{
    const Float4 in = Float4::load (x);
    Float4 t;
    if constexpr (reach == TanhReach::polynomial)
        t = withSignOf (detail::tanhPolynomial (detail::tanhMagnitude (in)), in);
    else if constexpr (reach == TanhReach::belowExponential)
    {
        const Float4 ax = detail::tanhMagnitude (in);
        t = withSignOf (detail::tanhBelowExponential (ax, detail::tanhPolynomialServes (ax)), in);
    }
    else
        t = detail::tanhLanes (in);
    ((t - Float4::splat (detail::biasTanh)) * Float4::splat (inverseSlope)).store (out);
}

template <typename ShapingOf, typename Blend>
OMBRELO_SAMPLE_STEP void AgeColoration::shapeAndSoften (const float* points, int count, ShapingOf shaping, Blend blend,
                                                        float* out) noexcept
{
    // One choice of the tanh's forms for the whole span: chosen sample by sample, on a loud loop
    // near a switch point, the branch goes the wrong way about as often as not. Each lane gets
    // the same value whichever forms its span takes.
    alignas (16) float driven[4 * chunkLength];
    const Float4 everyLane = lessThan (Float4::splat (0.0f), Float4::splat (1.0f));
    Float4 polynomialServes = everyLane, belowExponential = everyLane;
    for (int n = 0; n < count; ++n)
    {
        const Float4 x =
            Float4::splat (shaping (n).drive) * Float4::load (points + 4 * n) + Float4::splat (detail::bias);
        x.store (driven + 4 * n);
        const Float4 ax = detail::tanhMagnitude (x);
        polynomialServes = bitAnd (polynomialServes, detail::tanhPolynomialServes (ax));
        belowExponential = bitAnd (belowExponential, detail::tanhBelowExponentialServes (ax));
    }

    alignas (16) float shaped[4 * chunkLength];
    const auto shapeAll = [&] (auto reach)
    {
        for (int n = 0; n < count; ++n)
            shape4<decltype (reach)::value> (driven + 4 * n, shaping (n).inverseSlope, shaped + 4 * n);
    };
    if (allSet (polynomialServes))
        shapeAll (std::integral_constant<TanhReach, TanhReach::polynomial>());
    else if (allSet (belowExponential))
        shapeAll (std::integral_constant<TanhReach, TanhReach::belowExponential>());
    else
        shapeAll (std::integral_constant<TanhReach, TanhReach::any>());

    // the quotients, two samples to a division
    alignas (16) float divisors[2 * chunkLength + 2];
    for (int n = 0; n < count; ++n)
    {
        const float softening = shaping (n).softening;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v =
                blend (n, points[4 * n + 2 * ch + 1], 0.5f * (shaped[4 * n + 2 * ch] + shaped[4 * n + 2 * ch + 1]));
            out[2 * n + ch] = v;
            divisors[2 * n + ch] = 1.0f + softening * std::abs (v);
        }
    }
    out[2 * count] = out[2 * count + 1] = 0.0f;
    divisors[2 * count] = divisors[2 * count + 1] = 1.0f;
    for (int k = 0; k < 2 * count; k += 4)
        divideFour (out + k, divisors + k);
}

template <typename Curves>
OMBRELO_SAMPLE_STEP void AgeColoration::colourSpan (Curves c, float* l, float* r, int count) noexcept
{
    alignas (16) float points[4 * chunkLength];
    float y[2][chunkLength], s[2][chunkLength], gain[chunkLength];

    for (int n = 0; n < count; ++n)
    {
        const float in[2] = {l[n], r[n]};
        for (int ch = 0; ch < 2; ++ch)
        {
            tone[ch] = tone[ch] + c[n].toneCoefficient * (in[ch] - tone[ch]);
            y[ch][n] = tone[ch];
            // evaluated at the midpoint and at the present sample, then averaged
            points[4 * n + 2 * ch] = (toneMemory[ch] + tone[ch]) / 2.0f;
            points[4 * n + 2 * ch + 1] = tone[ch];
            toneMemory[ch] = tone[ch];
        }
    }

    // the shaper, then the soft clip
    alignas (16) float clipped[2 * chunkLength + 2];
    shapeAndSoften (
        points, count,
        [c] (int n) {
            return Shaping{c[n].drive, c[n].inverseSlope, c[n].softClip};
        },
        [] (int, float, float shaped) { return shaped; }, clipped);
    for (int n = 0; n < count; ++n)
    {
        s[0][n] = clipped[2 * n];
        s[1][n] = clipped[2 * n + 1];
    }

    // the power envelopes, then the loudness ratios four at a time, then the gain glide
    alignas (16) float ratio[chunkLength + 3], ratioDivisor[chunkLength + 3];
    bool tracked[chunkLength];
    for (int n = 0; n < count; ++n)
    {
        const float pIn = 0.5f * (y[0][n] * y[0][n] + y[1][n] * y[1][n]);
        const float pOut = 0.5f * (s[0][n] * s[0][n] + s[1][n] * s[1][n]);
        powerIn = powerIn + (pIn - powerIn) * powerCoefficient;
        powerOut = powerOut + (pOut - powerOut) * powerCoefficient;
        tracked[n] = powerIn > 1e-9f && powerOut > 1e-9f;
        ratio[n] = tracked[n] ? powerIn : 1.0f;
        ratioDivisor[n] = tracked[n] ? powerOut : 1.0f;
    }
    for (int n = count; n < count + 3; ++n)
        ratio[n] = ratioDivisor[n] = 1.0f;
    for (int n = 0; n < count; n += 4)
    {
        divideFour (ratio + n, ratioDivisor + n);
        sqrtFour (ratio + n);
    }
    for (int n = 0; n < count; ++n)
    {
        // silence holds the last gain instead of chasing a 0/0 ratio
        const float target = tracked[n] ? clampValue (ratio[n], 0.5f, 4.0f) : loudnessGain;
        loudnessGain = loudnessGain + (target - loudnessGain) * loudnessCoefficient;
        gain[n] = loudnessGain;
    }

    // below this age the output is the input; the states above still track the signal
    for (int n = 0; n < count; ++n)
        if (c[n].G > 0.00001f)
        {
            l[n] = y[0][n] + c[n].blend * (s[0][n] * gain[n] - y[0][n]);
            r[n] = y[1][n] + c[n].blend * (s[1][n] * gain[n] - y[1][n]);
        }
}

template <typename Curves>
OMBRELO_SAMPLE_STEP void AgeColoration::feedbackSaturateSpan (Curves c, float* l, float* r, int count) noexcept
{
    alignas (16) float points[4 * chunkLength];

    for (int n = 0; n < count; ++n)
    {
        const float in[2] = {l[n], r[n]};
        for (int ch = 0; ch < 2; ++ch)
        {
            // evaluated at the midpoint and at the present sample, then averaged
            points[4 * n + 2 * ch] = (feedbackMemory[ch] + in[ch]) / 2.0f;
            points[4 * n + 2 * ch + 1] = in[ch];
            feedbackMemory[ch] = in[ch];
        }
    }

    // the shaper mixed in with the input, then the compression
    alignas (16) float mixed[2 * chunkLength + 2];
    shapeAndSoften (
        points, count,
        [c] (int n) {
            return Shaping{c[n].feedbackDrive, c[n].feedbackInverseSlope, c[n].feedbackCompress};
        },
        [c] (int n, float in, float shaped) { return in + c[n].feedbackMix * (shaped - in); }, mixed);
    for (int n = 0; n < count; ++n)
    {
        l[n] = mixed[2 * n];
        r[n] = mixed[2 * n + 1];
    }
}

OMBRELO_SAMPLE_STEP void AgeColoration::colour (float G, float& l, float& r) noexcept
{
    colourSpan (HeldValue<AgeCurves> (curvesFor (G)), &l, &r, 1);
}

OMBRELO_SAMPLE_STEP void AgeColoration::feedbackSaturate (float G, float& l, float& r) noexcept
{
    feedbackSaturateSpan (HeldValue<AgeCurves> (curvesFor (G)), &l, &r, 1);
}

template <typename Curves>
inline void AgeColoration::colourWith (Curves c, float* l, float* r, int count) noexcept
{
    colourSpan (c, l, r, count);
}

template <typename Curves>
inline void AgeColoration::readOffsetsWith (Curves c, double* offsets, int count) noexcept
{
    // the glides first; then the wobble's series, which no sample passes to the next
    float wanders[chunkLength];
    double folded[chunkLength];
    for (int n = 0; n < count; ++n)
    {
        wanderStep (c[n]);
        wanders[n] = wander;
        folded[n] = foldedWobblePhase (wobblePhase);
    }

    for (int n = 0; n < count; ++n)
        offsets[n] = offsetFor (c[n].G, wanders[n], folded[n]);
}

template <typename Curves>
inline void AgeColoration::feedbackSaturateWith (Curves c, float* l, float* r, int count) noexcept
{
    feedbackSaturateSpan (c, l, r, count);
}
} // namespace ombrelo::dsp
