#include "AgeColoration.h"

#include "support/Noise.h"
#include "support/UlpDistance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
using namespace ombrelo::dsp;
using ombrelo::test::Noise;
using ombrelo::test::ulpDistance;

class AgeColorationTest : public ::testing::Test
{
protected:
    void SetUp() override { age.prepare ({48000.0, 512}); }
    AgeColoration age;
};

TEST_F (AgeColorationTest, AgeZeroLeavesTheWetUntouchedAndTheHeadsInPlace)
{
    Noise noise (777u);
    for (int n = 0; n < 48000; ++n)
    {
        age.updateWander (0.0f);
        ASSERT_EQ (age.readOffset (0.0f), 0.0) << n;

        // The two channels get different levels, so swapped or mixed channels would fail the exact
        // comparison.
        const float l = noise.bipolar() * 2.0f, r = noise.bipolar() * 0.1f;
        float outL = l, outR = r;
        age.colour (0.0f, outL, outR);
        ASSERT_EQ (outL, l) << n;
        ASSERT_EQ (outR, r) << n;
    }
}

TEST_F (AgeColorationTest, FeedbackSaturationActsAtEveryAge)
{
    struct Case
    {
        float G, input, expected, tolerance;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.92f, 0.005f}, // 2 % saturated blend and 1/(1 + 0.08|y|)
        {0.0f, 0.0f, 0.0f, 1e-8f},   // through zero, up to the rounding of tanh(0.035)
        {1.0f, 0.0f, 0.0f, 1e-8f},
        {1.0f, 1.0f, 0.578f, 0.005f}, // drive 3.52, 40 % saturated, 1/(1 + 0.32|y|)
    };

    for (const auto& c : cases)
    {
        // Drops the midpoint memory of the previous case, which had another input and perhaps
        // another G.
        age.reset();
        float l = 0.0f, r = 0.0f;
        for (int n = 0; n < 4; ++n) // steady input: the midpoint memory settles after one sample
        {
            // The call overwrites both samples, so they are loaded again; otherwise each pass
            // would saturate the previous output instead of a steady input.
            l = r = c.input;
            age.feedbackSaturate (c.G, l, r);
        }
        EXPECT_NEAR (l, c.expected, c.tolerance) << "G " << c.G << ", in " << c.input;
        EXPECT_EQ (l, r);
    }
}

TEST_F (AgeColorationTest, FullAgeKeepsLoudnessGainInRangeAndSilenceHoldsIt)
{
    Noise noise (777u);
    // State is not reset between runs, so each level starts from the envelopes the last one left.
    // A failed ASSERT leaves only this lambda, not the test.
    auto run = [&] (float level, int samples)
    {
        float lo = 1e9f, hi = -1e9f;
        for (int n = 0; n < samples; ++n)
        {
            float l = noise.bipolar() * level, r = noise.bipolar() * level;
            age.colour (1.0f, l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            lo = std::min (lo, age.getLoudnessGain());
            hi = std::max (hi, age.getLoudnessGain());
        }
        EXPECT_GE (lo, 0.5f) << level;
        EXPECT_LE (hi, 4.0f) << level;
    };

    run (4.0f, 96000); // hard drive pulls the output power down
    run (0.001f, 96000);
    run (0.0f, 480000); // 10 s of silence: both envelopes fall below 1e-9

    // Taken once the envelopes have died away; another second of silence must leave the gain bit
    // for bit the same.
    const float heldGain = age.getLoudnessGain();
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        l = r = 0.0f;
        age.colour (1.0f, l, r);
    }
    EXPECT_EQ (age.getLoudnessGain(), heldGain);
    EXPECT_NEAR (l, 0.0f, 1e-8f);
}

TEST_F (AgeColorationTest, ResetReplaysTheSameWander)
{
    auto record = [&]
    {
        std::vector<double> offsets;
        for (int n = 0; n < 3 * 48000; ++n)
        {
            age.updateWander (1.0f);
            offsets.push_back (age.readOffset (1.0f));
        }
        return offsets;
    };

    const auto first = record();
    age.reset();
    const auto second = record();
    // Exact equality over three seconds: reset has to restore everything the wander is computed
    // from.
    ASSERT_EQ (first, second);

    double lo = 0.0, hi = 0.0;
    for (const double m : first)
    {
        lo = std::min (lo, m);
        hi = std::max (hi, m);
    }
    // A wander stuck at 0 would replay perfectly too, so it must also swing past 0.5 both ways
    // while staying within 20.
    EXPECT_LT (lo, -0.5);
    EXPECT_GT (hi, 0.5);
    EXPECT_GE (lo, -20.0);
    EXPECT_LE (hi, 20.0);
}

TEST_F (AgeColorationTest, ForgettingContentLeavesTheWanderRunning)
{
    for (int n = 0; n < 10000; ++n)
        age.updateWander (1.0f);
    const double before = age.readOffset (1.0f);

    float l = 0.8f, r = 0.8f;
    age.colour (1.0f, l, r);
    age.forgetContent();
    EXPECT_EQ (age.readOffset (1.0f), before);
    EXPECT_EQ (age.getLoudnessGain(), 1.0f);

    // the tone state starts again from 0: the first output after the forget is the fresh one
    AgeColoration fresh;
    fresh.prepare ({48000.0, 512});
    float l1 = 0.3f, r1 = 0.3f, l2 = 0.3f, r2 = 0.3f;
    age.colour (1.0f, l1, r1);
    fresh.colour (1.0f, l2, r2);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

// The farthest, in ulps, that the shaper's lane tanh has come from the exact tanh over the sets of
// four it was given, and where.
struct WorstTanhUlps
{
    void check (const float (&in)[4])
    {
        float out[4];
        AgeColoration::tanh4 (in, out);
        for (int k = 0; k < 4; ++k)
        {
            const long d = ulpDistance (out[k], static_cast<float> (std::tanh (static_cast<double> (in[k]))));
            if (d > ulps)
            {
                ulps = d;
                at = in[k];
            }
        }
    }

    long ulps = 0;
    float at = 0.0f;
};

TEST (AgeColorationMath, ShaperTanhStaysWithinOneUlpOfTheExactValue)
{
    // geometric sweep from below one ulp of the bias to far into saturation, both signs, four
    // lanes with different values so a lane mix-up shows
    WorstTanhUlps worst;
    for (double x = 1e-8; x < 40.0; x *= 1.0001)
        worst.check ({static_cast<float> (x), static_cast<float> (-x), static_cast<float> (x * 0.5),
                      static_cast<float> (-x * 0.25)});
    EXPECT_LE (worst.ulps, 1) << "at " << worst.at;

    const float inf = std::numeric_limits<float>::infinity();
    const float edges[4] = {0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    float out[4];
    AgeColoration::tanh4 (edges, out);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 1.0f);
    EXPECT_EQ (out[2], -1.0f);
    EXPECT_TRUE (std::isnan (out[3]));
}

// The tone's pole follows the cutoff curve 20 kHz * 0.09^(G^2.5), each step rounded to float once
// from the exact value, but for the rare value within the lanes' error of a halfway point.
TEST (AgeColorationMath, ToneCoefficientFollowsTheCutoffCurve)
{
    constexpr double rate = 48000.0;
    AgeColoration age;
    age.prepare ({rate, 512});
    long inputs = 0, mismatches = 0;
    for (int i = 0; i <= 200000; ++i)
    {
        const float G = static_cast<float> (i) / 200000.0f;
        const double g = G;
        const float halfPower = static_cast<float> (g * g * std::sqrt (g));
        const float cutoff = 20000.0f * static_cast<float> (std::pow (static_cast<long double> (0.09f), halfPower));
        const float x = -static_cast<float> (ombrelo::dsp::twoPi) * cutoff / static_cast<float> (rate);
        const float expected = 1.0f - static_cast<float> (std::exp (static_cast<long double> (x)));
        const float got = age.curvesFor (G).toneCoefficient;
        ++inputs;
        mismatches += got == expected ? 0 : 1;
        ASSERT_LE (ulpDistance (got, expected), 1) << "at G = " << G;
    }
    EXPECT_LE (mismatches, inputs / 100000) << mismatches << " of " << inputs;
}

// Between its polynomial and its exponential the tanh has a form of its own; one degree short, or a
// coefficient a little off, puts a rare few of its values two ulps out, which a sweep can step
// over, so every float of that range is checked, both signs.
TEST (AgeColorationMath, ShaperTanhMiddleFormStaysWithinOneUlpAtEveryFloat)
{
    WorstTanhUlps worst;
    for (float x = 0.625f; x < 1.25f;)
    {
        float in[4];
        for (int k = 0; k < 4; ++k, x = std::nextafter (x, 2.0f))
            in[k] = k % 2 == 0 ? x : -x;
        worst.check (in);
    }
    EXPECT_LE (worst.ulps, 1) << "at " << worst.at;
}

TEST (AgeColorationMath, WobbleSineMatchesTheLibrarySineOverItsPhaseRange)
{
    double worst = 0.0;
    // Runs to 6.4, just past a full turn of about 6.2832, so the wrap point is covered.
    for (double phase = 0.0; phase < 6.4; phase += 1.0e-4)
        worst = std::max (worst, std::abs (AgeColoration::wobbleSine (phase) - std::sin (phase)));
    EXPECT_LT (worst, 1e-15);
}
} // namespace

namespace
{
// A gliding age in chunks, each sample with its own curves, gives the same bits as the age set
// sample by sample: the wander, the coloration and the feedback saturation, through stretches
// where the age holds inside a chunk and where it moves at every sample.
TEST (AgeColorationGlide, ChunksWithEachSamplesCurvesMatchSampleBySample)
{
    constexpr int chunk = ombrelo::dsp::chunkLength;
    AgeColoration chunked, single;
    chunked.prepare ({48000.0, 512});
    single.prepare ({48000.0, 512});
    Noise noise (4242u);
    float G[chunk];
    AgeColoration::AgeCurves curves[chunk];
    for (int start = 0; start < 48000; start += chunk)
    {
        for (int n = 0; n < chunk; ++n)
        {
            // a triangle from 0 to 1 and back every 0.4 s, held at each end for a while
            const int at = (start + n) % 19200;
            const float triangle = static_cast<float> (at < 9600 ? at : 19200 - at) / 9600.0f;
            G[n] = std::clamp (1.4f * triangle - 0.2f, 0.0f, 1.0f);
        }
        chunked.curvesFor (SampleValues<float>::of (G), curves, chunk);
        const auto c = SampleValues<AgeColoration::AgeCurves>::of (curves);

        double offsets[chunk];
        float l[chunk], r[chunk], fl[chunk], fr[chunk];
        for (int n = 0; n < chunk; ++n)
        {
            l[n] = fl[n] = noise.bipolar() * 0.8f;
            r[n] = fr[n] = noise.bipolar() * 0.8f;
        }
        const std::vector<float> inL (l, l + chunk), inR (r, r + chunk);
        chunked.readOffsetsWith (c, offsets, chunk);
        chunked.colourWith (c, l, r, chunk);
        chunked.feedbackSaturateWith (c, fl, fr, chunk);

        for (int n = 0; n < chunk; ++n)
        {
            single.updateWander (G[n]);
            ASSERT_EQ (single.readOffset (G[n]), offsets[n]) << start + n;
            float sl = inL[static_cast<size_t> (n)], sr = inR[static_cast<size_t> (n)];
            single.colour (G[n], sl, sr);
            ASSERT_EQ (sl, l[n]) << start + n;
            ASSERT_EQ (sr, r[n]) << start + n;
            float tl = inL[static_cast<size_t> (n)], tr = inR[static_cast<size_t> (n)];
            single.feedbackSaturate (G[n], tl, tr);
            ASSERT_EQ (tl, fl[n]) << start + n;
            ASSERT_EQ (tr, fr[n]) << start + n;
        }
    }
}
} // namespace

namespace
{
// The curves of a span of any length are each age's own, field by field, and nothing past the
// span is written: spans that end inside a group of four lanes included.
TEST (AgeColorationGlide, CurvesOfASpanAreEachAgesOwn)
{
    constexpr int chunk = ombrelo::dsp::chunkLength;
    for (const int count : {1, 2, 3, 4, 5, 7, chunk - 1, chunk})
    {
        AgeColoration spanned, single;
        spanned.prepare ({44100.0, 512});
        single.prepare ({44100.0, 512});
        float G[chunk];
        for (int n = 0; n < chunk; ++n)
            G[n] = 0.02f + 0.97f * static_cast<float> ((n * 37) % chunk) / chunk;
        AgeColoration::AgeCurves out[chunk + 1];
        out[count].G = -7.0f;
        spanned.curvesFor (SampleValues<float>::of (G), out, count);
        EXPECT_EQ (out[count].G, -7.0f) << count;
        for (int n = 0; n < count; ++n)
        {
            const auto& a = out[n];
            const auto& b = single.curvesFor (G[n]);
            const float got[] = {
                a.G,     a.wanderGlide,   a.toneCoefficient,      a.drive,       a.inverseSlope,    a.softClip,
                a.blend, a.feedbackDrive, a.feedbackInverseSlope, a.feedbackMix, a.feedbackCompress};
            const float expected[] = {
                b.G,     b.wanderGlide,   b.toneCoefficient,      b.drive,       b.inverseSlope,    b.softClip,
                b.blend, b.feedbackDrive, b.feedbackInverseSlope, b.feedbackMix, b.feedbackCompress};
            for (size_t f = 0; f < std::size (got); ++f)
                ASSERT_EQ (got[f], expected[f]) << "count " << count << ", sample " << n << ", field " << f;
            ASSERT_EQ (a.wobbleStep, b.wobbleStep) << "count " << count << ", sample " << n;
        }
    }
}
} // namespace

// The shaper's bias point is a constant of the build, so that no build can read it before it is
// set; it must still be tanh at the bias, rounded to float.
TEST (AgeColorationShaper, BiasPointIsTanhOfTheBias)
{
    using namespace ombrelo::dsp::detail;
    EXPECT_EQ (biasTanh, static_cast<float> (std::tanh (static_cast<double> (bias))));
    EXPECT_EQ (unitSlope, 1.0f - biasTanh * biasTanh);
    static_assert (unitSlope < 1.0f, "the slope at the bias is below the unit slope");
}
