#include "FadeSwell.h"
#include "OutputStage.h"

#include "support/Noise.h"
#include "support/PrepareStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using ombrelo::dsp::FadeSwell;
using ombrelo::dsp::OutputStage;
using ombrelo::test::prepareStage;

namespace
{
constexpr double rate = 48000.0;
constexpr double halfPi = 1.5707963267948966;
} // namespace

// Equal power: the dry goes with the cosine of a quarter turn scaled by the mix, the wet with its
// sine.
TEST (OutputStageMixLaw, DryAndWetFollowTheQuarterTurnAtEveryMix)
{
    for (const float mix : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f})
    {
        OutputStage stage;
        prepareStage (stage, rate, 512, mix, 1.0f);
        stage.setTargets (mix, 1.0f, false);
        float dryL = 0, dryR = 0, wetL = 0, wetR = 0;
        stage.process (1.0f, -1.0f, 0.0f, 0.0f, dryL, dryR);
        stage.process (0.0f, 0.0f, 1.0f, -1.0f, wetL, wetR);
        EXPECT_NEAR (dryL, std::cos (mix * halfPi), 1e-6) << mix;
        EXPECT_NEAR (wetL, std::sin (mix * halfPi), 1e-6) << mix;
        EXPECT_EQ (dryR, -dryL) << mix;
        EXPECT_EQ (wetR, -wetL) << mix;
    }
}

// The gains of every mix are the cosine and the sine of its float angle rounded once to float:
// across the whole range and on every float of the last stretch before full wet, where the
// cosine is small and a short quarter turn would show; taken all at once (in pairs, an odd count)
// and one by one.
TEST (OutputStageMixLaw, GainsAreTheNearestFloatsToTheQuarterTurnsCosineAndSine)
{
    std::vector<float> mixes;
    for (int i = 1; i < 100000; ++i)
        mixes.push_back (static_cast<float> (i) / 100000.0f);
    for (float m = 0.9999f; m < 0.999999f; m = std::nextafter (m, 1.0f))
        mixes.push_back (m);
    if (mixes.size() % 2 == 0)
        mixes.push_back (0.5f);

    std::vector<float> dry (mixes.size()), wet (mixes.size());
    OutputStage::gainsForMixes (mixes.data(), dry.data(), wet.data(), static_cast<int> (mixes.size()));
    for (size_t i = 0; i < mixes.size(); ++i)
    {
        const auto angle = static_cast<long double> (mixes[i] * 1.57079632679489661923f);
        const float cosine = static_cast<float> (std::cos (angle)), sine = static_cast<float> (std::sin (angle));
        ASSERT_EQ (dry[i], cosine) << mixes[i];
        ASSERT_EQ (wet[i], sine) << mixes[i];
        const auto one = OutputStage::gainsForMix (mixes[i]);
        ASSERT_EQ (one.dry, cosine) << mixes[i];
        ASSERT_EQ (one.wet, sine) << mixes[i];
    }
}

// A new mix glides there in a straight line over 30 ms, a new output gain over 20 ms.
TEST (OutputStageRamps, MixAndGainGlideLinearlyOverTheirRampTimes)
{
    OutputStage mixing;
    prepareStage (mixing, rate, 512, 0.0f, 1.0f);
    mixing.setTargets (1.0f, 1.0f, false);
    const int mixRamp = static_cast<int> (0.03 * rate);
    std::vector<float> dry;
    for (int i = 0; i < mixRamp + 10; ++i)
    {
        float l, r;
        mixing.process (1.0f, 1.0f, 0.0f, 0.0f, l, r);
        dry.push_back (l);
    }
    EXPECT_NEAR (dry[static_cast<size_t> (mixRamp / 2 - 1)], std::cos (0.5 * halfPi), 1e-5);
    EXPECT_GT (dry[static_cast<size_t> (mixRamp - 2)], 0.0f);
    EXPECT_EQ (dry[static_cast<size_t> (mixRamp - 1)], 0.0f);

    OutputStage gaining;
    prepareStage (gaining, rate, 512, 0.0f, 1.0f);
    gaining.setTargets (0.0f, 2.0f, false);
    const int gainRamp = static_cast<int> (0.02 * rate);
    std::vector<float> out;
    for (int i = 0; i < gainRamp + 10; ++i)
    {
        float l, r;
        gaining.process (1.0f, 1.0f, 0.0f, 0.0f, l, r);
        out.push_back (l);
    }
    EXPECT_NEAR (out[static_cast<size_t> (gainRamp / 4 - 1)], 1.25f, 1e-5f);
    EXPECT_LT (out[static_cast<size_t> (gainRamp - 2)], 2.0f);
    EXPECT_EQ (out[static_cast<size_t> (gainRamp - 1)], 2.0f);
}

// The output limiter holds a loud signal at exactly -1 dBFS and lets go with a 150 ms release.
TEST (OutputStageLimiter, HoldsMinusOneDbfsAndReleasesInAHundredAndFiftyMilliseconds)
{
    const float ceiling = std::pow (10.0f, -1.0f / 20.0f);
    OutputStage stage;
    prepareStage (stage, rate, 512, 0.0f, 1.0f);
    stage.setTargets (0.0f, 1.0f, true);
    float l = 0, r = 0;
    for (int i = 0; i < 1000; ++i)
    {
        stage.process (2.0f, -1.0f, 0.0f, 0.0f, l, r);
        ASSERT_NEAR (l, ceiling, 1e-6f) << i;
    }
    const float held = ceiling / 2.0f;
    const int release = static_cast<int> (0.15 * rate);
    for (int i = 1; i <= 2 * release; ++i)
    {
        stage.process (0.25f, 0.0f, 0.0f, 0.0f, l, r);
        if (i % release == 0)
        {
            const float expected = 1.0f - (1.0f - held) * std::exp (-static_cast<float> (i / release));
            EXPECT_NEAR (l / 0.25f, expected, 1e-3f * (1.0f - held)) << i;
        }
    }
}

namespace
{
// The swell's gain on a step of 1 that starts after `silence` samples of nothing, read off the
// onset's first sample, with the fade set before the silence.
float onsetGain (float preparedFade, float fade, int silence, int afterOnset = 0)
{
    FadeSwell swell;
    prepareStage (swell, rate, 512, preparedFade);
    swell.setFade (fade);
    for (int i = 0; i < silence; ++i)
    {
        float l = 0.0f, r = 0.0f;
        swell.process (l, r);
    }
    float l = 0.0f;
    for (int i = 0; i <= afterOnset; ++i)
    {
        l = 1.0f;
        float r = 1.0f;
        swell.process (l, r);
    }
    return l;
}
} // namespace

// A step onset rises to 95 % (1 - e^-3) in the fade time, and the swell's share of the wet grows from none
// at 2 ms to all of it at 10 ms.
TEST (FadeSwellAttack, RisesToNinetyFivePercentInTheFadeTime)
{
    for (const float fade : {10.0f, 40.0f, 250.0f})
    {
        const int n = static_cast<int> (fade * 0.001f * rate);
        EXPECT_NEAR (onsetGain (fade, fade, 0, n - 1), 1.0f - std::exp (-3.0f), 1e-4f) << fade;
        EXPECT_NEAR (onsetGain (fade, fade, 0, n / 2 - 1), 1.0f - std::exp (-1.5f), 1e-4f) << fade;
    }

    struct Case
    {
        float fade, amount;
    };
    for (const auto c : {Case{2.0f, 0.0f}, Case{4.0f, 0.25f}, Case{6.0f, 0.5f}, Case{10.0f, 1.0f}})
    {
        const float attack = 1.0f - std::exp (-3.0f / (c.fade * 0.001f * static_cast<float> (rate)));
        EXPECT_NEAR (onsetGain (c.fade, c.fade, 0), 1.0f - c.amount * (1.0f - attack), 1e-5f) << c.fade;
    }
}

// After an onset has settled, silence lets the peak and the follower fall, both with 10 ms time
// constants; the next onset starts from where the follower has got to.
TEST (FadeSwellRelease, FollowerFallsWithThePeakInTenMilliseconds)
{
    const double decay = std::exp (-1.0 / (0.01 * rate));
    const float attack = 1.0f - std::exp (-3.0f / (0.04f * static_cast<float> (rate)));
    for (const int gap : {240, 480, 1440})
    {
        FadeSwell swell;
        prepareStage (swell, rate, 512, 40.0f);
        float l = 0, r = 0;
        for (int i = 0; i < static_cast<int> (rate); ++i)
        {
            l = r = 1.0f;
            swell.process (l, r);
        }
        for (int i = 0; i < gap; ++i)
        {
            l = r = 0.0f;
            swell.process (l, r);
        }
        l = r = 1.0f;
        swell.process (l, r);
        const auto follower = static_cast<float> (std::pow (decay, gap) * (1.0 + gap * (1.0 - decay)));
        EXPECT_NEAR (l, follower + (1.0f - follower) * attack, 2e-4f) << gap;
    }
}

// A new fade glides there with a 20 ms time constant: the swell's share and speed both move.
TEST (FadeSwellGlide, NewFadeGlidesInTwentyMilliseconds)
{
    const int n = static_cast<int> (0.02 * rate);
    const double kept = std::exp (-(n + 1) / (0.02 * rate));
    const auto attackFor = [] (double fade) { return 1.0 - std::exp (-3.0 / (fade * 0.001 * rate)); };
    const double attack = attackFor (2.0) + (attackFor (10.0) - attackFor (2.0)) * kept;
    const double amount = kept; // from all of the wet at 10 ms towards none at 2 ms
    EXPECT_NEAR (onsetGain (10.0f, 2.0f, n), 1.0 - amount * (1.0 - attack), 2e-4);
}

// The block-wise swell and output stage give what they give sample by sample over a long run
// with their settings moved between blocks of changing length.
TEST (OutputStageBlocks, MatchPerSampleOverALongRunWithSettingsMoving)
{
    constexpr double lowRate = 8000.0;
    const int n = static_cast<int> (30.0 * lowRate);
    ombrelo::test::Noise noise (5u);
    std::vector<float> dryL (static_cast<size_t> (n)), dryR (dryL), wetL (dryL), wetR (dryL);
    for (size_t i = 0; i < dryL.size(); ++i)
    {
        const float level = (i / 4000) % 3 == 0 ? 2.5f : ((i / 4000) % 3 == 1 ? 0.3f : 1e-13f);
        dryL[i] = noise.bipolar() * level;
        dryR[i] = noise.bipolar() * 0.5f;
        wetL[i] = noise.bipolar() * level;
        wetR[i] = noise.bipolar() * level * 0.2f;
    }
    const float fades[] = {40.0f, 250.0f, 2.0f, 7.0f, 120.0f};
    const float mixes[] = {0.5f, 1.0f, 0.0f, 0.2f};
    const float gains[] = {1.0f, 2.0f, 0.001f, 0.5f};

    FadeSwell swell, swellBlocks;
    OutputStage stage, stageBlocks;
    prepareStage (swell, lowRate, 700, 40.0f);
    prepareStage (swellBlocks, lowRate, 700, 40.0f);
    prepareStage (stage, lowRate, 700, 0.5f, 1.0f);
    prepareStage (stageBlocks, lowRate, 700, 0.5f, 1.0f);
    auto l = wetL, r = wetR, lb = wetL, rb = wetR;
    std::vector<float> outL (dryL.size()), outR (outL), blockL (outL), blockR (outL);
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int count = std::min (n - start, 1 + (b * 131) % 700);
        const bool limiterOn = (b / 5) % 2 == 1;
        for (auto* s : {&swell, &swellBlocks})
            s->setFade (fades[(b / 3) % std::size (fades)]);
        for (auto* s : {&stage, &stageBlocks})
            s->setTargets (mixes[(b / 7) % std::size (mixes)], gains[(b / 4) % std::size (gains)], limiterOn);
        for (int i = start; i < start + count; ++i)
        {
            const auto k = static_cast<size_t> (i);
            swell.process (l[k], r[k]);
            stage.process (dryL[k], dryR[k], l[k], r[k], outL[k], outR[k]);
        }
        const auto s = static_cast<size_t> (start);
        swellBlocks.process (&lb[s], &rb[s], count);
        stageBlocks.process (&dryL[s], &dryR[s], &lb[s], &rb[s], &blockL[s], &blockR[s], count);
        start += count;
    }
    EXPECT_EQ (lb, l);
    EXPECT_EQ (rb, r);
    EXPECT_EQ (blockL, outL);
    EXPECT_EQ (blockR, outR);
}
