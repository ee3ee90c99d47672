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
    updateCurves (G);

    alignas (16) float points[4 * passLength], shaped[4 * passLength];
    float y[2][passLength], s[2][passLength], gain[passLength];

    for (int n = 0; n < count; ++n)
    {
        const float in[2] = {l[n], r[n]};
        for (int ch = 0; ch < 2; ++ch)
        {
            tone[ch] = tone[ch] + curves.toneCoefficient * (in[ch] - tone[ch]);
            y[ch][n] = tone[ch];
            points[4 * n + 2 * ch] = (toneMemory[ch] + tone[ch]) / 2.0f;
            points[4 * n + 2 * ch + 1] = tone[ch];
            toneMemory[ch] = tone[ch];
        }
    }

    for (int n = 0; n < count; ++n)
        shape4 (points + 4 * n, curves.drive, curves.inverseSlope, shaped + 4 * n);

    // the soft clip's quotients, two samples to a division
    alignas (16) float clipped[2 * passLength + 2], clipDivisors[2 * passLength + 2];
    for (int n = 0; n < count; ++n)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v = 0.5f * (shaped[4 * n + 2 * ch] + shaped[4 * n + 2 * ch + 1]);
            clipped[2 * n + ch] = v;
            clipDivisors[2 * n + ch] = 1.0f + curves.softClip * std::abs (v);
        }
    clipped[2 * count] = clipped[2 * count + 1] = 0.0f;
    clipDivisors[2 * count] = clipDivisors[2 * count + 1] = 1.0f;
    for (int k = 0; k < 2 * count; k += 4)
        divideFour (clipped + k, clipDivisors + k);
    for (int n = 0; n < count; ++n)
    {
        s[0][n] = clipped[2 * n];
        s[1][n] = clipped[2 * n + 1];
    }

    // the power envelopes, then the loudness ratios four at a time, then the gain glide
    alignas (16) float ratio[passLength + 3], ratioDivisor[passLength + 3];
    bool tracked[passLength];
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

    if (G > 0.00001f)
        for (int n = 0; n < count; ++n)
        {
            l[n] = y[0][n] + curves.blend * (s[0][n] * gain[n] - y[0][n]);
            r[n] = y[1][n] + curves.blend * (s[1][n] * gain[n] - y[1][n]);
        }
}

void AgeColoration::readOffsets (float G, double* offsets, int count) noexcept
{
    // the glides first; then the wobble's series, which no sample passes to the next
    float wanders[passLength];
    double folded[passLength];
    for (int n = 0; n < count; ++n)
    {
        updateWander (G);
        wanders[n] = wander;
        folded[n] = foldedWobblePhase (wobblePhase);
    }

    if (G == 0.0f)
    {
        std::fill (offsets, offsets + count, 0.0);
        return;
    }

    const double g = static_cast<double> (G);
    for (int n = 0; n < count; ++n)
        offsets[n] = (14.0 * static_cast<double> (wanders[n]) + 6.0 * sineOfQuarterTurn (folded[n])) * (g * g * g);
}

void AgeColoration::feedbackSaturate (float G, float* l, float* r, int count) noexcept
{
    updateCurves (G);

    alignas (16) float points[4 * passLength], shaped[4 * passLength];

    for (int n = 0; n < count; ++n)
    {
        const float in[2] = {l[n], r[n]};
        for (int ch = 0; ch < 2; ++ch)
        {
            points[4 * n + 2 * ch] = (feedbackMemory[ch] + in[ch]) / 2.0f;
            points[4 * n + 2 * ch + 1] = in[ch];
            feedbackMemory[ch] = in[ch];
        }
    }

    for (int n = 0; n < count; ++n)
        shape4 (points + 4 * n, curves.feedbackDrive, curves.feedbackInverseSlope, shaped + 4 * n);

    // the compression's quotients, two samples to a division
    alignas (16) float mixed[2 * passLength + 2], divisors[2 * passLength + 2];
    for (int n = 0; n < count; ++n)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v = points[4 * n + 2 * ch + 1];
            const float q = 0.5f * (shaped[4 * n + 2 * ch] + shaped[4 * n + 2 * ch + 1]);
            const float y = v + curves.feedbackMix * (q - v);
            mixed[2 * n + ch] = y;
            divisors[2 * n + ch] = 1.0f + curves.feedbackCompress * std::abs (y);
        }
    mixed[2 * count] = mixed[2 * count + 1] = 0.0f;
    divisors[2 * count] = divisors[2 * count + 1] = 1.0f;
    for (int k = 0; k < 2 * count; k += 4)
        divideFour (mixed + k, divisors + k);
    for (int n = 0; n < count; ++n)
    {
        l[n] = mixed[2 * n];
        r[n] = mixed[2 * n + 1];
    }
}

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
