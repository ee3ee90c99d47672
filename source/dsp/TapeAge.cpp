#include "TapeAge.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
void TapeAge::prepare (double internalRate, int maximumBlockSize)
{
    rate = internalRate;
    Dc = 0.045 * rate;
    Dd = 0.035 * rate;
    Dmin = std::max (Dc - Dd, 8.0);
    Dmax = Dc + Dd;
    N3 = std::max (1, maximumBlockSize) + static_cast<int> (std::ceil (0.08 * rate)) + 8;

    for (auto& channel : tape)
        channel.assign (static_cast<size_t> (N3), 0.0f);

    motionGlide = onePoleCoefficient (0.04, rate);
    wowSlow = onePoleCoefficient (0.18, rate);
    wowFast = onePoleCoefficient (0.055, rate);
    flutterSlow = onePoleCoefficient (0.028, rate);
    flutterFast = onePoleCoefficient (0.01, rate);

    reset();
}

void TapeAge::reset() noexcept
{
    for (auto& channel : tape)
        std::fill (channel.begin(), channel.end(), 0.0f);

    Dt = Dc;
    it = 0;
    mT = m = 0.0f;
    w = wT = 0.0f;
    f = fT = 0.0f;
    tw = tf = 1;
    ti = std::max (1, roundHalfAway (rate));
    r = Ld = 0;
    depth = 0.0f;
    gd = 1.0f;

    // Re-seeded so the wear repeats from every start.
    random.state = seed;
}

void TapeAge::setMotion (float motionPercent) noexcept
{
    mT = clampValue (motionPercent * 0.01f, 0.0f, 1.0f);
}

float TapeAge::dropoutGain (int remaining, int length, float depthDb) noexcept
{
    // Real division: an integer ratio would sit at 0 for the whole dip.
    const double x = static_cast<double> (length - remaining) / static_cast<double> (length >= 3 ? length - 1 : 1);
    const double s = std::sin (pi * x);
    return static_cast<float> (std::pow (10.0, -depthDb * (s * s) / 20.0));
}

void TapeAge::drawDropout (float e) noexcept
{
    const float u1 = random.peek (1);
    const float u2 = random.peek (2);
    const float u3 = random.peek (3);

    const float p = std::pow (m, 0.8f);

    // Gap bounds in seconds, pulled towards 0.16 .. 0.85 by the extreme share.
    const float a = 0.7f + 8.0f * (1.0f - m);
    const float b = 2.8f + 18.0f * (1.0f - m);
    const float aE = a + (0.16f - a) * e;
    const float bE = b + (0.85f - b) * e;

    const float lo = 0.035f + 0.065f * e;
    const float span = std::max (0.08f + 0.62f * p - lo, 0.0f);

    ti = std::max (1, roundHalfAway ((aE + (bE - aE) * u3) * rate));
    Ld = r = std::max (2, roundHalfAway ((lo + span * u1) * rate));

    const float q = 0.35f + 0.45f * e;
    depth = 6.0f * p * (q + (1.0f - q) * u2);

    random.advance (3);
}

void TapeAge::process (float& l, float& rIO) noexcept
{
    m = m + (mT - m) * motionGlide;

    const float share = clampValue ((m - 0.65f) / 0.35f, 0.0f, 1.0f);
    const float e = share * share;

    if (tw-- <= 1)
    {
        const float u1 = random.peek (1);
        const float u2 = random.peek (2);
        wT = (2.0f * u1 - 1.0f) * (22.0f + 9.0f * e);
        const float lo = 0.45f - 0.33f * e;
        const float hi = 1.8f - 1.25f * e;
        const float hold = lo + (hi - lo) * u2;
        tw = std::max (1, roundHalfAway (hold * rate));
        random.advance (2);
    }

    if (tf-- <= 1)
    {
        const float u1 = random.peek (1);
        const float u2 = random.peek (2);
        fT = (2.0f * u1 - 1.0f) * (9.0f + 18.0f * e);
        const float lo = 0.055f - 0.043f * e;
        const float hi = 0.22f - 0.155f * e;
        const float hold = lo + (hi - lo) * u2;
        tf = std::max (1, roundHalfAway (hold * rate));
        random.advance (2);
    }

    w = w + (wT - w) * (wowSlow + (wowFast - wowSlow) * e);
    f = f + (fT - f) * (flutterSlow + (flutterFast - flutterSlow) * e);

    // The second term pulls the delay back towards its centre.
    const double cents = clampValue ((w + f) * std::sqrt (m) + 8.0 * (Dt - Dc) / std::max (Dd, 1.0), -31.0, 31.0);

    // A positive offset shortens the delay: faster and higher.
    Dt = Dt + 1.0 - std::pow (2.0, cents / 1200.0);

    // At a bound the wow turns back into the range.
    if (Dt <= Dmin)
    {
        Dt = Dmin;
        wT = -std::abs (wT);
    }
    else if (Dt >= Dmax)
    {
        Dt = Dmax;
        wT = std::abs (wT);
    }

    if (r > 0)
    {
        gd = dropoutGain (r, Ld, depth);
        --r;
    }
    else
    {
        gd = 1.0f;

        if (m < 0.001f)
            ti = 1; // draw as soon as the motion becomes audible
        else if (ti-- <= 1)
            drawDropout (e);
    }

    float* io[2] = { &l, &rIO };
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& buffer = tape[ch];
        const float x = *io[ch];
        buffer[static_cast<size_t> (it)] = x;

        const float read = readCubicWrapped (buffer.data(), N3, it - Dt);
        *io[ch] = x + m * (gd * read - x);
    }

    it = it + 1 < N3 ? it + 1 : 0;
}
} // namespace ombrelo::dsp
