#include "WetOctaveShifter.h"

#include "DspMath.h"
#include "Lanes.h"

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
    OMBRELO_SAMPLE_STEP Double2 cosineLanes (Double2 t) noexcept
    {
        const auto k = [] (double c) { return Double2::splat (c); };
        const Double2 half = k (0.5);
        Double2 a = abs (t - half);
        const Double2 beyondQuarter = greaterThan (a, k (0.25));
        a = select (beyondQuarter, half - a, a);
        const Double2 sign = select (beyondQuarter, k (1.0), k (-1.0));

        const Double2 x = k (twoPi) * a;
        const Double2 y = x * x;
        const Double2 y2 = y * y;
        const Double2 y4 = y2 * y2;
        const Double2 y6 = y4 * y2;
        const auto pair = [&] (int n) { return k (cosineTerms[n]) * y + k (cosineTerms[n + 1]); };
        const Double2 top = pair (0) * y2 + pair (2);    // y^9 .. y^6 terms over y^6
        const Double2 middle = pair (4) * y2 + pair (6); // y^5 .. y^2 terms over y^2
        const Double2 series = top * y6 + (middle * y2 + pair (8));
        return sign * (k (1.0) + y * series);
    }
} // namespace

void WetOctaveShifter::cosinesOfTurns (const double* turns, double* cosines) noexcept
{
    cosineLanes (Double2::load (turns)).store (cosines);
}

void WetOctaveShifter::prepare (const StageSetup& setup)
{
    rate = setup.sampleRate;
    windowLength = std::max (512, std::min (8192, roundHalfAway (0.08 * rate)));
    upSettling = octaveUpSettling (rate);
    downSettling = octaveDownSettling (rate);
    computeCoefficients();
    preSettling = preFilterSettling (preFilterCoefficient);
    // the block margin also holds the history that warms either voice's filters up; the reads
    // themselves do not depend on the length
    frameCount = std::max ({1, setup.maximumBlockSize, upSettling + preSettling, downSettling}) + windowLength + 48;
    // a span writes all its frames before it reads: the reads, at most a window + guard + 2 frames back,
    // must not meet the writes ahead of them
    spanLimit = std::max (1, std::min (chunkLength, frameCount - windowLength - guard - 8));
    phaseStepUp = 1.0 / windowLength;
    phaseStepDown = 0.5 / windowLength;

    rawFrames.setLength (frameCount);
    preFilteredFrames.setLength (frameCount);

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
    preFilterCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * std::min (0.2 * rate, 10000.0) / rate));
    levelGlide = onePoleCoefficient (0.025, rate);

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

    writePosition = 0;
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

void WetOctaveShifter::rebuildPreFiltered() noexcept
{
    // The pre-filter rests with the octave-up voice. Its output over the stretch the warm-up and
    // the coming reads reach back to is rebuilt from the raw frames, starting far enough before
    // it that its start state has faded out; it then carries on from where the rebuild ends.
    const int reach = upSettling + windowLength + guard + 8;
    for (auto& z : preFilter)
        z.fill (0.0f);

    // a span at a time, as in processSpan
    for (int k = reach + preSettling; k >= 1; k -= chunkLength)
    {
        const int count = std::min (chunkLength, k);
        const int position = writePosition - k < 0 ? writePosition - k + frameCount : writePosition - k;
        float rawLeft[chunkLength], rawRight[chunkLength], outLeft[chunkLength], outRight[chunkLength];
        for (int n = 0; n < count; ++n)
        {
            const float* frame = rawFrames.at (position + n < frameCount ? position + n : position + n - frameCount);
            rawLeft[n] = frame[0];
            rawRight[n] = frame[1];
        }
        preFilterSpan (rawLeft, rawRight, count, outLeft, outRight);

        const int kept = std::max (0, k - reach); // the samples before the stretch
        if (kept < count)
            preFilteredFrames.write (position + kept < frameCount ? position + kept : position + kept - frameCount,
                                     outLeft + kept, outRight + kept, count - kept);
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

void WetOctaveShifter::warmUpOctaveUp() noexcept
{
    // The low-pass forgets where it started within upSettling samples, so running it over the
    // octave-up grains of that many past samples, still in the buffer, gives the state it would
    // have had from running all along.
    rebuildPreFiltered();
    voiceFilters[0].clearLanes (0);
    replayVoice (true, upSettling);
    upResting = false;
}

void WetOctaveShifter::warmUpOctaveDown() noexcept
{
    // As for the octave-up voice: the high-pass forgets its start within downSettling samples, so
    // running it over that many past octave-down grains gives the state it would have now.
    for (auto& section : voiceFilters)
        section.clearLanes (2);
    replayVoice (false, downSettling);
    downResting = false;
}

void WetOctaveShifter::replayVoice (bool up, int samples) noexcept
{
    // The running voice's own steps, a span at a time as in processSpan. The first section also
    // holds the other voice's lanes, which are put back after.
    auto& first = voiceFilters[0];
    const int lane = up ? 0 : 2, other = 2 - lane;
    const float otherState[4] = {first.s1[other], first.s1[other + 1], first.s2[other], first.s2[other + 1]};
    const double phase = up ? phaseUp : phaseDown, phaseStep = up ? phaseStepUp : phaseStepDown;

    for (int k = samples; k >= 1; k -= chunkLength)
    {
        const int count = std::min (chunkLength, k);
        double phases[chunkLength + 1];
        for (int n = 0; n <= count; ++n)
            phases[n] = frac (phase - (k - n) * phaseStep);

        alignas (16) float voices[chunkLength][4];
        for (int n = 0; n < count; ++n)
            voices[n][other] = voices[n][other + 1] = 0.0f;
        grainVoice (up ? preFilteredFrames.data() : rawFrames.data(), phases, count,
                    writePosition - k < 0 ? writePosition - k + frameCount : writePosition - k, up, voices, lane);
        filterSpan (voices, 0, count, !up);
    }

    first.s1[other] = otherState[0];
    first.s1[other + 1] = otherState[1];
    first.s2[other] = otherState[2];
    first.s2[other + 1] = otherState[3];
}

OMBRELO_SAMPLE_STEP void WetOctaveShifter::updateLevels() noexcept
{
    const float previousNormal = normal, previousHigh = high, previousLow = low;
    normal = normal + (normalTarget - normal) * levelGlide;
    high = high + (highTarget - high) * levelGlide;
    low = low + (lowTarget - low) * levelGlide;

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
    const float c = preFilterCoefficient;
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

void WetOctaveShifter::grainVoice (const float* frames, const double* phases, int count, int position, bool up,
                                   float (*voices)[4], int lane) const noexcept
{
    // Two samples at a time, phases holds one value past count: their grain phases, windows and
    // taps in double lanes, kept in registers on their way to the reads.
    const auto k = [] (double c) { return Double2::splat (c); };
    const Double2 one = k (1.0), half = k (0.5), zero = k (0.0);
    const Double2 window = k (static_cast<double> (windowLength)), guardFrames = k (guard);
    const Double2 length = k (static_cast<double> (frameCount));
    for (int i = 0; i < count; i += 2)
    {
        const Double2 phase = Double2::load (phases + i);
        const Double2 cosines = cosineLanes (phase);
        Double2 q = phase + half; // second grain, half a window later
        q = q - bitAnd (greaterOrEqual (q, one), one);

        // Hann weights of two grains half a window apart, for each sample (w1, w2, w1, w2): the
        // second grain's cosine is the first one's negated, and the two weights sum to 1
        const Float4 weights = interleaveLow (toFloat (half - half * cosines), toFloat (half + half * cosines));

        const int writeIndex = position + i < frameCount ? position + i : position + i - frameCount;
        const int nextIndex = writeIndex + 1 < frameCount ? writeIndex + 1 : 0;
        const Double2 writes = Double2::set (static_cast<double> (writeIndex), static_cast<double> (nextIndex));
        const auto tap = [&] (Double2 grainPhase, Int4& first, Float4& fraction)
        {
            const Double2 distance = (up ? window - grainPhase * window : grainPhase * window) + guardFrames;
            Double2 p = writes - distance;
            // a read distance below the length wraps by at most one length either way
            p = p + bitAnd (lessThan (p, zero), length);
            p = p - bitAnd (greaterOrEqual (p, length), length);
            const Int4 whole = truncateToInt (p);
            fraction = toFloat (p - toDouble (whole));
            first = whole + whole;
        };
        Int4 firstOne, firstOther;
        Float4 fractionOne, fractionOther;
        tap (phase, firstOne, fractionOne);
        tap (q, firstOther, fractionOther);
        const Float4 fractions = interleaveLow (fractionOne, fractionOther);

        for (int n = 0; n < 2 && i + n < count; ++n)
        {
            const Float4 f = n == 0 ? lowHalfTwice (fractions) : highHalfTwice (fractions);
            const Float4 w = n == 0 ? lowHalfTwice (weights) : highHalfTwice (weights);
            const int a = n == 0 ? firstOne.lane<0>() : firstOne.lane<1>();
            const int b = n == 0 ? firstOther.lane<0>() : firstOther.lane<1>();
            // left 1, left 2, right 1, right 2, weighed, then each channel's two grains summed
            const Float4 weighed = cubicFramePairLanes (frames, a, b, f) * w;
            const Float4 sums = weighed + swapNeighbours (weighed);
            sums.storeEvenLanes (voices[i + n] + lane);
        }
    }
}

void WetOctaveShifter::filterSpan (float (*voices)[4], int from, int to, bool cascade) noexcept
{
    // The octave-up lanes leave after the first section; the octave-down lanes pass all four. The
    // section states stay in registers over the run.
    Float4 s1[highPassSections], s2[highPassSections];
    for (size_t k = 0; k < highPassSections; ++k)
    {
        s1[k] = Float4::load (voiceFilters[k].s1);
        s2[k] = Float4::load (voiceFilters[k].s2);
    }
    const int sections = cascade ? highPassSections : 1;
    for (int i = from; i < to; ++i)
    {
        Float4 v = Float4::load (voices[i]);
        Float4 upOut = v;
        for (int k = 0; k < sections; ++k)
        {
            const auto& f = voiceFilters[static_cast<size_t> (k)];
            const Float4 y = Float4::load (f.b0) * v + s1[k];
            s1[k] = Float4::load (f.b1) * v - Float4::load (f.a1) * y + s2[k];
            s2[k] = Float4::load (f.b2) * v - Float4::load (f.a2) * y;
            v = y;
            if (k == 0)
                upOut = y;
        }
        // lanes 0, 1 from the first section, lanes 2, 3 from the last one run
        lowHalfThenHigh (upOut, v).store (voices[i]);
    }
    for (size_t k = 0; k < highPassSections; ++k)
    {
        s1[k].store (voiceFilters[k].s1);
        s2[k].store (voiceFilters[k].s2);
    }
}

void WetOctaveShifter::processSpan (float* left, float* right, int count) noexcept
{
    SpanValues span;
    const int gliding = glideLevels (span, count);
    const int upCount = span.upCount, downCount = span.downCount;

    const int position = writePosition;
    rawFrames.write (position, left, right, count);

    // lanes: octave-up left, right, octave-down left, right; a voice that does not sound stays
    // at 0, and so does the octave-up pre-filter: its past is rebuilt from the raw frames when the
    // voice comes back
    alignas (16) float voices[chunkLength][4];
    // the lanes the grains do not write (none where both voices sound for the whole span), unless
    // the mix below goes without them
    const bool silentVoices = upCount == 0 && downCount == 0 && gliding == 0;
    for (int i = silentVoices ? count : upCount; i < count; ++i)
        voices[i][0] = voices[i][1] = 0.0f;
    for (int i = silentVoices ? count : downCount; i < count; ++i)
        voices[i][2] = voices[i][3] = 0.0f;

    // Both channels share the grain phases, windows and read positions.
    double phasesUp[chunkLength + 1], phasesDown[chunkLength + 1];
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
        float preLeft[chunkLength], preRight[chunkLength];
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

    writePosition = position + count < frameCount ? position + count : position + count - frameCount;

    // the three voices at their levels, under the gain that keeps their total power at most 1
    const auto mix = [] (float up, float unshifted, float down, float h, float n, float lo, float g)
    { return (up * h + unshifted * n + down * lo) * g; };

    if (silentVoices)
    {
        // The shifted voices are 0 here and their grains were not read. They still go through the
        // mix: +0 plus -0 is +0, so without them a -0 input would come out as -0, not as +0.
        const float n = normal, g = levelGain, h = high, lo = low;
        for (int i = 0; i < count; ++i)
        {
            left[i] = mix (0.0f, left[i], 0.0f, h, n, lo, g);
            right[i] = mix (0.0f, right[i], 0.0f, h, n, lo, g);
        }
        return;
    }

    if (gliding == 0)
    {
        const float h = high, n = normal, lo = low, g = levelGain;
        for (int i = 0; i < count; ++i)
        {
            left[i] = mix (voices[i][0], left[i], voices[i][2], h, n, lo, g);
            right[i] = mix (voices[i][1], right[i], voices[i][3], h, n, lo, g);
        }
        return;
    }

    for (int i = 0; i < count; ++i)
    {
        const float h = span.high[i], n = span.normal[i], lo = span.low[i], g = span.gain[i];
        left[i] = mix (voices[i][0], left[i], voices[i][2], h, n, lo, g);
        right[i] = mix (voices[i][1], right[i], voices[i][3], h, n, lo, g);
    }
}
} // namespace ombrelo::dsp
