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
OMBRELO_SAMPLE_STEP void AgeColoration::computeCurves (float G, double rate, AgeCurves& curves) noexcept
{
    curves.G = G;
    // the whole and half powers of G as products in double: rounded once to float, they are the
    // powers themselves (only results within a few ulps of the smallest normal float, far below
    // anything the curves can tell apart, may differ from the library's pow by an ulp)
    const double g = static_cast<double> (G), g2 = g * g, g3 = g2 * g;
    const float cube = static_cast<float> (g3);
    curves.wanderGlide = 0.000035f + 0.000065f * cube;
    curves.wobbleStep = (0.1 + 0.16 * static_cast<double> (cube)) * twoPi / rate;

    const float cutoff = 20000.0f * std::pow (0.09f, static_cast<float> (g2 * std::sqrt (g)));
    curves.toneCoefficient = 1.0f - std::exp (-static_cast<float> (twoPi) * cutoff / static_cast<float> (rate));

    const float g7 = static_cast<float> (g3 * g3 * g);
    curves.drive = 1.0f + 14.0f * g7;
    curves.inverseSlope = 1.0f / std::max (curves.drive * unitSlope, 0.001f);
    curves.softClip = 0.2f * g7;
    curves.blend = 0.9f * g7;

    curves.feedbackDrive = 1.02f + 2.5f * g7;
    curves.feedbackInverseSlope = 1.0f / std::max (curves.feedbackDrive * unitSlope, 0.001f);
    curves.feedbackMix = 0.02f + 0.38f * g7;
    curves.feedbackCompress = 0.08f + 0.24f * g7;
}

void AgeColoration::colour (float G, float* l, float* r, int count) noexcept
{
    colourSpan (SampleValues<AgeCurves>::held (curvesFor (G)), l, r, count);
}

void AgeColoration::colour (SampleValues<AgeCurves> c, float* l, float* r, int count) noexcept
{
    colourSpan (c, l, r, count);
}

void AgeColoration::readOffsets (float G, double* offsets, int count) noexcept
{
    readOffsets (SampleValues<AgeCurves>::held (curvesFor (G)), offsets, count);
}

void AgeColoration::readOffsets (SampleValues<AgeCurves> c, double* offsets, int count) noexcept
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

void AgeColoration::feedbackSaturate (float G, float* l, float* r, int count) noexcept
{
    feedbackSaturateSpan (SampleValues<AgeCurves>::held (curvesFor (G)), l, r, count);
}

void AgeColoration::feedbackSaturate (SampleValues<AgeCurves> c, float* l, float* r, int count) noexcept
{
    feedbackSaturateSpan (c, l, r, count);
}

void AgeColoration::recomputeCurves (float G) noexcept
{
    computeCurves (G, rate, curves);
}

void AgeColoration::curvesFor (SampleValues<float> G, AgeCurves* out, int count) noexcept
{
    const AgeCurves* before = &curves;
    for (int n = 0; n < count; ++n)
    {
        if (G[n] == before->G)
            out[n] = *before;
        else
            computeCurves (G[n], rate, out[n]);
        before = out + n;
    }
    curves = *before;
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
