#include "ReverseDelayEngine.h"

#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr float writeCeiling = 0.891250908f; // -1 dBFS
    constexpr float freezeCeiling = 0.89f;
    const float softKnee = static_cast<float> (0.98 - 0.89); // soft ceiling approaches 0.98
    constexpr float frozenOutputGain = 0.281838298f;         // -11 dB
    const float sqrtTwo = static_cast<float> (std::sqrt (2.0));

    // Drops to a lower target at once, otherwise glides back towards it.
    inline void followLimit (float& gain, float peak, float ceiling, float release) noexcept
    {
        const float target = peak > ceiling ? ceiling / peak : 1.0f;
        gain = gain > target ? target : target + (gain - target) * release;
    }

    // Soft ceiling of the frozen loop: magnitudes above 0.89 bend towards 0.98.
    inline float softCeiling (float v) noexcept
    {
        const float m = std::abs (v);
        if (m <= freezeCeiling)
            return v;
        const float shaped = freezeCeiling + softKnee * std::tanh ((m - freezeCeiling) / softKnee);
        return v < 0.0f ? -shaped : shaped;
    }
} // namespace

void ReverseDelayEngine::prepare (double internalRate, int maximumBlockSize, bool freezeOn)
{
    rate = internalRate;
    const int B = std::max (0, maximumBlockSize);
    N = B + static_cast<int> (std::ceil (36.2 * rate)) + 8;
    Nf = B + static_cast<int> (std::ceil (18.2 * rate)) + 8;

    for (int ch = 0; ch < 2; ++ch)
    {
        input[ch].assign (static_cast<size_t> (N), 0.0f);
        feedback[ch].assign (static_cast<size_t> (Nf), 0.0f);
    }

    limiterRelease = decayFactor (0.15, rate);
    envelopeDecay = decayFactor (120.0, rate);
    freezeAttack = decayFactor (0.0005, rate);
    freezeRelease = decayFactor (0.12, rate);
    spreadCoefficient = static_cast<float> (1.0 - std::exp (-753.982239 / rate)); // 120 Hz

    Lh = std::max (1, roundHalfAway (0.004 * rate));
    Lz = std::max (1, roundHalfAway (0.03 * rate));
    grid.crossfadeLength = std::max (1, roundHalfAway (0.03 * rate));

    age.prepare (rate);
    cachedF = -1.0f;
    reset (freezeOn);
}

void ReverseDelayEngine::reset (bool freezeOn)
{
    // buffers keep their memory; empty fill counts make them read as silence
    w = filled = 0;
    wf = filledFeedback = 0;

    for (auto& h : heads)
        h = Head{};
    phase = 0.0;

    grid.ready = false;
    grid.crossfadeRemaining = 0;

    for (int ch = 0; ch < 2; ++ch)
        tap[ch] = dcIn[ch] = dcOut[ch] = spreadLow[ch] = held[ch] = 0.0f;

    writeGain = feedbackLimitGain = ceilingGain = freezeGain = 1.0f;
    inputEnvelope = 0.0f;
    hc = 0;

    freezeActive = freezeLast = freezeOn;
    z = 0;
    spreadPhase = 0.0;

    age.reset();
}

void ReverseDelayEngine::handleSyncChange (bool syncOn)
{
    if (syncOn == syncFlag)
        return;

    heads[0].ready = heads[1].ready = false;
    filledFeedback = 0;
    inputEnvelope = 0.0f;
    ceilingGain = 1.0f;
    syncFlag = syncOn;
}

void ReverseDelayEngine::handleFreezeEdge (bool freezeOn)
{
    if (freezeOn == freezeLast)
        return;

    freezeLast = freezeOn;
    if (freezeOn)
    {
        // also cancels a running release
        freezeActive = true;
        z = 0;
    }
    else if (freezeActive)
    {
        z = Lz;
    }
}

float ReverseDelayEngine::feedbackGainFor (float F) noexcept
{
    if (F != cachedF)
    {
        cachedF = F;
        cachedFPower = std::pow (F, 4.2f);
    }

    if (freezeActive)
        return std::max (0.985f * cachedFPower, 0.94f);

    if (F <= 0.0001f)
        return 0.0f;

    return 0.985f * cachedFPower + 0.0144f * clampValue ((F - 0.9f) * 10.0f, 0.0f, 1.0f);
}

void ReverseDelayEngine::readInput (double position, int validBelow, float& l, float& r) const noexcept
{
    const double p = wrapPosition (position, static_cast<double> (N));
    const int i = static_cast<int> (p);
    const int j = i + 1 < N ? i + 1 : 0;
    const float f = static_cast<float> (p - static_cast<double> (i));

    // a position counts only while its distance behind w is within what was written since the reset
    const auto distance = [this] (int x) { return w >= x ? w - x : w - x + N; };
    const bool validI = distance (i) < validBelow;
    const bool validJ = distance (j) < validBelow;

    for (int ch = 0; ch < 2; ++ch)
    {
        const float bi = validI ? input[ch][static_cast<size_t> (i)] : 0.0f;
        const float bj = validJ ? input[ch][static_cast<size_t> (j)] : 0.0f;
        const float s = bi + (bj - bi) * f;
        (ch == 0 ? l : r) = s;
    }
}

void ReverseDelayEngine::readSyncedSegment (double segment, double offset, float& l, float& r) const noexcept
{
    l = r = 0.0f;
    if (!(segment > 0.0) || !(grid.beatsPerSample > 0.0))
        return;

    const double ph = frac (grid.beat / segment);
    const double seg = segment / grid.beatsPerSample;

    // reads backwards from the newest sample, one sample per sample, starting on the grid
    readInput (static_cast<double> (w) - (2.0 * ph * seg + 1.0) + offset, filled, l, r);

    const double fw = clampValue (static_cast<double> (controls.fadeMs) * 0.001 * rate / seg, 0.0001, 0.5);
    const float gain = static_cast<float> (std::min (std::min ((1.0 - ph) / fw, ph / fw), 1.0));
    l = gain * l;
    r = gain * r;
}

void ReverseDelayEngine::readSyncedFeedback (double segment, float& l, float& r) const noexcept
{
    l = r = 0.0f;
    if (!(grid.beatsPerSample > 0.0))
        return;

    // one full note value back: the segment is half of it
    const double L = clampValue (2.0 * segment / grid.beatsPerSample, 1.0, static_cast<double> (Nf - 2));
    const double length = static_cast<double> (Nf);
    const double p = wrapPosition (std::fmod (static_cast<double> (wf) - L, length), length);
    const int i = static_cast<int> (p);
    const int j = wrapIndex (i + 1, Nf);
    const float f = static_cast<float> (p - static_cast<double> (i));

    const int di = wrapIndex (wf - i, Nf);
    const int dj = wrapIndex (wf - j, Nf);
    const bool validI = di > 0 && di <= filledFeedback;
    const bool validJ = dj > 0 && dj <= filledFeedback;

    for (int ch = 0; ch < 2; ++ch)
    {
        const float bi = validI ? feedback[ch][static_cast<size_t> (i)] : 0.0f;
        const float bj = validJ ? feedback[ch][static_cast<size_t> (j)] : 0.0f;
        (ch == 0 ? l : r) = bi + (bj - bi) * f;
    }
}

void ReverseDelayEngine::restartHead (Head& head, double D, bool erase) noexcept
{
    if (erase)
    {
        // with no feedback the segment just played is wiped, so nothing is heard twice
        const int last = std::min (head.length + 2, N - 1);
        for (int k = 0; k <= last; ++k)
        {
            const auto idx = static_cast<size_t> (wrapIndex (head.start - k, N));
            input[0][idx] = 0.0f;
            input[1][idx] = 0.0f;
        }
    }

    head.start = wrapIndex (w - 1, N);
    head.length = static_cast<int> (std::ceil (D));
}

void ReverseDelayEngine::forgetAfterRelease() noexcept
{
    freezeActive = false;
    filled = 0;
    filledFeedback = 0;
    inputEnvelope = 0.0f;
    ceilingGain = 1.0f;
    phase = 0.0;
    heads[0].ready = heads[1].ready = false;

    for (int ch = 0; ch < 2; ++ch)
        tap[ch] = dcIn[ch] = dcOut[ch] = spreadLow[ch] = held[ch] = 0.0f;

    age.forgetContent();
    freezeGain = 1.0f;
    hc = 0;
}

void ReverseDelayEngine::process (float inL, float inR, float& outL, float& outR) noexcept
{
    const float T = controls.timeMs;
    const float F = controls.feedback;
    const float A = controls.fadeMs;
    const float G = controls.age;
    const float S = controls.spread;
    const bool frozen = freezeActive;

    // 1. segment length in samples
    const double D = clampValue (static_cast<double> (T) * 0.001 * rate, 0.018 * rate, 18.0 * rate);

    // 2.
    age.updateWander (G);

    // 3.
    const float g = feedbackGainFor (F);

    // 4.
    if (!frozen)
        inputEnvelope = std::max (inputEnvelope * envelopeDecay, std::max (std::abs (inL), std::abs (inR)));

    // 5. what is written
    float x[2];
    if (frozen)
    {
        x[0] = tap[0] * g;
        x[1] = tap[1] * g;
    }
    else if (syncFlag)
    {
        x[0] = inL;
        x[1] = inR;
    }
    else
    {
        x[0] = inL + tap[0] * g;
        x[1] = inR + tap[1] * g;
    }

    if (!frozen && F > 0.9f)
    {
        followLimit (writeGain, std::max (std::abs (x[0]), std::abs (x[1])), writeCeiling, limiterRelease);
        x[0] *= writeGain;
        x[1] *= writeGain;
    }
    else
    {
        writeGain = 1.0f;
    }

    input[0][static_cast<size_t> (w)] = x[0];
    input[1][static_cast<size_t> (w)] = x[1];
    const int filledBefore = filled;
    filled = std::min (filled + 1, N);

    // 6.
    const double m = age.readOffset (G);

    // 7. free-mode heads (their starts are kept current in sync mode too)
    double fw = std::max (2.0, std::min (D / 2.0, static_cast<double> (A) * 0.001 * rate)) / D;
    fw = clampValue (fw, 0.0001, 0.5);

    const double headPhase[2] = {phase, frac (phase + 0.5)};
    float wet[2] = {0.0f, 0.0f};
    float headGain[2];
    float headOut[2][2];

    for (int h = 0; h < 2; ++h)
    {
        auto& head = heads[h];
        if (!head.ready)
        {
            head.start = wrapIndex (w - 1, N);
            head.length = static_cast<int> (std::ceil (D));
            head.ready = true;
        }

        const double ph = headPhase[h];
        double gain = 1.0;
        if (ph < fw)
            gain = std::sin ((pi / 2.0) * ph / fw);
        else if (ph > 1.0 - fw)
            gain = std::sin ((pi / 2.0) * (1.0 - ph) / fw);
        headGain[h] = static_cast<float> (gain);

        if (!syncFlag)
            readInput (static_cast<double> (head.start) - ph * D + m, filledBefore + 1, headOut[h][0], headOut[h][1]);
    }

    if (!syncFlag)
    {
        const float norm = std::sqrt (std::max (headGain[0] * headGain[0] + headGain[1] * headGain[1], 0.0001f));
        for (int ch = 0; ch < 2; ++ch)
            wet[ch] = (headGain[0] * headOut[0][ch] + headGain[1] * headOut[1][ch]) / norm;
    }

    // 8. beat-locked reader with its crossfade on a change of segment length
    float a = 1.0f;
    if (syncFlag)
    {
        readSyncedSegment (grid.segment, m, wet[0], wet[1]);

        if (grid.crossfadeRemaining > 0)
        {
            a = static_cast<float> (1.0 - static_cast<double> (grid.crossfadeRemaining) /
                                              static_cast<double> (grid.crossfadeLength));
            float prev[2];
            readSyncedSegment (grid.previousSegment, m, prev[0], prev[1]);
            for (int ch = 0; ch < 2; ++ch)
                wet[ch] = a * wet[ch] + (1.0f - a) * prev[ch];
            --grid.crossfadeRemaining;
        }

        grid.beat += grid.beatsPerSample;
    }

    // 9. synced feedback, one note value late
    if (syncFlag && !frozen)
    {
        float q[2];
        readSyncedFeedback (grid.segment, q[0], q[1]);
        if (a < 1.0f)
        {
            float prev[2];
            readSyncedFeedback (grid.previousSegment, prev[0], prev[1]);
            for (int ch = 0; ch < 2; ++ch)
                q[ch] = a * q[ch] + (1.0f - a) * prev[ch];
        }
        for (int ch = 0; ch < 2; ++ch)
            wet[ch] += g * q[ch];
    }
    else
    {
        filledFeedback = 0;
    }

    // 10.
    float v[2] = {wet[0], wet[1]};
    age.colour (G, v[0], v[1]);

    // 11. wet ceiling relative to the recent input peak
    if (!frozen && F > 0.9f)
    {
        const float xf = (F - 0.9f) * 10.0f;
        const float q = xf < 0.0f ? 1.0f : 1.0f - std::min (1.0f, xf);
        const float ceiling = std::max (inputEnvelope * (1.0f + 0.5f * q), 0.00001f);
        followLimit (ceilingGain, std::max (std::abs (v[0]), std::abs (v[1])), ceiling, limiterRelease);
        v[0] *= ceilingGain;
        v[1] *= ceilingGain;
    }
    else
    {
        ceilingGain = 1.0f;
    }

    // 12. freeze limiter
    if (!frozen)
    {
        freezeGain = freezeGain + (1.0f - freezeGain) * (1.0f - freezeRelease);
    }
    else
    {
        const float peak = std::max (std::abs (v[0]), std::abs (v[1]));
        const float target = peak > freezeCeiling ? freezeCeiling / std::max (peak, 1e-9f) : 1.0f;
        if (freezeGain > target)
            freezeGain = target + (freezeGain - target) * freezeAttack;
        else
            freezeGain = target + (freezeGain - target) * freezeRelease;

        for (int ch = 0; ch < 2; ++ch)
            v[ch] = softCeiling (v[ch] * freezeGain);
    }

    // 13. feedback tap
    float u[2] = {v[0], v[1]};
    age.feedbackSaturate (G, u[0], u[1]);

    for (int ch = 0; ch < 2; ++ch)
    {
        const float y = u[ch] - dcIn[ch] + 0.995f * dcOut[ch];
        dcIn[ch] = u[ch];
        dcOut[ch] = y;
        tap[ch] = clampValue (y, -1.5f, 1.5f);
    }

    if (!frozen)
    {
        // near full feedback the loop carries mostly the limited, unsaturated signal
        const float xf = (F - 0.9f) * 10.0f;
        const float h = xf < 0.0f ? 0.0f : 0.96f * std::min (1.0f, xf);
        for (int ch = 0; ch < 2; ++ch)
            tap[ch] = tap[ch] + h * (0.999f * v[ch] - tap[ch]);
    }

    if (syncFlag && !frozen)
    {
        float gf = 1.0f;
        if (F > 0.9f)
        {
            followLimit (feedbackLimitGain, std::max (std::abs (tap[0]), std::abs (tap[1])), writeCeiling,
                         limiterRelease);
            gf = feedbackLimitGain;
        }
        else
        {
            feedbackLimitGain = 1.0f;
        }

        feedback[0][static_cast<size_t> (wf)] = tap[0] * gf;
        feedback[1][static_cast<size_t> (wf)] = tap[1] * gf;
        filledFeedback = std::min (filledFeedback + 1, Nf - 1);
    }

    wf = wrapIndex (wf + 1, Nf);

    // 14. stereo spread with auto-pan; the low end stays mono
    float out[2];
    {
        const float mid = (v[0] + v[1]) / 2.0f;
        float side = (v[0] - v[1]) / 2.0f;
        const float s = std::sin (static_cast<float> (spreadPhase)) * S;
        side = side * (1.0f + 0.65f * S);

        const float aLR[2] = {(mid + side) * sqrtTwo * std::sqrt ((1.0f - s) / 2.0f),
                              (mid - side) * sqrtTwo * std::sqrt ((1.0f + s) / 2.0f)};

        for (int ch = 0; ch < 2; ++ch)
            spreadLow[ch] = spreadLow[ch] + (aLR[ch] - spreadLow[ch]) * spreadCoefficient;

        const float lowMono = (spreadLow[0] + spreadLow[1]) / 2.0f;
        out[0] = aLR[0] - spreadLow[0] + lowMono;
        out[1] = aLR[1] - spreadLow[1] + lowMono;

        const double period = clampValue (2.0 + 0.0015 * static_cast<double> (T), 1.5, 12.0);
        spreadPhase += twoPi / (rate * period);
        if (spreadPhase >= twoPi)
            spreadPhase -= twoPi;
    }

    // 15. output shaping
    if (frozen)
    {
        const float release =
            z > 0 ? static_cast<float> (static_cast<double> (z - 1) / static_cast<double> (Lz)) : 1.0f;
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = softCeiling (out[ch]) * frozenOutputGain * release;
    }
    else if (F > 0.000001f)
    {
        hc = 0;
    }
    else if (hc > 0)
    {
        // hides the step where an erased segment meets the other head
        const float blend = static_cast<float> (1.0 - static_cast<double> (hc) / static_cast<double> (Lh));
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = held[ch] + (out[ch] - held[ch]) * blend;
        --hc;
    }

    // 16.
    const double phaseOld = phase;
    phase = frac (phase + 1.0 / D);

    // 17. head restarts
    if (!syncFlag)
    {
        const bool erase = !frozen && F <= 0.000001f;
        const bool wrappedA = phaseOld > phase;
        const bool wrappedB = frac (phaseOld + 0.5) > frac (phase + 0.5);

        if (wrappedA)
            restartHead (heads[0], D, erase);
        if (wrappedB)
            restartHead (heads[1], D, erase);

        if (erase && (wrappedA || wrappedB))
        {
            held[0] = out[0];
            held[1] = out[1];
            hc = Lh;
        }
    }

    // 18.
    w = wrapIndex (w + 1, N);

    // 19. freeze release: after the fade everything recorded is forgotten
    if (z > 0)
    {
        --z;
        if (z == 0)
            forgetAfterRelease();
    }

    outL = out[0];
    outR = out[1];
}
} // namespace ombrelo::dsp
