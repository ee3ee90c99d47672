#include "FadeSwell.h"
#include "LinearSmoother.h"
#include "OutputStage.h"

#include <gtest/gtest.h>

#include "support/Noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ombrelo::dsp;

TEST (LinearSmoother, RampsLinearlyAndLandsExactlyOnTarget)
{
    LinearSmoother s;
    s.setRampLength (4);
    // snap sets the value without a ramp, which gives the four steps of 0.25 a known start.
    s.snap (0.0f);
    s.setTarget (1.0f);
    EXPECT_FLOAT_EQ (s.next(), 0.25f);
    EXPECT_FLOAT_EQ (s.next(), 0.5f);
    EXPECT_FLOAT_EQ (s.next(), 0.75f);
    // Compared exactly, unlike the steps before it: the last step has to give the target itself,
    // not a sum that carries rounding. The call after it must stay there.
    EXPECT_EQ (s.next(), 1.0f);
    EXPECT_EQ (s.next(), 1.0f);
}

TEST (LinearSmoother, NearlyEqualTargetDoesNotRestartRamp)
{
    LinearSmoother s;
    s.setRampLength (10);
    s.snap (0.0f);
    s.setTarget (1.0f);
    s.next();
    // One of the ten steps is done here. If this target restarted the ramp, ten more would be
    // needed and the ninth further call below would still fall short. The exact result of 1 also
    // shows that the tiny change is dropped.
    s.setTarget (std::nextafter (1.0f, 2.0f)); // within float tolerance of the present target
    for (int i = 0; i < 8; ++i)
        s.next();
    EXPECT_EQ (s.next(), 1.0f);
    EXPECT_FALSE (s.isRamping());
}

TEST (LinearSmoother, ZeroRampLengthJumps)
{
    LinearSmoother s;
    s.setRampLength (0);
    s.snap (2.0f);
    s.setTarget (5.0f);
    // The jump happens in setTarget itself, before any call to next, so there is no step size to
    // divide by a length of zero.
    EXPECT_EQ (s.getCurrent(), 5.0f);
    EXPECT_EQ (s.next(), 5.0f);
}

// Four ramps in lanes give, lane by lane, the bits of each ramp's own next() and leave each ramp
// where those calls would, in a table of states: held, ending on the first call, ending inside the
// run, ramping past it (rising and falling), over runs of several lengths; the ramps then go on
// and take a new target from where they were left.
TEST (FourRamps, EachLaneMatchesItsRampAndLeavesItWhereNextWould)
{
    const auto ramps = []
    {
        std::vector<LinearSmoother> r (4);
        const struct
        {
            int length;
            float from, to;
            int taken;
        } states[] = {{0, 0.3f, 0.3f, 0}, {8, 500.0f, 700.0f, 7}, {3840, 0.2f, 0.9f, 3000}, {1920, 250.0f, 2.0f, 5}};
        for (size_t k = 0; k < r.size(); ++k)
        {
            r[k].setRampLength (states[k].length);
            r[k].snap (states[k].from);
            r[k].setTarget (states[k].to);
            for (int i = 0; i < states[k].taken; ++i)
                r[k].next();
        }
        return r;
    };

    for (const int run : {1, 2, 255, 1000})
    {
        auto single = ramps(), laned = ramps();
        FourRamps lanes (laned.data());
        for (int i = 0; i < run; ++i)
        {
            float got[4];
            lanes.next().store (got);
            for (size_t k = 0; k < 4; ++k)
                ASSERT_EQ (got[k], single[k].next()) << "run " << run << ", lane " << k << ", call " << i;
        }
        lanes.writeBack (laned.data());

        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (laned[k].isRamping(), single[k].isRamping()) << run << ", " << k;
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ (laned[k].next(), single[k].next()) << run << ", " << k;
            laned[k].setTarget (0.5f);
            single[k].setTarget (0.5f);
            ASSERT_EQ (laned[k].next(), single[k].next()) << run << ", " << k;
        }
    }
}

TEST (OutputStage, MixExtremesAreExactAndGainFollowsDecibels)
{
    struct Case
    {
        float mix, dB, expectL;
    };
    // dry 0.5, wet 0.3: mix 0 is exactly dry * gain, mix 1 exactly wet * gain
    const Case cases[] = {{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.3f}, {0.0f, -60.0f, 0.5f * 0.001f}};

    for (const auto& c : cases)
    {
        const float gain = OutputStage::gainForDecibels (c.dB);
        OutputStage stage;
        stage.prepare ({48000.0, 512});
        stage.snapTo (c.mix, gain);
        stage.setTargets (c.mix, gain, false);
        float l = 0, r = 0;
        stage.process (0.5f, -0.25f, 0.3f, 0.1f, l, r);
        EXPECT_EQ (l, c.expectL) << "mix " << c.mix << " dB " << c.dB;
    }
    EXPECT_EQ (OutputStage::gainForDecibels (0.0f), 1.0f);
    EXPECT_EQ (OutputStage::gainForDecibels (-60.0f), 0.001f);
    EXPECT_EQ (OutputStage::gainForDecibels (-100.0f), 0.0f);
}

TEST (OutputStage, LimiterHoldsMinusOneDbfsOnlyWhenOn)
{
    OutputStage stage;
    stage.prepare ({48000.0, 512});
    stage.snapTo (0.0f, 1.0f);
    float l = 0, r = 0;
    stage.setTargets (0.0f, 1.0f, true);
    stage.process (2.0f, -3.0f, 0.0f, 0.0f, l, r);
    EXPECT_LE (std::max (std::abs (l), std::abs (r)), 0.891250908f * 1.000001f);

    stage.setTargets (0.0f, 1.0f, false);
    stage.process (2.0f, -3.0f, 0.0f, 0.0f, l, r);
    EXPECT_EQ (l, 2.0f);
    EXPECT_EQ (r, -3.0f);
}

TEST (FadeSwell, TwoMillisecondFadeLeavesWetUntouched)
{
    FadeSwell swell;
    swell.prepare ({48000.0, 512});
    swell.setFade (2.0f);
    swell.reset();
    for (int i = 0; i < 100; ++i)
    {
        float l = (i % 7) * 0.1f, r = -(i % 5) * 0.1f;
        const float l0 = l, r0 = r;
        swell.process (l, r);
        EXPECT_EQ (l, l0);
        EXPECT_EQ (r, r0);
    }
}

TEST (FadeSwell, LongFadeSoftensAStepOnset)
{
    FadeSwell swell;
    swell.prepare ({48000.0, 512});
    swell.setFade (100.0f);
    swell.reset();
    float l = 1.0f, r = 1.0f;
    swell.process (l, r);
    EXPECT_LT (l, 0.05f); // follower has barely started rising
    for (int i = 0; i < 48000; ++i)
    {
        l = r = 1.0f;
        swell.process (l, r);
    }
    EXPECT_NEAR (l, 1.0f, 1e-4f);
}

// The block-wise swell must give what the per-sample one gives: with the fade gliding between
// blocks, faint stretches where the peak falls under the follower's floor, and blocks of odd
// lengths.
TEST (FadeSwell, BlockWiseProcessMatchesPerSample)
{
    constexpr double rate = 8000.0; // the peak decays below the floor within a faint stretch
    ombrelo::test::Noise noise (7u);
    const int n = 12000;
    std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const float level = (i / 3000) % 2 == 1 ? 1e-13f : (i % 300 < 20 ? 1.0f : 0.01f);
        left[static_cast<size_t> (i)] = noise.bipolar() * level;
        right[static_cast<size_t> (i)] = noise.bipolar() * level * 0.3f;
    }

    FadeSwell perSample, blockWise;
    perSample.prepare ({rate, 512});
    perSample.setFade (40.0f);
    perSample.reset();
    blockWise.prepare ({rate, 512});
    blockWise.setFade (40.0f);
    blockWise.reset();
    auto l = left, r = right, lb = left, rb = right;
    const float fades[] = {40.0f, 250.0f, 3.0f, 120.0f};
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int count = std::min (n - start, 37 + 113 * (b % 5));
        perSample.setFade (fades[b % 4]);
        blockWise.setFade (fades[b % 4]);
        for (int i = start; i < start + count; ++i)
            perSample.process (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
        blockWise.process (lb.data() + start, rb.data() + start, count);
        start += count;
    }
    EXPECT_EQ (lb, l);
    EXPECT_EQ (rb, r);
}

// The block-wise output stage must give what the per-sample one gives: through mix and gain
// ramps, with the limiter switching on and off, on a signal loud enough for it to act.
TEST (OutputStage, BlockWiseProcessMatchesPerSample)
{
    ombrelo::test::Noise noise (11u);
    const int n = 20000;
    std::vector<float> dryL (static_cast<size_t> (n)), dryR (dryL.size()), wetL (dryL.size()), wetR (dryL.size());
    for (size_t i = 0; i < dryL.size(); ++i)
    {
        const float swell = (i / 2500) % 2 == 0 ? 0.3f : 2.5f;
        dryL[i] = noise.bipolar() * swell;
        dryR[i] = noise.bipolar() * 0.5f;
        wetL[i] = noise.bipolar() * swell;
        wetR[i] = noise.bipolar() * 1.5f;
    }

    OutputStage perSample, blockWise;
    perSample.prepare ({48000.0, 512});
    perSample.snapTo (0.5f, 1.0f);
    blockWise.prepare ({48000.0, 512});
    blockWise.snapTo (0.5f, 1.0f);
    std::vector<float> outL (dryL.size()), outR (dryL.size()), blockL (dryL.size()), blockR (dryL.size());
    const float mixes[] = {0.5f, 0.5f, 1.0f, 0.2f, 0.2f};
    const float gains[] = {1.0f, 2.0f, 2.0f, 0.5f, 0.5f};
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int count = std::min (n - start, 64 + 131 * (b % 4));
        const bool limiterOn = (b / 3) % 2 == 1;
        perSample.setTargets (mixes[(b / 7) % 5], gains[(b / 5) % 5], limiterOn);
        blockWise.setTargets (mixes[(b / 7) % 5], gains[(b / 5) % 5], limiterOn);
        for (int i = start; i < start + count; ++i)
        {
            const auto k = static_cast<size_t> (i);
            perSample.process (dryL[k], dryR[k], wetL[k], wetR[k], outL[k], outR[k]);
        }
        const auto s = static_cast<size_t> (start);
        blockWise.process (&dryL[s], &dryR[s], &wetL[s], &wetR[s], &blockL[s], &blockR[s], count);
        start += count;
    }
    EXPECT_EQ (blockL, outL);
    EXPECT_EQ (blockR, outR);
}
