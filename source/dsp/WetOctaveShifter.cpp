#include "WetOctaveShifter.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr double lowPassHz = 4800.0;
    constexpr double highPassOmega = 534.0707511102648; // 2 pi 85 Hz

    // Damping of the four sections of an eighth-order Butterworth high-pass.
    constexpr double highPassDamping[] = { 1.0195911582, 1.2026897738, 1.7999524462, 5.1258308954 };
} // namespace

void WetOctaveShifter::prepare (double internalRate, int maximumBlockSize)
{
    rate = internalRate;
    W = std::max (512, std::min (8192, roundHalfAway (0.08 * rate)));
    Nb = std::max (1, maximumBlockSize) + W + 40;

    for (auto& channel : rawBuffer)
        channel.assign (static_cast<size_t> (Nb), 0.0f);
    for (auto& channel : preFilteredBuffer)
        channel.assign (static_cast<size_t> (Nb), 0.0f);

    computeCoefficients();
    reset();
}

void WetOctaveShifter::computeCoefficients() noexcept
{
    cp = static_cast<float> (1.0 - std::exp (-twoPi * std::min (0.2 * rate, 10000.0) / rate));
    cl = onePoleCoefficient (0.025, rate);

    {
        const double w0 = twoPi * std::min (0.45 * rate, lowPassHz) / rate;
        const double c = std::cos (w0);
        const double alpha = std::sin (w0) / std::sqrt (2.0);
        const double a0 = 1.0 + alpha;

        for (auto& s : lowPass)
        {
            s.b0 = static_cast<float> ((1.0 - c) / 2.0 / a0);
            s.b1 = static_cast<float> ((1.0 - c) / a0);
            s.b2 = s.b0;
            s.a1 = static_cast<float> (-2.0 * c / a0);
            s.a2 = static_cast<float> ((1.0 - alpha) / a0);
        }
    }

    const double w0 = highPassOmega / rate;
    const double c = std::cos (w0);
    const double sn = std::sin (w0);

    for (int k = 0; k < highPassSections; ++k)
    {
        const double alpha = sn / highPassDamping[k];
        const double a0 = 1.0 + alpha;

        for (auto& channel : highPass)
        {
            auto& s = channel[static_cast<size_t> (k)];
            s.b0 = static_cast<float> ((1.0 + c) / 2.0 / a0);
            s.b1 = static_cast<float> (-(1.0 + c) / a0);
            s.b2 = s.b0;
            s.a1 = static_cast<float> (-2.0 * c / a0);
            s.a2 = static_cast<float> ((1.0 - alpha) / a0);
        }
    }
}

void WetOctaveShifter::reset() noexcept
{
    for (auto& channel : rawBuffer)
        std::fill (channel.begin(), channel.end(), 0.0f);
    for (auto& channel : preFilteredBuffer)
        std::fill (channel.begin(), channel.end(), 0.0f);

    wi = 0;
    phaseUp = 0.0;
    phaseDown = 0.0;

    for (auto& z : preFilter)
        z.fill (0.0f);
    for (auto& s : lowPass)
        s.clear();
    for (auto& channel : highPass)
        for (auto& s : channel)
            s.clear();

    // Every start sounds the unshifted voice alone.
    normal = normalTarget = 1.0f;
    high = highTarget = 0.0f;
    low = lowTarget = 0.0f;
}

void WetOctaveShifter::setLevels (float lowPercent, float normalPercent, float highPercent) noexcept
{
    const float lo = clampValue (lowPercent * 0.01f, 0.0f, 1.0f);
    const float no = clampValue (normalPercent * 0.01f, 0.0f, 1.0f);
    const float hi = clampValue (highPercent * 0.01f, 0.0f, 1.0f);

    // Never more than unit total power.
    const float n = 1.0f / std::sqrt (std::max (lo * lo + no * no + hi * hi, 1.0f));

    normalTarget = no * n;
    highTarget = hi * n;
    lowTarget = lo * n;
}

float WetOctaveShifter::renderPitch (const std::array<std::vector<float>, 2>& buffers, int channel, double phase, bool up) const noexcept
{
    return renderGrains (buffers[static_cast<size_t> (channel)], Grains::at (phase), up);
}

WetOctaveShifter::Grains WetOctaveShifter::Grains::at (double phase) noexcept
{
    Grains g;
    g.phase = phase;
    g.q = frac (phase + 0.5); // second grain, half a window later

    // Hann weights of two grains half a window apart sum to 1.
    g.w1 = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * g.phase));
    g.w2 = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * g.q));
    return g;
}

float WetOctaveShifter::renderGrains (const std::vector<float>& buffer, const Grains& g, bool up) const noexcept
{
    const auto distance = [this, up] (double ph)
    {
        return (up ? W - ph * W : ph * W) + guard;
    };

    const float s1 = readCubicWrapped (buffer.data(), Nb, wi - distance (g.phase));
    const float s2 = readCubicWrapped (buffer.data(), Nb, wi - distance (g.q));
    return s1 * g.w1 + s2 * g.w2;
}

void WetOctaveShifter::process (float& l, float& r) noexcept
{
    float* io[2] = { &l, &r };
    float x[2], up[2], down[2];

    // Both channels share the grain phases, so the windows are computed once.
    const auto grainsUp = Grains::at (phaseUp);
    const auto grainsDown = Grains::at (phaseDown);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        x[ch] = *io[ch];
        rawBuffer[ch][static_cast<size_t> (wi)] = x[ch];

        auto& z = preFilter[ch];
        z[0] = z[0] + cp * (x[ch] - z[0]);
        z[1] = z[1] + cp * (z[0] - z[1]);
        z[2] = z[2] + cp * (z[1] - z[2]);
        z[3] = z[3] + cp * (z[2] - z[3]);
        preFilteredBuffer[ch][static_cast<size_t> (wi)] = z[3];

        up[ch] = lowPass[ch].process (renderGrains (preFilteredBuffer[ch], grainsUp, true));

        float d = renderGrains (rawBuffer[ch], grainsDown, false);
        for (auto& s : highPass[ch])
            d = s.process (d);
        down[ch] = d;
    }

    phaseUp = frac (phaseUp + 1.0 / W);
    phaseDown = frac (phaseDown + 0.5 / W);
    wi = (wi + 1) % Nb;

    normal = normal + (normalTarget - normal) * cl;
    high = high + (highTarget - high) * cl;
    low = low + (lowTarget - low) * cl;

    const float g = 1.0f / std::sqrt (std::max (normal * normal + high * high + low * low, 1.0f));

    for (size_t ch = 0; ch < 2; ++ch)
        *io[ch] = (up[ch] * high + x[ch] * normal + down[ch] * low) * g;
}
} // namespace ombrelo::dsp
