#include "AgeColoration.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
using detail::unitSlope;

void AgeColoration::tanh4 (const float* in, float* out) noexcept
{
    detail::tanhLanes (Float4::load (in)).store (out);
}

void AgeColoration::computeCurves (SampleValues<float> G, double rate, AgeCurves* out, int count) noexcept
{
    // one step at a time over all the ages, so that the library calls of neighbouring samples
    // overlap instead of waiting on each other
    float cube[chunkLength], g7[chunkLength], halfPower[chunkLength], cutoff[chunkLength], tone[chunkLength];
    for (int n = 0; n < count; ++n)
    {
        // the whole and half powers of G as products in double, each rounded once to float: within
        // an ulp of the library's pow, which rounds a rare few of them the other way
        const double g = static_cast<double> (G[n]), g2 = g * g, g3 = g2 * g;
        cube[n] = static_cast<float> (g3);
        g7[n] = static_cast<float> (g3 * g3 * g);
        halfPower[n] = static_cast<float> (g2 * std::sqrt (g));
    }
    for (int n = 0; n < count; ++n)
        cutoff[n] = 20000.0f * std::pow (0.09f, halfPower[n]);
    for (int n = 0; n < count; ++n)
        tone[n] = std::exp (-static_cast<float> (twoPi) * cutoff[n] / static_cast<float> (rate));

    for (int n = 0; n < count; ++n)
    {
        auto& curves = out[n];
        curves.G = G[n];
        curves.wanderGlide = 0.000035f + 0.000065f * cube[n];
        curves.wobbleStep = (0.1 + 0.16 * static_cast<double> (cube[n])) * twoPi / rate;
        curves.toneCoefficient = 1.0f - tone[n];

        curves.drive = 1.0f + 14.0f * g7[n];
        curves.inverseSlope = 1.0f / std::max (curves.drive * unitSlope, 0.001f);
        curves.softClip = 0.2f * g7[n];
        curves.blend = 0.9f * g7[n];

        curves.feedbackDrive = 1.02f + 2.5f * g7[n];
        curves.feedbackInverseSlope = 1.0f / std::max (curves.feedbackDrive * unitSlope, 0.001f);
        curves.feedbackMix = 0.02f + 0.38f * g7[n];
        curves.feedbackCompress = 0.08f + 0.24f * g7[n];
    }
}

void AgeColoration::colour (float G, float* l, float* r, int count) noexcept
{
    colourWith (HeldValue<AgeCurves> (curvesFor (G)), l, r, count);
}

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
    curves = out[count - 1];
}

void AgeColoration::prepare (const StageSetup& setup)
{
    rate = setup.sampleRate;
    powerCoefficient = onePoleCoefficient (0.18, rate);
    loudnessCoefficient = onePoleCoefficient (0.35, rate);
    curves = AgeCurves{};
    reset();
}

void AgeColoration::reset()
{
    // re-seeded every time, so a transport start replays the same wander
    random.state = seed;
    wander = wanderTarget = 0.0f;
    wanderTimer = 1;
    wobblePhase = 0.0;
    forgetContent();
}

void AgeColoration::forgetContent()
{
    for (int ch = 0; ch < 2; ++ch)
        tone[ch] = toneMemory[ch] = feedbackMemory[ch] = 0.0f;

    powerIn = powerOut = 0.0f;
    loudnessGain = 1.0f;
}

} // namespace ombrelo::dsp
