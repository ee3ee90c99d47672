#include "TapeAge.h"

#include "DspMath.h"
#include "Lanes.h"
#include "StereoFrames.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace ombrelo::dsp
{
namespace
{
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double ln10 = 2.30258509299404568402;

    struct InverseFactorials
    {
        double values[20];

        constexpr InverseFactorials() : values()
        {
            double factorial = 1.0;
            for (int k = 0; k < 20; ++k)
            {
                factorial *= k > 0 ? k : 1;
                values[k] = 1.0 / factorial;
            }
        }
    };
    constexpr InverseFactorials inverseFactorials;

    constexpr int largestPowerOfTwoBelow (int n)
    {
        return n <= 2 ? 1 : 2 * largestPowerOfTwoBelow ((n + 1) / 2);
    }
    constexpr int log2Of (int powerOfTwo)
    {
        return powerOfTwo <= 1 ? 0 : 1 + log2Of (powerOfTwo / 2);
    }

    template <typename Value>
    inline Value constantLanes (double c) noexcept
    {
        if constexpr (std::is_same_v<Value, double>)
            return c;
        else
            return Value::splat (c);
    }

    // sum of c[k] x^k for k < n with squares[j] = x^(2^j): the lower and the upper part summed
    // separately (Estrin), fewer dependent steps than Horner's rule where a sample waits for it
    template <int n, typename Value>
    inline Value estrin (const double* c, const Value* squares) noexcept
    {
        if constexpr (n == 1)
            return constantLanes<Value> (c[0]);
        else
        {
            constexpr int lower = largestPowerOfTwoBelow (n);
            return estrin<lower> (c, squares) + estrin<n - lower> (c + lower, squares) * squares[log2Of (lower)];
        }
    }

    template <int n, typename Value>
    inline Value polynomial (const double* c, Value x) noexcept
    {
        constexpr int levels = log2Of (largestPowerOfTwoBelow (n)) + 1;
        Value squares[levels];
        squares[0] = x;
        for (int j = 1; j < levels; ++j)
            squares[j] = squares[j - 1] * squares[j - 1];
        return estrin<n> (c, squares);
    }

    // Taylor terms of sin (x) / x - 1 over x^2, up to the 21st power of x: below 1e-17 on [0, pi/2].
    constexpr double sineTerms[] = {-1.0 / 6.0,
                                    1.0 / 120.0,
                                    -1.0 / 5040.0,
                                    1.0 / 362880.0,
                                    -1.0 / 39916800.0,
                                    1.0 / 6227020800.0,
                                    -1.0 / 1307674368000.0,
                                    1.0 / 355687428096000.0,
                                    -1.0 / 121645100408832000.0,
                                    1.0 / 51090942171709440000.0};

    // The dropout gains of two samples at once: 10^(-depth sin^2 (pi x) / 20), where x runs from 0
    // to 1 over the dropout. Real division: an integer ratio would sit at 0 for the whole dip.
    OMBRELO_SAMPLE_STEP void dropoutCurvePair (const int* remaining, const int* length, const float* depthDb,
                                               float* gains) noexcept
    {
        const auto span = [] (int l) { return static_cast<double> (l >= 3 ? l - 1 : 1); };
        const Double2 x = Double2::set (static_cast<double> (length[0] - remaining[0]),
                                        static_cast<double> (length[1] - remaining[1])) /
                          Double2::set (span (length[0]), span (length[1]));
        // sin (pi x) = sin (pi (1 - x)): the series runs on the nearer half
        const Double2 a = Double2::splat (pi) * min (Double2::splat (1.0) - x, x);
        const Double2 a2 = a * a;
        const Double2 sine = a + a * a2 * polynomial<10> (sineTerms, a2);
        // at most 6 dB deep, so exp of an argument in [-0.7, 0]
        const Double2 depth = Double2::set (static_cast<double> (-depthDb[0]), static_cast<double> (-depthDb[1]));
        const Double2 gain =
            polynomial<18> (inverseFactorials.values, depth * (sine * sine) * Double2::splat (ln10 / 20.0));
        const Float4 rounded = toFloat (gain);
        gains[0] = rounded.lane<0>();
        gains[1] = rounded.lane<1>();
    }

    OMBRELO_SAMPLE_STEP float dropoutCurve (int remaining, int length, float depthDb) noexcept
    {
        const int remainings[2] = {remaining, remaining}, lengths[2] = {length, length};
        const float depths[2] = {depthDb, depthDb};
        float gains[2];
        dropoutCurvePair (remainings, lengths, depths, gains);
        return gains[0];
    }

    OMBRELO_SAMPLE_STEP double speedCurve (double cents) noexcept
    {
        // |cents| <= 31 keeps the argument of exp within 0.018, where eight Taylor terms are enough
        return polynomial<8> (inverseFactorials.values, cents * (ln2 / 1200.0));
    }
} // namespace

void TapeAge::prepare (const StageSetup& setup)
{
    rate = setup.sampleRate;
    centreDistance = 0.045 * rate;
    distanceSwing = 0.035 * rate;
    shortestDistance = std::max (centreDistance - distanceSwing, 8.0);
    longestDistance = centreDistance + distanceSwing;
    centring = 8.0 / std::max (distanceSwing, 1.0);
    tapeLength = std::max (1, setup.maximumBlockSize) + static_cast<int> (std::ceil (0.08 * rate)) + 8;

    tape.setLength (tapeLength);
    // a span writes its samples before it reads: the reads, at most longestDistance + 1 back, must not meet
    // the writes ahead of them
    spanLimit = std::max (1, std::min (chunkLength, tapeLength - static_cast<int> (std::ceil (longestDistance)) - 2));

    motionGlide = onePoleCoefficient (0.04, rate);
    wowSlow = onePoleCoefficient (0.18, rate);
    wowFast = onePoleCoefficient (0.055, rate);
    flutterSlow = onePoleCoefficient (0.028, rate);
    flutterFast = onePoleCoefficient (0.01, rate);

    reset();
}

void TapeAge::reset() noexcept
{
    tape.clear();

    wandering = Wander{};
    wandering.distance = centreDistance;
    restingDistance = std::numeric_limits<double>::quiet_NaN();
    writePosition = 0;
    motionTarget = motion = 0.0f;
    dropoutTimer = std::max (1, roundHalfAway (rate));
    dropoutRemaining = dropoutLength = 0;
    dropoutDepth = 0.0f;
    currentDropoutGain = 1.0f;

    // Re-seeded so the wear repeats from every start.
    wandering.random.state = seed;
    curves = MotionCurves{};
}

void TapeAge::setMotion (float motionPercent) noexcept
{
    motionTarget = clampValue (motionPercent * 0.01f, 0.0f, 1.0f);
}

float TapeAge::dropoutGain (int remaining, int length, float depthDb) noexcept
{
    return dropoutCurve (remaining, length, depthDb);
}

double TapeAge::speedRatio (double cents) noexcept
{
    return speedCurve (cents);
}

void TapeAge::process (float& l, float& r) noexcept
{
    processSpan (&l, &r, 1);
}

void TapeAge::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += spanLimit)
        processSpan (left + start, right + start, std::min (spanLimit, numSamples - start));
}

TapeAge::GapBounds TapeAge::gapBounds (float m, float e) noexcept
{
    // in seconds, pulled towards 0.16 .. 0.85 by the extreme share
    const float a = 0.7f + 8.0f * (1.0f - m);
    const float b = 2.8f + 18.0f * (1.0f - m);
    return {a + (0.16f - a) * e, b + (0.85f - b) * e};
}

void TapeAge::drawDropout (float e, DspRandom& generator) noexcept
{
    const float u1 = generator.peek (1);
    const float u2 = generator.peek (2);
    const float u3 = generator.peek (3);

    const float p = std::pow (motion, 0.8f);
    const GapBounds gap = gapBounds (motion, e);
    const float aE = gap.shortest, bE = gap.longest;

    const float lo = 0.035f + 0.065f * e;
    const float span = std::max (0.08f + 0.62f * p - lo, 0.0f);

    dropoutTimer = std::max (1, roundHalfAway ((aE + (bE - aE) * u3) * rate));
    dropoutLength = dropoutRemaining = std::max (2, roundHalfAway ((lo + span * u1) * rate));

    const float q = 0.35f + 0.45f * e;
    dropoutDepth = 6.0f * p * (q + (1.0f - q) * u2);

    generator.advance (3);
}

OMBRELO_SAMPLE_STEP void TapeAge::followMotion() noexcept
{
    motion = motion + (motionTarget - motion) * motionGlide;

    // everything that follows from the motion alone, while it moves
    if (motion != curves.motion)
    {
        curves.motion = motion;
        const float share = clampValue ((motion - 0.65f) / 0.35f, 0.0f, 1.0f);
        curves.extreme = share * share;
        curves.rootMotion = std::sqrt (motion);
        curves.wowGlide = wowSlow + (wowFast - wowSlow) * curves.extreme;
        curves.flutterGlide = flutterSlow + (flutterFast - flutterSlow) * curves.extreme;
        curves.longestGap = std::max (1, roundHalfAway (gapBounds (motion, curves.extreme).longest * rate));
    }
}

OMBRELO_SAMPLE_STEP void TapeAge::drawTarget (DspRandom& random, float& target, int& hold, float depthCents,
                                              float shortestHold, float longestHold) const noexcept
{
    const float u1 = random.peek (1);
    const float u2 = random.peek (2);
    target = (2.0f * u1 - 1.0f) * depthCents;
    const float seconds = shortestHold + (longestHold - shortestHold) * u2;
    hold = std::max (1, roundHalfAway (seconds * rate));
    random.advance (2);
}

OMBRELO_SAMPLE_STEP void TapeAge::wowAndFlutter (Wander& s, float e) const noexcept
{
    // new targets, deeper and held for shorter at the extreme end of the motion
    if (s.wowHold-- <= 1)
        drawTarget (s.random, s.wowTarget, s.wowHold, 22.0f + 9.0f * e, 0.45f - 0.33f * e, 1.8f - 1.25f * e);
    if (s.flutterHold-- <= 1)
        drawTarget (s.random, s.flutterTarget, s.flutterHold, 9.0f + 18.0f * e, 0.055f - 0.043f * e,
                    0.22f - 0.155f * e);

    s.wow = s.wow + (s.wowTarget - s.wow) * curves.wowGlide;
    s.flutter = s.flutter + (s.flutterTarget - s.flutter) * curves.flutterGlide;
}

OMBRELO_SAMPLE_STEP void TapeAge::moveReadDistance (Wander& s) const noexcept
{
    // The second term pulls the delay back towards its centre.
    const double cents =
        clampValue ((s.wow + s.flutter) * curves.rootMotion + (s.distance - centreDistance) * centring, -31.0, 31.0);

    // A positive offset shortens the delay: faster and higher.
    s.distance = s.distance + 1.0 - speedCurve (cents);

    // At a bound the wow turns back into the range.
    if (s.distance <= shortestDistance)
    {
        s.distance = shortestDistance;
        s.wowTarget = -std::abs (s.wowTarget);
    }
    else if (s.distance >= longestDistance)
    {
        s.distance = longestDistance;
        s.wowTarget = std::abs (s.wowTarget);
    }
}

void TapeAge::processSpan (float* left, float* right, int count) noexcept
{
    if (count <= 0)
        return;
    if (motion == 0.0f && motionTarget == 0.0f)
    {
        restSpan (left, right, count);
        return;
    }

    // First the motion, sample by sample as each step needs the one before, then the dropout
    // gains, then the reads and the mix.
    double distances[chunkLength];
    float motions[chunkLength], gains[chunkLength];
    int remaining[chunkLength], lengths[chunkLength];
    // the wandering state in a local for the span, so that it stays in registers
    Wander s = wandering;
    for (int i = 0; i < count; ++i)
    {
        followMotion();
        const float e = curves.extreme;
        wowAndFlutter (s, e);
        moveReadDistance (s);

        remaining[i] = dropoutRemaining;
        lengths[i] = dropoutLength;
        gains[i] = 1.0f;
        if (dropoutRemaining > 0)
        {
            gains[i] = dropoutDepth; // the depth of this dropout, its gain follows below
            --dropoutRemaining;
        }
        else if (motion < 0.001f)
            dropoutTimer = 1; // draw as soon as the motion becomes audible
        else
        {
            // A gap drawn at a lower motion (the first one is drawn as the motion leaves 0) never
            // outlasts the longest gap of the present motion.
            dropoutTimer = std::min (dropoutTimer, curves.longestGap);
            if (dropoutTimer-- <= 1)
            {
                // on a copy of the generator, so the wandering state never leaves its registers
                DspRandom generator = s.random;
                drawDropout (e, generator);
                s.random = generator;
            }
        }

        motions[i] = motion;
        distances[i] = s.distance;
    }
    wandering = s;

    // the dropout gains two samples at a time; an odd last sample is computed twice
    for (int i = 0; i < count; i += 2)
    {
        const int j = i + 1 < count ? i + 1 : i;
        if (remaining[i] > 0 || remaining[j] > 0)
        {
            const int pairRemaining[2] = {remaining[i], remaining[j]}, pairLength[2] = {lengths[i], lengths[j]};
            const float pairDepth[2] = {gains[i], gains[j]};
            float pairGain[2];
            dropoutCurvePair (pairRemaining, pairLength, pairDepth, pairGain);
            gains[i] = remaining[i] > 0 ? pairGain[0] : 1.0f;
            gains[j] = remaining[j] > 0 ? pairGain[1] : 1.0f;
        }
        currentDropoutGain = gains[j];
    }

    // The span is recorded first: its reads, at least shortestDistance back, never reach what it writes.
    const int start = writePosition;
    tape.write (start, left, right, count);
    writePosition = start + count < tapeLength ? start + count : start + count - tapeLength;

    // Two samples at a time: the taps of both, then the cubic reads of both channels at once.
    const float* frames = tape.data();
    // the positions in double, then left i, left j, right i, right j for the reads and the mix
    const Double2 length = Double2::splat (static_cast<double> (tapeLength)), zero = Double2::splat (0.0);
    for (int i = 0; i < count; i += 2)
    {
        const bool pair = i + 1 < count;
        const int j = pair ? i + 1 : i; // an odd last sample reads twice
        const int writeIndex = start + i < tapeLength ? start + i : start + i - tapeLength;
        const int nextIndex = !pair ? writeIndex : writeIndex + 1 < tapeLength ? writeIndex + 1 : 0;
        Double2 p = Double2::set (static_cast<double> (writeIndex), static_cast<double> (nextIndex)) -
                    Double2::set (distances[i], distances[j]);
        // a read distance below the length wraps by at most one length either way
        p = p + bitAnd (lessThan (p, zero), length);
        p = p - bitAnd (greaterOrEqual (p, length), length);
        const Int4 whole = truncateToInt (p);
        const Float4 fraction = toFloat (p - toDouble (whole));
        const Int4 first = whole + whole;
        const Float4 reads = cubicFramePairLanes (frames, first.lane<0>(), first.lane<1>(), lowHalfTwice (fraction));

        const Float4 x = Float4::set (left[i], left[j], right[i], right[j]);
        const Float4 share = Float4::set (motions[i], motions[j], motions[i], motions[j]);
        const Float4 gain = Float4::set (gains[i], gains[j], gains[i], gains[j]);
        const Float4 mixed = x + share * (gain * reads - x);
        // Without motion the mix returns its input as it is.
        const Float4 out = select (notEqual (share, Float4::splat (0.0f)), mixed, x);
        left[i] = out.lane<0>();
        right[i] = out.lane<2>();
        if (pair)
        {
            left[j] = out.lane<1>();
            right[j] = out.lane<3>();
        }
    }
}

void TapeAge::restSpan (const float* left, const float* right, int count) noexcept
{
    // Motion at exactly 0: the output is the input. The tape still records, the wow and flutter
    // still wander and the read distance still moves back to where it rests, all as they would
    // sample by sample, so that a motion that comes back finds them where it would have.
    Wander s = wandering;
    for (int i = 0; i < count; ++i)
    {
        followMotion();
        wowAndFlutter (s, curves.extreme);

        // Without motion the step of the distance depends on the distance alone; once a step
        // leaves it where it was, inside its range, every later one does too.
        if (s.distance != restingDistance)
        {
            const double before = s.distance;
            moveReadDistance (s);
            if (s.distance == before && s.distance > shortestDistance && s.distance < longestDistance)
                restingDistance = s.distance;
        }

        if (dropoutRemaining > 0)
        {
            currentDropoutGain = dropoutCurve (dropoutRemaining, dropoutLength, dropoutDepth);
            --dropoutRemaining;
        }
        else
        {
            currentDropoutGain = 1.0f;
            dropoutTimer = 1;
        }
    }
    wandering = s;

    tape.write (writePosition, left, right, count);
    writePosition = writePosition + count < tapeLength ? writePosition + count : writePosition + count - tapeLength;
}
} // namespace ombrelo::dsp
