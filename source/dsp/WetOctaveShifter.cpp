#include "WetOctaveShifter.h"

#include "DspMath.h"
#include "DspPlatform.h"

#include <algorithm>
#include <cmath>

namespace ombrelo::dsp
{
namespace
{
    constexpr double lowPassHz = 4800.0;
    constexpr float restingLevel = 1e-30f;
    constexpr double highPassOmega = 534.0707511102648; // 2 pi 85 Hz

    // Damping of the four sections of an eighth-order Butterworth high-pass.
    constexpr double highPassDamping[] = {1.0195911582, 1.2026897738, 1.7999524462, 5.1258308954};

    // Taylor terms of cos up to the 20th power, highest first: below 2e-17 on [0, pi/2].
    constexpr double cosineTerms[] = {1.0 / 2432902008176640000.0,
                                      -1.0 / 6402373705728000.0,
                                      1.0 / 20922789888000.0,
                                      -1.0 / 87178291200.0,
                                      1.0 / 479001600.0,
                                      -1.0 / 3628800.0,
                                      1.0 / 40320.0,
                                      -1.0 / 720.0,
                                      1.0 / 24.0,
                                      -1.0 / 2.0};

    // cos (2 pi t) = -cos (2 pi (t - 1/2)), folded onto a quarter turn, where the series in x^2 is
    // summed in pairs (Estrin) for a short chain of dependent steps.
    template <typename Ops>
    OMBRELO_SAMPLE_STEP typename Ops::Value cosineLanes (typename Ops::Value t) noexcept
    {
        using V = typename Ops::Value;
        const V half = Ops::splat (0.5);
        V a = Ops::abs (Ops::sub (t, half));
        const auto beyondQuarter = Ops::greater (a, Ops::splat (0.25));
        a = Ops::select (beyondQuarter, Ops::sub (half, a), a);
        const V sign = Ops::select (beyondQuarter, Ops::splat (1.0), Ops::splat (-1.0));

        const V x = Ops::mul (Ops::splat (twoPi), a);
        const V y = Ops::mul (x, x);
        const V y2 = Ops::mul (y, y);
        const V y4 = Ops::mul (y2, y2);
        const V y6 = Ops::mul (y4, y2);
        const auto pair = [&y] (int k)
        { return Ops::add (Ops::mul (Ops::splat (cosineTerms[k]), y), Ops::splat (cosineTerms[k + 1])); };
        const V top = Ops::add (Ops::mul (pair (0), y2), pair (2));    // y^9 .. y^6 terms over y^6
        const V middle = Ops::add (Ops::mul (pair (4), y2), pair (6)); // y^5 .. y^2 terms over y^2
        const V series = Ops::add (Ops::mul (top, y6), Ops::add (Ops::mul (middle, y2), pair (8)));
        return Ops::mul (sign, Ops::add (Ops::splat (1.0), Ops::mul (y, series)));
    }

    struct ScalarOps
    {
        using Value = double;
        static double splat (double v) noexcept { return v; }
        static double add (double a, double b) noexcept { return a + b; }
        static double sub (double a, double b) noexcept { return a - b; }
        static double mul (double a, double b) noexcept { return a * b; }
        static double abs (double a) noexcept { return std::abs (a); }
        static bool greater (double a, double b) noexcept { return a > b; }
        static double select (bool m, double a, double b) noexcept { return m ? a : b; }
    };

#if OMBRELO_SSE2
    struct PairOps
    {
        using Value = __m128d;
        static __m128d splat (double v) noexcept { return _mm_set1_pd (v); }
        static __m128d add (__m128d a, __m128d b) noexcept { return _mm_add_pd (a, b); }
        static __m128d sub (__m128d a, __m128d b) noexcept { return _mm_sub_pd (a, b); }
        static __m128d mul (__m128d a, __m128d b) noexcept { return _mm_mul_pd (a, b); }
        static __m128d abs (__m128d a) noexcept { return _mm_andnot_pd (_mm_set1_pd (-0.0), a); }
        static __m128d greater (__m128d a, __m128d b) noexcept { return _mm_cmpgt_pd (a, b); }
        static __m128d select (__m128d m, __m128d a, __m128d b) noexcept
        {
            return _mm_or_pd (_mm_and_pd (m, a), _mm_andnot_pd (m, b));
        }
    };
#endif

} // namespace

static OMBRELO_SAMPLE_STEP void windowCosines (const double* turns, double* cosines) noexcept
{
#if OMBRELO_SSE2
    _mm_storeu_pd (cosines, cosineLanes<PairOps> (_mm_loadu_pd (turns)));
#else
    for (int k = 0; k < 2; ++k)
        cosines[k] = cosineLanes<ScalarOps> (turns[k]);
#endif
}

void WetOctaveShifter::cosinesOfTurns (const double* turns, double* cosines) noexcept
{
    windowCosines (turns, cosines);
}

void WetOctaveShifter::prepare (double internalRate, int maximumBlockSize)
{
    rate = internalRate;
    W = std::max (512, std::min (8192, roundHalfAway (0.08 * rate)));
    upSettling = octaveUpSettling (rate);
    downSettling = octaveDownSettling (rate);
    computeCoefficients();
    preSettling = preFilterSettling (cp);
    // the block margin also holds the history that warms either voice's filters up; the reads
    // themselves do not depend on the length
    Nb = std::max ({1, maximumBlockSize, upSettling + preSettling, downSettling}) + W + 48;
    // a span writes all its frames before it reads: the reads, at most W + guard + 2 frames back,
    // must not meet the writes ahead of them
    spanLimit = std::max (1, std::min (maxSpan, Nb - W - guard - 8));
    phaseStepUp = 1.0 / W;
    phaseStepDown = 0.5 / W;

    rawFrames.setLength (Nb);
    preFilteredFrames.setLength (Nb);

    reset();
}

void WetOctaveShifter::SectionLanes::setLanes (int first, double b0d, double b1d, double b2d, double a1d,
                                               double a2d) noexcept
{
    for (int lane = first; lane < first + 2; ++lane)
    {
        b0[lane] = static_cast<float> (b0d);
        b1[lane] = static_cast<float> (b1d);
        b2[lane] = static_cast<float> (b2d);
        a1[lane] = static_cast<float> (a1d);
        a2[lane] = static_cast<float> (a2d);
    }
}

void WetOctaveShifter::SectionLanes::clearLanes (int first) noexcept
{
    for (int lane = first; lane < first + 2; ++lane)
        s1[lane] = s2[lane] = 0.0f;
}

void WetOctaveShifter::SectionLanes::clear() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0f);
    std::fill (std::begin (s2), std::end (s2), 0.0f);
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

        voiceFilters[0].setLanes (0, (1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0,
                                  (1.0 - alpha) / a0);
    }

    const double w0 = highPassOmega / rate;
    const double c = std::cos (w0);
    const double sn = std::sin (w0);

    for (int k = 0; k < highPassSections; ++k)
    {
        const double alpha = sn / highPassDamping[k];
        const double a0 = 1.0 + alpha;

        voiceFilters[static_cast<size_t> (k)].setLanes (2, (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0,
                                                        -2.0 * c / a0, (1.0 - alpha) / a0);
    }
}

void WetOctaveShifter::reset() noexcept
{
    rawFrames.clear();
    preFilteredFrames.clear();

    wi = 0;
    phaseUp = 0.0;
    phaseDown = 0.0;

    for (auto& z : preFilter)
        z.fill (0.0f);
    for (auto& section : voiceFilters)
        section.clear();

    // Every start sounds the unshifted voice alone.
    normal = normalTarget = 1.0f;
    high = highTarget = 0.0f;
    low = lowTarget = 0.0f;
    levelGain = 1.0f;
    levelsHeld = false;
    // silent from the start: their filters are warmed up from the buffer once their levels rise
    upResting = true;
    downResting = true;
}

void WetOctaveShifter::setLevels (float lowPercent, float normalPercent, float highPercent) noexcept
{
    const float lo = clampValue (lowPercent * 0.01f, 0.0f, 1.0f);
    const float no = clampValue (normalPercent * 0.01f, 0.0f, 1.0f);
    const float hi = clampValue (highPercent * 0.01f, 0.0f, 1.0f);

    // Never more than unit total power.
    const float n = 1.0f / std::sqrt (std::max (lo * lo + no * no + hi * hi, 1.0f));

    if (no * n != normalTarget || hi * n != highTarget || lo * n != lowTarget)
        levelsHeld = false;
    normalTarget = no * n;
    highTarget = hi * n;
    lowTarget = lo * n;

    if (upResting && highTarget != 0.0f)
        warmUpOctaveUp();
    if (downResting && lowTarget != 0.0f)
        warmUpOctaveDown();
}

float WetOctaveShifter::renderPitch (const std::array<std::vector<float>, 2>& buffers, int channel, double phase,
                                     bool up) const noexcept
{
    return renderGrains (buffers[static_cast<size_t> (channel)], Grains::at (phase), up);
}

WetOctaveShifter::Grains WetOctaveShifter::Grains::at (double phase) noexcept
{
    Grains up, unused;
    at (phase, 0.0, up, unused);
    return up;
}

OMBRELO_SAMPLE_STEP void WetOctaveShifter::Grains::at (double phaseOne, double phaseOther, Grains& one,
                                                       Grains& other) noexcept
{
    const double turns[2] = {phaseOne, phaseOther};
    double cosines[2];
    windowCosines (turns, cosines);

    const auto weigh = [] (Grains& g, double phase, double c)
    {
        g.phase = phase;
        g.q = fracOfStep (phase + 0.5); // second grain, half a window later

        // Hann weights of two grains half a window apart: the second grain's cosine is the
        // first one's negated, and the two weights sum to 1
        g.w1 = static_cast<float> (0.5 - 0.5 * c);
        g.w2 = static_cast<float> (0.5 + 0.5 * c);
    };
    weigh (one, phaseOne, cosines[0]);
    weigh (other, phaseOther, cosines[1]);
}

OMBRELO_SAMPLE_STEP int WetOctaveShifter::octaveUpSettling (double internalRate) noexcept
{
    // the low-pass's poles lie at radius sqrt(a2); after n samples a start state has decayed
    // by sqrt(a2)^n, to 1e-10 (-200 dB) here
    const double w0 = twoPi * std::min (0.45 * internalRate, lowPassHz) / internalRate;
    const double alpha = std::sin (w0) / std::sqrt (2.0);
    const double radius = std::sqrt ((1.0 - alpha) / (1.0 + alpha));
    return static_cast<int> (std::ceil (std::log (1e-10) / std::log (radius))) + 1;
}

int WetOctaveShifter::preFilterSettling (float coefficient) noexcept
{
    // four equal poles at radius 1 - coefficient: a start state fades as n^3 radius^n, below
    // 1e-40 here, far under the last bit of any sample it could still touch
    const double radius = std::min (1.0 - static_cast<double> (coefficient), 0.999);
    return static_cast<int> (std::ceil ((std::log (1e-40) - 3.0 * std::log (1e5)) / std::log (radius))) + 1;
}

OMBRELO_SAMPLE_STEP void WetOctaveShifter::preFilterFrame (const float* x, float* out) noexcept
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& z = preFilter[ch];
        z[0] = z[0] + cp * (x[ch] - z[0]);
        z[1] = z[1] + cp * (z[0] - z[1]);
        z[2] = z[2] + cp * (z[1] - z[2]);
        z[3] = z[3] + cp * (z[2] - z[3]);
        out[ch] = z[3];
    }
}

void WetOctaveShifter::rebuildPreFiltered() noexcept
{
    // The pre-filter rests with the octave-up voice. Its output over the stretch the warm-up and
    // the coming reads reach back to is rebuilt from the raw frames, starting far enough before
    // it that its start state has faded out; it then carries on from where the rebuild ends.
    const int reach = upSettling + W + guard + 8;
    for (auto& z : preFilter)
        z.fill (0.0f);

    for (int k = reach + preSettling; k >= 1; --k)
    {
        const int position = wi - k < 0 ? wi - k + Nb : wi - k;
        const float x[2] = {rawFrames.at (position)[0], rawFrames.at (position)[1]};
        float out[2];
        preFilterFrame (x, out);
        if (k <= reach)
            preFilteredFrames.write (position, out[0], out[1]);
    }
}

int WetOctaveShifter::octaveDownSettling (double internalRate) noexcept
{
    // the section with the least damping keeps its start longest; its poles lie at radius
    // sqrt(a2). The decay is taken to 1e-8 (-160 dB): some 70 dB under what a one-ulp change of
    // its input already does to this voice in single precision, with room for what the cascade's
    // later sections add to that start
    const double alpha = std::sin (highPassOmega / internalRate) / highPassDamping[highPassSections - 1];
    const double radius = std::sqrt ((1.0 - alpha) / (1.0 + alpha));
    return static_cast<int> (std::ceil (std::log (1e-8) / std::log (radius))) + 1;
}

OMBRELO_SAMPLE_STEP double WetOctaveShifter::grainDistance (double phase, bool up) const noexcept
{
    return (up ? W - phase * W : phase * W) + guard;
}

OMBRELO_SAMPLE_STEP FrameTap WetOctaveShifter::tapAt (double distance, int writeIndex) const noexcept
{
    return frameTapAt (wrapPosition (writeIndex - distance, static_cast<double> (Nb)));
}

float WetOctaveShifter::renderGrains (const std::vector<float>& buffer, const Grains& g, bool up) const noexcept
{
    const float s1 = readCubicWrapped (buffer.data(), Nb, wi - grainDistance (g.phase, up));
    const float s2 = readCubicWrapped (buffer.data(), Nb, wi - grainDistance (g.q, up));
    return s1 * g.w1 + s2 * g.w2;
}

void WetOctaveShifter::warmUpOctaveUp() noexcept
{
    // The low-pass forgets where it started within upSettling samples, so running it over the
    // octave-up grains of that many past samples, still in the buffer, gives the state it would
    // have had from running all along.
    rebuildPreFiltered();
    auto& section = voiceFilters[0];
    section.clearLanes (0);

    for (int k = upSettling; k >= 1; --k)
    {
        const int writeIndex = wi - k < 0 ? wi - k + Nb : wi - k;
        const Grains g = Grains::at (frac (phaseUp - k * phaseStepUp));
        float grains[4];
        readCubicFramePair (preFilteredFrames.data(), tapAt (grainDistance (g.phase, true), writeIndex),
                            tapAt (grainDistance (g.q, true), writeIndex), grains);

        for (int lane = 0; lane < 2; ++lane)
        {
            const float x = grains[2 * lane] * g.w1 + grains[2 * lane + 1] * g.w2;
            const float y = section.b0[lane] * x + section.s1[lane];
            section.s1[lane] = section.b1[lane] * x - section.a1[lane] * y + section.s2[lane];
            section.s2[lane] = section.b2[lane] * x - section.a2[lane] * y;
        }
    }
    upResting = false;
}

void WetOctaveShifter::warmUpOctaveDown() noexcept
{
    // As for the octave-up voice: the high-pass forgets its start within downSettling samples, so
    // running it over that many past octave-down grains gives the state it would have now. The
    // steps are the running voice's own; the octave-up lanes of the first stage are put back after.
    for (auto& section : voiceFilters)
        section.clearLanes (2);
    auto& first = voiceFilters[0];
    const float upState[4] = {first.s1[0], first.s1[1], first.s2[0], first.s2[1]};

    // a span at a time, as in processSpan
    for (int k = downSettling; k >= 1; k -= maxSpan)
    {
        const int count = std::min (maxSpan, k);
        double phases[maxSpan + 1];
        for (int n = 0; n <= count; ++n)
            phases[n] = frac (phaseDown - (k - n) * phaseStepDown);

        alignas (16) float voices[maxSpan][4];
        for (int n = 0; n < count; ++n)
            voices[n][0] = voices[n][1] = 0.0f;
        grainVoice (rawFrames.data(), phases, count, wi - k < 0 ? wi - k + Nb : wi - k, false, voices, 2);
        filterSpan (voices, 0, count, true);
    }

    first.s1[0] = upState[0];
    first.s1[1] = upState[1];
    first.s2[0] = upState[2];
    first.s2[1] = upState[3];
    downResting = false;
}

OMBRELO_SAMPLE_STEP void WetOctaveShifter::updateLevels() noexcept
{
    const float previousNormal = normal, previousHigh = high, previousLow = low;
    normal = normal + (normalTarget - normal) * cl;
    high = high + (highTarget - high) * cl;
    low = low + (lowTarget - low) * cl;

    // A glide towards 0 stalls where its step rounds away (near 1e-35 with tiny values flushed to
    // zero, among the denormals without), so it would never reach the rest of its voice; below
    // 1e-30 it ends on 0, a change some 600 dB under the voice itself.
    if (highTarget == 0.0f && std::abs (high) < restingLevel)
        high = 0.0f;
    if (lowTarget == 0.0f && std::abs (low) < restingLevel)
        low = 0.0f;

    // settled levels keep their gain; the glide ends on exact values, so this holds for good
    if (normal != previousNormal || high != previousHigh || low != previousLow)
        levelGain = 1.0f / std::sqrt (std::max (normal * normal + high * high + low * low, 1.0f));
}

void WetOctaveShifter::process (float& l, float& r) noexcept
{
    processSpan (&l, &r, 1);
}

void WetOctaveShifter::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += spanLimit)
        processSpan (left + start, right + start, std::min (spanLimit, numSamples - start));
}

int WetOctaveShifter::glideLevels (SpanValues& span, int count) noexcept
{
    // A voice sounds while its level or its target is not 0. With a target of 0 a level that has
    // reached 0 stays there, so within a span each voice sounds for a leading run of samples.
    span.upCount = span.downCount = 0;
    if (levelsHeld || (normal == normalTarget && high == highTarget && low == lowTarget))
    {
        span.upCount = high != 0.0f || highTarget != 0.0f ? count : 0;
        span.downCount = low != 0.0f || lowTarget != 0.0f ? count : 0;
        return 0;
    }

    for (int i = 0; i < count; ++i)
    {
        if (high != 0.0f || highTarget != 0.0f)
            span.upCount = i + 1;
        if (low != 0.0f || lowTarget != 0.0f)
            span.downCount = i + 1;
        const float previousNormal = normal, previousHigh = high, previousLow = low;
        updateLevels();
        if (normal == previousNormal && high == previousHigh && low == previousLow)
        {
            // A glide can stall an ulp or so short of its target, where its step rounds away;
            // from the same values the next step does the same, so the levels hold from here on.
            levelsHeld = true;
            if (high != 0.0f || highTarget != 0.0f)
                span.upCount = count;
            if (low != 0.0f || lowTarget != 0.0f)
                span.downCount = count;
            for (int k = i; k < count; ++k)
            {
                span.high[k] = high;
                span.normal[k] = normal;
                span.low[k] = low;
                span.gain[k] = levelGain;
            }
            return count;
        }
        span.high[i] = high;
        span.normal[i] = normal;
        span.low[i] = low;
        span.gain[i] = levelGain;
    }
    return count;
}

void WetOctaveShifter::preFilterSpan (const float* left, const float* right, int count, float* outLeft,
                                      float* outRight) noexcept
{
    // the four one-poles of each channel, kept in registers over the span
    auto zl = preFilter[0], zr = preFilter[1];
    const float c = cp;
    for (int i = 0; i < count; ++i)
    {
        zl[0] = zl[0] + c * (left[i] - zl[0]);
        zr[0] = zr[0] + c * (right[i] - zr[0]);
        zl[1] = zl[1] + c * (zl[0] - zl[1]);
        zr[1] = zr[1] + c * (zr[0] - zr[1]);
        zl[2] = zl[2] + c * (zl[1] - zl[2]);
        zr[2] = zr[2] + c * (zr[1] - zr[2]);
        zl[3] = zl[3] + c * (zl[2] - zl[3]);
        zr[3] = zr[3] + c * (zr[2] - zr[3]);
        outLeft[i] = zl[3];
        outRight[i] = zr[3];
    }
    preFilter[0] = zl;
    preFilter[1] = zr;
}

#if !OMBRELO_SSE2
void WetOctaveShifter::grainPair (const double* phases, int writeIndex, bool up, GrainPair& pair) const noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        const int index = writeIndex + k < Nb ? writeIndex + k : 0;
        const Grains g = Grains::at (phases[k]);
        const FrameTap one = tapAt (grainDistance (g.phase, up), index), other = tapAt (grainDistance (g.q, up), index);
        pair.firstOne[k] = one.first;
        pair.fractionOne[k] = one.fraction;
        pair.firstOther[k] = other.first;
        pair.fractionOther[k] = other.fraction;
        pair.w1[k] = g.w1;
        pair.w2[k] = g.w2;
    }
}
#endif

void WetOctaveShifter::grainVoice (const float* frames, const double* phases, int count, int position, bool up,
                                   float (*voices)[4], int lane) const noexcept
{
    // Two samples at a time; phases holds one value past count.
#if OMBRELO_SSE2
    // the steps of Grains::at and tapAt for two samples at once, the same operations on each
    // value, kept in registers on their way to the reads
    const __m128d one = _mm_set1_pd (1.0), half = _mm_set1_pd (0.5);
    const __m128d window = _mm_set1_pd (static_cast<double> (W)), guardFrames = _mm_set1_pd (guard);
    const __m128d length = _mm_set1_pd (static_cast<double> (Nb));
    for (int i = 0; i < count; i += 2)
    {
        const __m128d phase = _mm_loadu_pd (phases + i);
        const __m128d cosines = cosineLanes<PairOps> (phase);
        __m128d q = _mm_add_pd (phase, half); // second grain, half a window later
        q = _mm_sub_pd (q, _mm_and_pd (_mm_cmpge_pd (q, one), one));

        // Hann weights of two grains half a window apart, for each sample (w1, w2, w1, w2)
        const __m128 w1 = _mm_cvtpd_ps (_mm_sub_pd (half, _mm_mul_pd (half, cosines)));
        const __m128 w2 = _mm_cvtpd_ps (_mm_add_pd (half, _mm_mul_pd (half, cosines)));
        const __m128 weights = _mm_unpacklo_ps (w1, w2);

        const int writeIndex = position + i < Nb ? position + i : position + i - Nb;
        const int nextIndex = writeIndex + 1 < Nb ? writeIndex + 1 : 0;
        const __m128d writes = _mm_setr_pd (static_cast<double> (writeIndex), static_cast<double> (nextIndex));
        const auto tap = [&] (__m128d grainPhase, __m128i& first, __m128& fraction)
        {
            const __m128d distance =
                _mm_add_pd (up ? _mm_sub_pd (window, _mm_mul_pd (grainPhase, window)) : _mm_mul_pd (grainPhase, window),
                            guardFrames);
            __m128d p = _mm_sub_pd (writes, distance);
            p = _mm_add_pd (p, _mm_and_pd (_mm_cmplt_pd (p, _mm_setzero_pd()), length));
            p = _mm_sub_pd (p, _mm_and_pd (_mm_cmpge_pd (p, length), length));
            const __m128i whole = _mm_cvttpd_epi32 (p);
            fraction = _mm_cvtpd_ps (_mm_sub_pd (p, _mm_cvtepi32_pd (whole)));
            first = _mm_add_epi32 (whole, whole);
        };
        __m128i firstOne, firstOther;
        __m128 fractionOne, fractionOther;
        tap (phase, firstOne, fractionOne);
        tap (q, firstOther, fractionOther);
        const __m128 fractions = _mm_unpacklo_ps (fractionOne, fractionOther);

        for (int k = 0; k < 2 && i + k < count; ++k)
        {
            const __m128 f = k == 0 ? _mm_movelh_ps (fractions, fractions) : _mm_movehl_ps (fractions, fractions);
            const __m128 w = k == 0 ? _mm_movelh_ps (weights, weights) : _mm_movehl_ps (weights, weights);
            const int a = _mm_cvtsi128_si32 (k == 0 ? firstOne : _mm_srli_si128 (firstOne, 4));
            const int b = _mm_cvtsi128_si32 (k == 0 ? firstOther : _mm_srli_si128 (firstOther, 4));
            // left 1, left 2, right 1, right 2, weighed, then each channel's two grains summed
            const __m128 weighed = _mm_mul_ps (cubicFramePairLanes (frames, a, b, f), w);
            const __m128 sums = _mm_add_ps (weighed, _mm_shuffle_ps (weighed, weighed, _MM_SHUFFLE (2, 3, 0, 1)));
            _mm_storel_pi (reinterpret_cast<__m64*> (voices[i + k] + lane),
                           _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (2, 0, 2, 0)));
        }
    }
#else
    for (int i = 0; i < count; i += 2)
    {
        GrainPair pair;
        grainPair (phases + i, position + i < Nb ? position + i : position + i - Nb, up, pair);

        for (int k = 0; k < 2 && i + k < count; ++k)
        {
            float grains[4];
            readCubicFramePair (frames, {pair.firstOne[k], pair.fractionOne[k]},
                                {pair.firstOther[k], pair.fractionOther[k]}, grains);
            voices[i + k][lane] = grains[0] * pair.w1[k] + grains[1] * pair.w2[k];
            voices[i + k][lane + 1] = grains[2] * pair.w1[k] + grains[3] * pair.w2[k];
        }
    }
#endif
}

void WetOctaveShifter::filterSpan (float (*voices)[4], int from, int to, bool cascade) noexcept
{
    // The octave-up lanes leave after the first section; the octave-down lanes pass all four. The
    // section states stay in registers over the run.
#if OMBRELO_SSE2
    __m128 s1[highPassSections], s2[highPassSections];
    for (size_t k = 0; k < highPassSections; ++k)
    {
        s1[k] = _mm_load_ps (voiceFilters[k].s1);
        s2[k] = _mm_load_ps (voiceFilters[k].s2);
    }
    const int sections = cascade ? highPassSections : 1;
    for (int i = from; i < to; ++i)
    {
        __m128 v = _mm_loadu_ps (voices[i]);
        __m128 upOut = v;
        for (int k = 0; k < sections; ++k)
        {
            const auto& f = voiceFilters[static_cast<size_t> (k)];
            const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_load_ps (f.b0), v), s1[k]);
            s1[k] =
                _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_load_ps (f.b1), v), _mm_mul_ps (_mm_load_ps (f.a1), y)), s2[k]);
            s2[k] = _mm_sub_ps (_mm_mul_ps (_mm_load_ps (f.b2), v), _mm_mul_ps (_mm_load_ps (f.a2), y));
            v = y;
            if (k == 0)
                upOut = y;
        }
        // lanes 0, 1 from the first section, lanes 2, 3 from the last one run
        _mm_storeu_ps (voices[i], _mm_shuffle_ps (upOut, v, _MM_SHUFFLE (3, 2, 1, 0)));
    }
    for (size_t k = 0; k < highPassSections; ++k)
    {
        _mm_store_ps (voiceFilters[k].s1, s1[k]);
        _mm_store_ps (voiceFilters[k].s2, s2[k]);
    }
#else
    const int sections = cascade ? highPassSections : 1;
    for (int i = from; i < to; ++i)
    {
        float v[4] = {voices[i][0], voices[i][1], voices[i][2], voices[i][3]};
        for (int k = 0; k < sections; ++k)
        {
            auto& f = voiceFilters[static_cast<size_t> (k)];
            for (int lane = 0; lane < 4; ++lane)
            {
                const float y = f.b0[lane] * v[lane] + f.s1[lane];
                f.s1[lane] = f.b1[lane] * v[lane] - f.a1[lane] * y + f.s2[lane];
                f.s2[lane] = f.b2[lane] * v[lane] - f.a2[lane] * y;
                v[lane] = y;
            }
            if (k == 0)
            {
                voices[i][0] = v[0];
                voices[i][1] = v[1];
            }
        }
        voices[i][2] = v[2];
        voices[i][3] = v[3];
    }
#endif
}

void WetOctaveShifter::processSpan (float* left, float* right, int count) noexcept
{
    SpanValues span;
    const int gliding = glideLevels (span, count);
    const int upCount = span.upCount, downCount = span.downCount;

    const int position = wi;
    rawFrames.write (position, left, right, count);

    // lanes: octave-up left, right, octave-down left, right; a voice that does not sound stays
    // at 0, and so does the octave-up pre-filter: its past is rebuilt from the raw frames when the
    // voice comes back
    alignas (16) float voices[maxSpan][4];
    // the lanes the grains do not write (none where both voices sound for the whole span), unless
    // the mix below goes without them
    const bool silentVoices = upCount == 0 && downCount == 0 && gliding == 0;
    for (int i = silentVoices ? count : upCount; i < count; ++i)
        voices[i][0] = voices[i][1] = 0.0f;
    for (int i = silentVoices ? count : downCount; i < count; ++i)
        voices[i][2] = voices[i][3] = 0.0f;

    // Both channels share the grain phases, windows and read positions.
    double phasesUp[maxSpan + 1], phasesDown[maxSpan + 1];
    for (int i = 0; i < count; ++i)
    {
        phasesUp[i] = phaseUp;
        phasesDown[i] = phaseDown;
        phaseUp = fracOfStep (phaseUp + phaseStepUp);
        phaseDown = fracOfStep (phaseDown + phaseStepDown);
    }
    phasesUp[count] = phaseUp;
    phasesDown[count] = phaseDown;

    if (upCount > 0)
    {
        float preLeft[maxSpan], preRight[maxSpan];
        preFilterSpan (left, right, upCount, preLeft, preRight);
        preFilteredFrames.write (position, preLeft, preRight, upCount);
        grainVoice (preFilteredFrames.data(), phasesUp, upCount, position, true, voices, 0);
    }
    // at rest the octave-down voice's output, times its level of exactly 0, adds nothing, so
    // neither its grains nor its high-pass need to run
    if (downCount > 0)
        grainVoice (rawFrames.data(), phasesDown, downCount, position, false, voices, 2);

    // The filters run up to where each voice stops; a voice that stops leaves its lanes cleared,
    // and it is warmed up again once its level rises.
    const auto restAt = [this, upCount, downCount, count] (int stop)
    {
        if (upCount == stop && upCount < count)
        {
            voiceFilters[0].clearLanes (0);
            upResting = true;
        }
        if (downCount == stop && downCount < count)
        {
            for (auto& section : voiceFilters)
                section.clearLanes (2);
            downResting = true;
        }
    };
    const int both = std::min (upCount, downCount), either = std::max (upCount, downCount);
    filterSpan (voices, 0, both, true);
    restAt (both);
    filterSpan (voices, both, either, downCount > upCount);
    if (either != both)
        restAt (either);

    wi = position + count < Nb ? position + count : position + count - Nb;

    if (silentVoices)
    {
        const float n = normal, g = levelGain;
        for (int i = 0; i < count; ++i)
        {
            left[i] = (0.0f * high + left[i] * n + 0.0f * low) * g;
            right[i] = (0.0f * high + right[i] * n + 0.0f * low) * g;
        }
        return;
    }

    if (gliding == 0)
    {
        const float h = high, n = normal, lo = low, g = levelGain;
        for (int i = 0; i < count; ++i)
        {
            left[i] = (voices[i][0] * h + left[i] * n + voices[i][2] * lo) * g;
            right[i] = (voices[i][1] * h + right[i] * n + voices[i][3] * lo) * g;
        }
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float h = span.high[i], n = span.normal[i], lo = span.low[i], g = span.gain[i];
        left[i] = (voices[i][0] * h + left[i] * n + voices[i][2] * lo) * g;
        right[i] = (voices[i][1] * h + right[i] * n + voices[i][3] * lo) * g;
    }
}
} // namespace ombrelo::dsp
