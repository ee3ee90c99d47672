#include "AgeColoration.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr float bias = 0.035f;
    const float biasTanh = static_cast<float> (std::tanh (0.035));
    const float unitSlope = 1.0f - biasTanh * biasTanh;
} // namespace

void AgeColoration::prepare (double internalRate)
{
    rate = internalRate;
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

void AgeColoration::updateWander (float G) noexcept
{
    updateCurves (G);
    const int before = wanderTimer--;

    if (before <= 1)
    {
        wanderTarget = 2.0f * random.peek (1) - 1.0f;
        // each target holds for 0.35 to 1.45 s
        wanderTimer = static_cast<int> ((0.35 + 1.1 * static_cast<double> (random.peek (2))) * rate);
        random.advance (2);
    }

    const float a = curves.cube;
    wander = wander + (wanderTarget - wander) * (0.000035f + 0.000065f * a);

    wobblePhase += (0.1 + 0.16 * static_cast<double> (a)) * twoPi / rate;
    if (wobblePhase > twoPi)
        wobblePhase -= twoPi;
}

double AgeColoration::readOffset (float G) const noexcept
{
    const double g = static_cast<double> (G);
    return (14.0 * static_cast<double> (wander) + 6.0 * std::sin (wobblePhase)) * (g * g * g);
}

void AgeColoration::updateCurves (float G) noexcept
{
    if (G == curves.G)
        return;

    curves.G = G;
    curves.cube = std::pow (G, 3.0f);

    const float cutoff = 20000.0f * std::pow (0.09f, std::pow (G, 2.5f));
    curves.toneCoefficient = 1.0f - std::exp (-static_cast<float> (twoPi) * cutoff / static_cast<float> (rate));

    const float g7 = std::pow (G, 7.0f);
    curves.drive = 1.0f + 14.0f * g7;
    curves.slope = std::max (curves.drive * unitSlope, 0.001f);
    curves.softClip = 0.2f * g7;
    curves.blend = 0.9f * g7;

    curves.feedbackDrive = 1.02f + 2.5f * g7;
    curves.feedbackSlope = std::max (curves.feedbackDrive * unitSlope, 0.001f);
    curves.feedbackMix = 0.02f + 0.38f * g7;
    curves.feedbackCompress = 0.08f + 0.24f * g7;
}

// Biased tanh with unit slope and zero output at 0.
float AgeColoration::shaper (float a, float drive, float slope) noexcept
{
    return (std::tanh (drive * a + bias) - biasTanh) / slope;
}

void AgeColoration::colour (float G, float& l, float& r) noexcept
{
    updateCurves (G);

    float* io[2] = {&l, &r};
    float y[2], s[2];

    for (int ch = 0; ch < 2; ++ch)
    {
        tone[ch] = tone[ch] + curves.toneCoefficient * (*io[ch] - tone[ch]);
        y[ch] = tone[ch];

        // evaluated at the midpoint and at the present sample, then averaged
        const float mid = shaper ((toneMemory[ch] + y[ch]) / 2.0f, curves.drive, curves.slope);
        const float now = shaper (y[ch], curves.drive, curves.slope);
        s[ch] = 0.5f * (mid + now);
        toneMemory[ch] = y[ch];

        s[ch] = s[ch] / (1.0f + curves.softClip * std::abs (s[ch]));
    }

    const float pIn = 0.5f * (y[0] * y[0] + y[1] * y[1]);
    const float pOut = 0.5f * (s[0] * s[0] + s[1] * s[1]);
    powerIn = powerIn + (pIn - powerIn) * powerCoefficient;
    powerOut = powerOut + (pOut - powerOut) * powerCoefficient;

    // silence holds the last gain instead of chasing a 0/0 ratio
    float target = loudnessGain;
    if (powerIn > 1e-9f && powerOut > 1e-9f)
        target = clampValue (std::sqrt (powerIn / powerOut), 0.5f, 4.0f);
    loudnessGain = loudnessGain + (target - loudnessGain) * loudnessCoefficient;

    if (G > 0.00001f)
    {
        for (int ch = 0; ch < 2; ++ch)
            *io[ch] = y[ch] + curves.blend * (s[ch] * loudnessGain - y[ch]);
    }
    // else: transparent, the states above still track the signal
}

void AgeColoration::feedbackSaturate (float G, float& l, float& r) noexcept
{
    updateCurves (G);

    float* io[2] = {&l, &r};

    for (int ch = 0; ch < 2; ++ch)
    {
        const float v = *io[ch];
        const float mid = shaper ((feedbackMemory[ch] + v) / 2.0f, curves.feedbackDrive, curves.feedbackSlope);
        const float now = shaper (v, curves.feedbackDrive, curves.feedbackSlope);
        const float q = 0.5f * (mid + now);
        feedbackMemory[ch] = v;

        const float y = v + curves.feedbackMix * (q - v);
        *io[ch] = y / (1.0f + curves.feedbackCompress * std::abs (y));
    }
}
} // namespace ombrelo::dsp
