#include "ProcessingChain.h"

#include <gtest/gtest.h>

#include "support/Noise.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace ombrelo::dsp;

namespace
{
// Every stage audible: long feedback, full colour, octave voices and tape motion.
ChainSettings everyStage()
{
    ChainSettings s{};
    s.time = 120.0f;
    s.feedback = 70.0f;
    s.fade = 40.0f;
    s.age = 60.0f;
    s.spread = 35.0f;
    s.mix = 50.0f;
    s.division = 2.0f;
    s.octaveLow = 40.0f;
    s.octaveNormal = 100.0f;
    s.octaveHigh = 50.0f;
    s.ageMotion = 60.0f;
    return s;
}
} // namespace

// A host may send more samples than it announced: such a block sounds as the same samples sent in
// blocks of the announced size, across the chunk boundaries inside it and while controls glide.
// (Free time without a play head: on the beat grid each block start reads the beat anew.)
TEST (ProcessingChain, BlockLongerThanAnnouncedSoundsAsTheSameSamplesInAnnouncedBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int announced = 100, longBlock = 1000, blocks = 12;

    struct Case
    {
        const char* name;
        ChainSettings atPrepare, playing;
    };
    ChainSettings moved = everyStage();
    moved.time = 700.0f; // glides over the first 80 ms, across several blocks
    moved.fade = 120.0f;
    moved.mix = 80.0f;
    const Case cases[] = {
        {"steady controls", everyStage(), everyStage()},
        {"controls gliding", everyStage(), moved},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ombrelo::test::Noise noise (11);
        std::vector<float> inL (longBlock * blocks), inR (inL.size());
        for (size_t i = 0; i < inL.size(); ++i)
        {
            inL[i] = 0.5f * noise.bipolar();
            inR[i] = 0.5f * noise.bipolar();
        }

        auto render = [&] (int blockLength)
        {
            auto chain = std::make_unique<ProcessingChain>();
            chain->prepare (rate, announced, c.atPrepare, {});
            std::vector<float> l = inL, r = inR;
            for (size_t start = 0; start < l.size(); start += static_cast<size_t> (blockLength))
                chain->process (c.playing, {}, l.data() + start, r.data() + start, blockLength);
            return std::make_pair (l, r);
        };

        const auto whole = render (longBlock);
        const auto split = render (announced);
        const auto firstDifference = [] (const std::vector<float>& a, const std::vector<float>& b)
        { return static_cast<size_t> (std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin()); };
        EXPECT_EQ (firstDifference (whole.first, split.first), whole.first.size());
        EXPECT_EQ (firstDifference (whole.second, split.second), whole.second.size());
    }
}
