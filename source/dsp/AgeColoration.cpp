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
void AgeColoration::colour (float G, float* l, float* r, int count) noexcept
{
    colourSpan (G, l, r, count);
}

void AgeColoration::readOffsets (float G, double* offsets, int count) noexcept
{
    // the glides first; then the wobble's series, which no sample passes to the next
    float wanders[chunkLength];
    double folded[chunkLength];
    for (int n = 0; n < count; ++n)
    {
        updateWander (G);
        wanders[n] = wander;
        folded[n] = foldedWobblePhase (wobblePhase);
    }

    for (int n = 0; n < count; ++n)
        offsets[n] = offsetFor (G, wanders[n], folded[n]);
}

void AgeColoration::feedbackSaturate (float G, float* l, float* r, int count) noexcept
{
    feedbackSaturateSpan (G, l, r, count);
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

void AgeColoration::recomputeCurves (float G) noexcept
{
    curves.G = G;
    curves.cube = std::pow (G, 3.0f);
    curves.wanderGlide = 0.000035f + 0.000065f * curves.cube;
    curves.wobbleStep = (0.1 + 0.16 * static_cast<double> (curves.cube)) * twoPi / rate;

    const float cutoff = 20000.0f * std::pow (0.09f, std::pow (G, 2.5f));
    curves.toneCoefficient = 1.0f - std::exp (-static_cast<float> (twoPi) * cutoff / static_cast<float> (rate));

    const float g7 = std::pow (G, 7.0f);
    curves.drive = 1.0f + 14.0f * g7;
    curves.slope = std::max (curves.drive * unitSlope, 0.001f);
    curves.inverseSlope = 1.0f / curves.slope;
    curves.softClip = 0.2f * g7;
    curves.blend = 0.9f * g7;

    curves.feedbackDrive = 1.02f + 2.5f * g7;
    curves.feedbackSlope = std::max (curves.feedbackDrive * unitSlope, 0.001f);
    curves.feedbackInverseSlope = 1.0f / curves.feedbackSlope;
    curves.feedbackMix = 0.02f + 0.38f * g7;
    curves.feedbackCompress = 0.08f + 0.24f * g7;
}

} // namespace ombrelo::dsp
