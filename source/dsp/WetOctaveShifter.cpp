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
    const auto& buffer = buffers[static_cast<size_t> (channel)];
    const double q = frac (phase + 0.5); // second grain, half a window later
    const double length = static_cast<double> (Nb);

    const auto distance = [this, up] (double ph)
    {
        return (up ? W - ph * W : ph * W) + guard;
    };

    const auto read = [&buffer, this, length] (double p)
    {
        p = wrapPosition (p, length);
        const int i = static_cast<int> (p);
        const float f = static_cast<float> (p - i);
        return cubicInterpolate (buffer[static_cast<size_t> (wrapIndex (i - 1, Nb))],
                                 buffer[static_cast<size_t> (i)],
                                 buffer[static_cast<size_t> (wrapIndex (i + 1, Nb))],
                                 buffer[static_cast<size_t> (wrapIndex (i + 2, Nb))],
                                 f);
    };

    const float s1 = read (wi - distance (phase));
    const float s2 = read (wi - distance (q));

    // Hann weights of two grains half a window apart sum to 1.
    const float w1 = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * phase));
    const float w2 = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * q));

    return s1 * w1 + s2 * w2;
}

void WetOctaveShifter::process (float& l, float& r) noexcept
{
    float* io[2] = { &l, &r };
    float x[2], up[2], down[2];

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

        up[ch] = lowPass[ch].process (renderPitch (preFilteredBuffer, static_cast<int> (ch), phaseUp, true));

        float d = renderPitch (rawBuffer, static_cast<int> (ch), phaseDown, false);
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
