#include "AgeColoration.h"

#include "support/PrepareStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using ombrelo::dsp::AgeColoration;
using ombrelo::test::prepareStage;

namespace
{
constexpr double twoPi = 6.283185307179586;
}

// Age darkens the repeats with a one-pole whose cutoff falls from 20 kHz to 1.8 kHz at full age,
// as 20 kHz times 0.09 to the power G^2.5. A faint step shows the pole alone: its output moves by
// a constant ratio from sample to sample.
TEST (AgeColorationTone, CutoffFollowsTheAgeAtThreePoints)
{
    struct Case
    {
        float age;
        double cutoff;
        int sample; // where the step's moves are still well above rounding
    };
    constexpr double rate = 48000.0;
    for (const auto c : {Case{1.0f, 1800.0, 6}, Case{0.5f, 13066.66, 2}, Case{0.25f, 18550.26, 2}})
    {
        AgeColoration age;
        prepareStage (age, rate, 512);
        std::vector<float> out;
        for (int i = 0; i < 10; ++i)
        {
            float l = 0.001f, r = 0.001f;
            age.colour (c.age, l, r);
            out.push_back (l);
        }
        const auto move = [&out] (int i)
        { return static_cast<double> (out[static_cast<size_t> (i)]) - out[static_cast<size_t> (i - 1)]; };
        const double pole = move (c.sample + 1) / move (c.sample);
        EXPECT_NEAR (-std::log (pole) * rate / twoPi, c.cutoff, 0.003 * c.cutoff) << c.age;
    }
}

// Two steady levels, one on each side: the saturator (drive 1 + 14 G^7, soft clip 0.2 G^7),
// the loudness gain that gives the saturated pair the power of the clean one (held between 0.5
// and 4), and the blend of 0.9 G^7 towards it settle on fixed values.
TEST (AgeColorationSaturation, SteadyLevelsSettleWhereTheDriveBlendAndLoudnessPutThem)
{
    struct Case
    {
        float age, left, right;
        float outLeft, outRight, gain;
    };
    const Case cases[] = {
        {1.0f, 0.05f, -0.02f, 0.0487663f, -0.0228209f, 1.1836984f},
        {1.0f, 0.5f, -0.05f, 0.2789378f, -0.1595614f, 4.0f}, // the gain at its limit
        {0.8f, 0.5f, -0.05f, 0.4984104f, -0.0602241f, 2.1002319f},
        {0.9f, 0.2f, -0.3f, 0.2159062f, -0.2878441f, 2.0860621f},
    };
    // a low rate: the loudness glide takes big enough steps to settle within a few float steps
    constexpr double rate = 2000.0;
    for (const auto& c : cases)
    {
        AgeColoration age;
        prepareStage (age, rate, 512);
        float l = 0, r = 0;
        for (int i = 0; i < static_cast<int> (10.0 * rate); ++i)
        {
            l = c.left;
            r = c.right;
            age.colour (c.age, l, r);
        }
        const std::string label = "age " + std::to_string (c.age) + " at " + std::to_string (c.left);
        EXPECT_NEAR (age.getLoudnessGain(), c.gain, 1e-4f * c.gain) << label;
        EXPECT_NEAR (l, c.outLeft, 1e-5f) << label;
        EXPECT_NEAR (r, c.outRight, 1e-5f) << label;
    }
}

// The loudness gain closes on its target with a 350 ms time constant.
TEST (AgeColorationLoudness, GainGlidesInThreeHundredFiftyMilliseconds)
{
    constexpr double rate = 8000.0;
    AgeColoration age;
    prepareStage (age, rate, 512);
    const int glide = static_cast<int> (0.35 * rate);
    float atGlide = 0.0f;
    for (int i = 1; i <= 10 * glide; ++i)
    {
        float l = 0.05f, r = -0.02f;
        age.colour (1.0f, l, r);
        if (i == glide)
            atGlide = age.getLoudnessGain();
    }
    const float target = age.getLoudnessGain();
    EXPECT_NEAR (atGlide, target + (1.0f - target) * std::exp (-1.0f), 0.003f * (target - 1.0f));
}

// The feedback path's saturator: drive 1.02 + 2.5 G^7, a blend of 0.02 + 0.38 G^7 towards it, and
// a compression of 0.08 + 0.24 G^7, at three ages and three levels.
TEST (AgeColorationFeedbackSaturation, CurveAtThreeAgesAndThreeLevels)
{
    struct Case
    {
        float age, in, out;
    };
    const Case cases[] = {
        {0.0f, 0.3f, 0.2927396f}, {0.0f, -0.9f, -0.8365795f}, {0.0f, 1.5f, 1.3291525f},
        {0.8f, 0.3f, 0.2864998f}, {0.8f, -0.9f, -0.7806774f}, {0.8f, 1.5f, 1.1923062f},
        {1.0f, 0.3f, 0.2457509f}, {1.0f, -0.9f, -0.5430892f}, {1.0f, 1.5f, 0.7631809f},
    };
    for (const auto& c : cases)
    {
        AgeColoration age;
        prepareStage (age, 48000.0, 512);
        float l = 0, r = 0;
        for (int i = 0; i < 3; ++i) // the midpoint with the sample before settles after one
        {
            l = c.in;
            r = 0.5f * c.in;
            age.feedbackSaturate (c.age, l, r);
        }
        EXPECT_NEAR (l, c.out, 2e-6f) << c.age << " " << c.in;
    }
}

// The wander closes a share k of the distance to its target each sample, k = 0.000035 +
// 0.000065 G^3. Within one target's hold, three wander values m samples apart give
// (w2 - w1) / (w1 - w0) = (1 - k)^m whatever the target; windows that meet a new target are
// outliers, so the median over a long run is taken.
TEST (AgeColorationWander, GlidesToItsTargetAtTheShareTheAgeSets)
{
    struct Case
    {
        float age;
        double share;
    };
    constexpr double rate = 48000.0;
    constexpr int m = 3000, run = static_cast<int> (20.0 * rate);
    for (const auto c : {Case{1.0f, 0.0001}, Case{0.7f, 0.0000572950}, Case{0.5f, 0.0000431250}})
    {
        AgeColoration age;
        prepareStage (age, rate, 512);
        const double cube = std::pow (static_cast<double> (c.age), 3.0);
        const double wobbleStep = (0.1 + 0.16 * cube) * twoPi / rate;
        std::vector<double> wander;
        for (int i = 1; i <= run; ++i)
        {
            age.updateWander (c.age);
            if (i % m == 0)
            {
                const double o = age.readOffset (c.age);
                wander.push_back ((o / cube - 6.0 * std::sin (static_cast<double> (i) * wobbleStep)) / 14.0);
            }
        }
        std::vector<double> shares;
        for (size_t j = 2; j < wander.size(); ++j)
        {
            const double before = wander[j - 1] - wander[j - 2], after = wander[j] - wander[j - 1];
            if (std::abs (before) > 0.01 && after / before > 0.0)
                shares.push_back (1.0 - std::pow (after / before, 1.0 / m));
        }
        ASSERT_GT (shares.size(), 100u) << c.age;
        std::nth_element (shares.begin(), shares.begin() + static_cast<long> (shares.size() / 2), shares.end());
        EXPECT_NEAR (shares[shares.size() / 2], c.share, 0.005 * c.share) << c.age;
    }
}

// The heads wander by 14 samples times the wander and 6 times a wobble that turns at
// 0.1 + 0.16 G^3 Hz, both scaled by G^3. With the wobble taken out, what is left is the wander
// alone: it glides between targets drawn from -1 to 1, and over a long run comes close to both.
TEST (AgeColorationWander, DepthsAndWobbleRateFollowTheCubeOfTheAge)
{
    // the wander's glide is a share per sample: at a high rate it reaches its targets
    constexpr double rate = 96000.0;
    for (const float G : {1.0f, 0.6f})
    {
        AgeColoration age, single;
        prepareStage (age, rate, 512);
        prepareStage (single, rate, 512);
        const double cube = std::pow (static_cast<double> (G), 3.0);
        const double wobbleStep = (0.1 + 0.16 * cube) * twoPi / rate;
        double offsets[ombrelo::dsp::chunkLength];
        double lowest = 0.0, highest = 0.0;
        long n = 0;
        for (int i = 0; i < static_cast<int> (100.0 * rate); i += ombrelo::dsp::chunkLength)
        {
            age.readOffsets (G, offsets, ombrelo::dsp::chunkLength);
            for (const double o : offsets)
            {
                // the chunk's offsets are the ones the heads get sample by sample
                single.updateWander (G);
                ASSERT_EQ (single.readOffset (G), o) << G << " " << n;
                const double wander = (o / cube - 6.0 * std::sin (static_cast<double> (++n) * wobbleStep)) / 14.0;
                lowest = std::min (lowest, wander);
                highest = std::max (highest, wander);
            }
        }
        EXPECT_LE (highest, 1.0 + 1e-6) << G;
        EXPECT_GE (lowest, -1.0 - 1e-6) << G;
        EXPECT_GE (highest, 0.95) << G;
        EXPECT_LE (lowest, -0.95) << G;
    }
}
