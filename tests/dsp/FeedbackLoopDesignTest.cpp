#include "FeedbackTap.h"
#include "ReverseDelayEngine.h"
#include "StereoSpread.h"
#include "TwoHeadReader.h"

#include "support/Noise.h"
#include "support/PrepareStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ombrelo::dsp;
using ombrelo::test::prepareStage;

// The gain the tap is written back with: 0.985 F^4.2 below 90 %, a little more towards full
// feedback, and at least 0.94 while frozen.
TEST (FeedbackTapGain, FollowsTheFeedbackLaw)
{
    struct Case
    {
        float feedback;
        bool frozen;
        float gain;
    };
    const Case cases[] = {
        {0.0f, false, 0.0f},    {0.5f, false, 0.0535933f}, {0.8f, false, 0.3858462f}, {0.95f, false, 0.8013003f},
        {1.0f, false, 0.9994f}, {0.5f, true, 0.94f},       {1.0f, true, 0.985f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FeedbackTap::gainFor (c.feedback, std::pow (c.feedback, 4.2f), c.frozen), c.gain, 2e-6f)
            << c.feedback << (c.frozen ? " frozen" : "");
}

// The tap blocks DC (a step falls by e in 200 samples), is bounded at 1.5, and near full feedback
// carries a growing share of the plain wet.
TEST (FeedbackTapShape, BlocksDcBoundsAndBlendsNearFullFeedback)
{
    FeedbackTap tap;
    tap.prepare ({});
    const float one[2] = {1.0f, -1.0f}, none[2] = {0.0f, 0.0f};
    tap.process (one, none, -1.0f);
    EXPECT_EQ (tap.get (0), 1.0f);
    for (int i = 1; i <= 200; ++i)
        tap.process (one, none, -1.0f);
    EXPECT_NEAR (tap.get (0), std::exp (-200.0 / 199.5), 1e-5);
    EXPECT_NEAR (tap.get (1), -std::exp (-200.0 / 199.5), 1e-5);

    FeedbackTap loud;
    loud.prepare ({});
    const float big[2] = {3.0f, -3.0f};
    loud.process (big, none, -1.0f);
    EXPECT_EQ (loud.get (0), 1.5f);
    EXPECT_EQ (loud.get (1), -1.5f);

    struct Case
    {
        float feedback, share;
    };
    for (const auto c : {Case{0.9f, 0.0f}, Case{0.95f, 0.48f}, Case{1.0f, 0.96f}})
    {
        EXPECT_NEAR (FeedbackTap::nearFullBlendFor (c.feedback), c.share, 1e-6f) << c.feedback;
        FeedbackTap blended;
        blended.prepare ({});
        const float wet[2] = {1.0f, 1.0f};
        blended.process (none, wet, FeedbackTap::nearFullBlendFor (c.feedback));
        EXPECT_NEAR (blended.get (0), c.share * 0.999f, 1e-6f) << c.feedback;
    }
}

// Each head fades in and out along a quarter sine over the fade time, never shorter than two
// samples and never longer than half the segment.
TEST (TwoHeadReaderFades, QuarterSineOverTheFadeTime)
{
    constexpr double rate = 8000.0;
    const auto segment = TwoHeadReader::segmentFor (800.0, 20.0f, rate); // 160-sample fades
    TwoHeadReader heads;
    heads.prepare ({});
    float gains[800];
    for (int n = 0; n < 800; ++n)
    {
        gains[n] = heads.locate (segment, 0.0).gainA;
        heads.advance (segment);
    }
    EXPECT_NEAR (gains[80], std::sin (0.25 * 3.14159265358979), 1e-6);
    EXPECT_NEAR (gains[40], std::sin (0.125 * 3.14159265358979), 1e-6);
    EXPECT_LT (gains[159], 1.0f);
    EXPECT_EQ (gains[160], 1.0f);
    EXPECT_EQ (gains[640], 1.0f);
    EXPECT_LT (gains[641], 1.0f);
    EXPECT_NEAR (gains[720], std::sin (0.25 * 3.14159265358979), 1e-6);

    EXPECT_DOUBLE_EQ (TwoHeadReader::segmentFor (800.0, 0.1f, rate).fadeFraction, 2.0 / 800.0);
    EXPECT_DOUBLE_EQ (TwoHeadReader::segmentFor (800.0, 250.0f, rate).fadeFraction, 0.5);
}

// The two heads are mixed at constant power: a signal on head A alone and one on head B alone
// together carry unit power at every sample of the segment, in the fades and between them.
TEST (TwoHeadReaderMix, HeadsAreMixedAtConstantPower)
{
    const auto segment = TwoHeadReader::segmentFor (800.0, 20.0f, 8000.0);
    TwoHeadReader heads;
    heads.prepare ({});
    for (int n = 0; n < 800; ++n)
    {
        const auto read = heads.locate (segment, 0.0);
        float aL, aR, bL, bR;
        TwoHeadReader::mix (read, 1.0f, -1.0f, 0.0f, 0.0f, aL, aR);
        TwoHeadReader::mix (read, 0.0f, 0.0f, 1.0f, -1.0f, bL, bR);
        ASSERT_NEAR (aL * aL + bL * bL, 1.0f, 1e-5f) << n;
        ASSERT_NEAR (aR * aR + bR * bR, 1.0f, 1e-5f) << n;
        heads.advance (segment);
    }
}

namespace
{
// Output energy of a faint noise burst through the engine, mono, with no age and no spread, until
// its repeats have died away.
double repeatEnergy (float feedback)
{
    constexpr double rate = 8000.0;
    ReverseDelayEngine engine;
    prepareStage (engine, rate, 64, false);
    EngineControls c;
    c.timeMs = 100.0f;
    c.feedback = feedback;
    c.fadeMs = 2.0f;
    c.age = 0.0f;
    c.spread = 0.0f;
    engine.setControls (c);
    ombrelo::test::Noise noise (3u);
    double energy = 0.0;
    for (int n = 0; n < static_cast<int> (6.0 * rate); ++n)
    {
        const float x = n < 400 ? 0.001f * noise.bipolar() : 0.0f;
        float l, r;
        engine.process (x, x, l, r);
        energy += static_cast<double> (l) * l;
    }
    return energy;
}
} // namespace

// Every pass through the loop writes the repeats back with the feedback law's gain g, and both
// heads pick up each copy: the repeats of a burst add up to 1 / (1 - k g^2) times the burst
// heard once, with k close to 2 below 90 % (the tap's DC blocker takes a little more where
// many repeats add up).
TEST (ReverseDelayEngineFeedback, RepeatsDecayByTheFeedbackLaw)
{
    const double once = repeatEnergy (0.0002f); // the repeats' own gain rounds to nothing
    struct Case
    {
        float feedback;
        double gain, k;
    };
    for (const auto c : {Case{0.6f, 0.1152581, 1.961}, Case{0.8f, 0.3858462, 1.964}, Case{0.9f, 0.6478149, 1.887}})
    {
        const double k = (1.0 - once / repeatEnergy (c.feedback)) / (c.gain * c.gain);
        EXPECT_NEAR (k, c.k, 0.01 * c.k) << c.feedback;
    }
}

// The low band, summed to mono, is a one-pole at 120 Hz: a tone on the left alone at that
// frequency reaches the right at half its level, 3 dB down.
TEST (StereoSpreadLowBand, SumsToMonoBelowAHundredAndTwentyHertz)
{
    constexpr double rate = 48000.0;
    for (const double hz : {60.0, 120.0, 240.0})
    {
        StereoSpread spread;
        prepareStage (spread, rate, 512);
        double in = 0.0, right = 0.0;
        for (int i = 0; i < static_cast<int> (rate); ++i)
        {
            const float x = static_cast<float> (std::sin (2.0 * 3.14159265358979 * hz * i / rate));
            float l = x, r = 0.0f;
            spread.process (0.0f, 500.0f, l, r);
            if (i >= static_cast<int> (rate) / 2)
            {
                in += static_cast<double> (x) * x;
                right += static_cast<double> (r) * r;
            }
        }
        const double w = 2.0 * 3.14159265358979 * hz / rate, wc = 2.0 * 3.14159265358979 * 120.0 / rate;
        const double c = 1.0 - std::exp (-wc);
        const double onePole =
            c / std::sqrt (std::pow (1.0 - (1.0 - c) * std::cos (w), 2.0) + std::pow ((1.0 - c) * std::sin (w), 2.0));
        EXPECT_NEAR (std::sqrt (right / in), 0.5 * onePole, 0.002) << hz;
    }
}
