#include "support/ProcessorHarness.h"

#include "dsp/LinearSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ombrelo;
using ombrelo::test::Stereo;
using ombrelo::test::Values;

// How long each engine control takes to glide to a new value, in seconds: delay time, feedback,
// fade time, age, spread.
struct DesignedGlide
{
    const char* id;
    double seconds;
    float from, to; // plain values of the step
};

constexpr DesignedGlide designedGlides[] = {
    {"time", 0.08, 300.0f, 420.0f}, {"feedback", 0.04, 20.0f, 80.0f}, {"fade", 0.04, 8.0f, 160.0f},
    {"age", 0.06, 0.0f, 100.0f},    {"spread", 0.06, 0.0f, 100.0f},
};
constexpr size_t numControls = std::size (designedGlides);

// The processor's signal path built from its stages and driven by hand, with each engine control
// gliding linearly over floor (seconds * rate) samples. Block by block it receives the same plain
// values the processor reads from its parameters.
class ChainByHand
{
public:
    ChainByHand (double rate, int maximumBlock, const Values& v, const double (&glideSeconds)[numControls])
    {
        const dsp::StageSetup setup{rate, maximumBlock};
        tempoSync.prepare (setup);
        tempoSync.setHostRate (rate);
        beatFollower.prepare (setup);
        engine.prepare (setup);
        engine.reset (false);
        const auto targets = targetsFor (v);
        for (size_t i = 0; i < numControls; ++i)
        {
            smoothers[i].setRampLength (static_cast<int> (std::floor (glideSeconds[i] * rate)));
            smoothers[i].snap (targets[i]);
        }
        octaveLayer.prepare (setup);
        tapeAge.prepare (setup);
        fadeSwell.prepare (setup);
        fadeSwell.setFade (targets[2]);
        fadeSwell.reset();
        outputStage.prepare (setup);
        outputStage.snapTo (v.at ("mix") * 0.01f, dsp::OutputStage::gainForDecibels (v.at ("output")));
    }

    void processBlock (const Values& v, float* left, float* right, int n)
    {
        const auto position = beatFollower.process ({}, n);
        tempoSync.readTransport (position);
        const auto beat = tempoSync.advanceBlock (n);
        engine.startBlock (false, beat.beat, beat.beatsPerSample,
                           dsp::noteLengthFor (v.at ("division"), v.at ("dotted")));
        const auto targets = targetsFor (v);
        for (size_t i = 0; i < numControls; ++i)
            smoothers[i].setTarget (targets[i]);
        engine.handleFreezeEdge (false);
        octaveLayer.setLevels (v.at ("octaveLow"), v.at ("octaveNormal"), v.at ("octaveHigh"));
        tapeAge.setMotion (v.at ("ageMotion"));
        fadeSwell.setFade (targets[2]);
        outputStage.setTargets (v.at ("mix") * 0.01f, dsp::OutputStage::gainForDecibels (v.at ("output")),
                                v.at ("feedback") * 0.01f > 0.9f);

        // the engine one sample at a time, the stages after it in spans as long as the processor's
        for (int start = 0; start < n; start += span)
        {
            const int count = std::min (span, n - start);
            float wetL[span], wetR[span];
            for (int i = 0; i < count; ++i)
            {
                engine.setControls (nextControls());
                engine.process (left[start + i], right[start + i], wetL[i], wetR[i]);
            }
            octaveLayer.process (wetL, wetR, count);
            tapeAge.process (wetL, wetR, count);
            fadeSwell.process (wetL, wetR, count);
            outputStage.process (left + start, right + start, wetL, wetR, left + start, right + start, count);
        }
    }

private:
    static constexpr int span = 256;
    using Targets = std::array<float, numControls>;

    static Targets targetsFor (const Values& v)
    {
        return {v.at ("time"), v.at ("feedback") * 0.01f, v.at ("fade"), v.at ("age") * 0.01f, v.at ("spread") * 0.01f};
    }

    // a linear ramp may pass its end by an ulp; the engine takes each control inside its range
    dsp::EngineControls nextControls()
    {
        const float lowest[] = {dsp::minDelayMs, 0.0f, descriptorOf (Param::fade).minimum, 0.0f, 0.0f};
        const float highest[] = {dsp::maxDelayMs, 1.0f, descriptorOf (Param::fade).maximum, 1.0f, 1.0f};
        float c[numControls];
        for (size_t i = 0; i < numControls; ++i)
            c[i] = std::clamp (smoothers[i].next(), lowest[i], highest[i]);
        return {c[0], c[1], c[2], c[3], c[4]};
    }

    dsp::LinearSmoother smoothers[numControls];
    dsp::HostBeatFollower beatFollower;
    dsp::TempoSync tempoSync;
    dsp::ReverseDelayEngine engine;
    dsp::WetOctaveShifter octaveLayer;
    dsp::TapeAge tapeAge;
    dsp::FadeSwell fadeSwell;
    dsp::OutputStage outputStage;
};

// One control steps once its repeats sound; every other control stays where it is.
class ProcessorControlGlides : public ::testing::TestWithParam<size_t>
{
protected:
    static constexpr double rate = 22050.0;
    static constexpr int blockSize = 300;
    static constexpr int stepBlock = 40; // about 0.54 s in, with repeats and feedback under way

    juce::ScopedJuceInitialiser_GUI gui;
    Stereo input = ombrelo::test::testSignal (static_cast<size_t> (blockSize * 96), rate, 7);

    // The processor's output, and the hand-driven chain's, given the plain values the processor
    // reads in each block.
    std::pair<Stereo, Stereo> renderStep (const double (&handGlides)[numControls])
    {
        const auto& glide = designedGlides[GetParam()];
        OmbreloAudioProcessor processor;
        test::setPlain (processor, "mix", 100.0f);
        test::setPlain (processor, "age", 40.0f);
        test::setPlain (processor, "spread", 50.0f);
        test::setPlain (processor, "feedback", 60.0f);
        test::setPlain (processor, "time", 150.0f); // repeats of what is written during a glide come soon
        test::setPlain (processor, glide.id, glide.from);
        processor.prepareToPlay (rate, blockSize);

        ChainByHand byHand (rate, blockSize, test::allValues (processor), handGlides);
        Stereo expected = input;
        const auto actual =
            test::render (processor, input, blockSize, nullptr,
                          [&] (juce::int64 start)
                          {
                              if (start == stepBlock * blockSize)
                                  test::setPlain (processor, glide.id, glide.to);
                              const auto n = std::min<size_t> (blockSize, input.size() - static_cast<size_t> (start));
                              byHand.processBlock (test::allValues (processor), expected.left.data() + start,
                                                   expected.right.data() + start, static_cast<int> (n));
                          });
        return {actual, expected};
    }

    static double designedSeconds (size_t i) { return designedGlides[i].seconds; }
};

size_t firstDifference (const Stereo& a, const Stereo& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return i;
    return a.size();
}

// The processor's output matches, sample for sample, the chain whose control glides over the
// designed time; a chain whose glide is 5 % shorter or longer is told apart, so the step and its
// glide are audible in the render.
TEST_P (ProcessorControlGlides, AStepGlidesOverItsDesignedTime)
{
    const size_t stepped = GetParam();
    double designed[numControls];
    for (size_t i = 0; i < numControls; ++i)
        designed[i] = designedSeconds (i);

    {
        const auto [actual, expected] = renderStep (designed);
        EXPECT_EQ (firstDifference (actual, expected), actual.size()) << "glide of " << designedGlides[stepped].id;
    }

    for (const double scale : {0.95, 1.05})
    {
        double moved[numControls];
        std::copy (std::begin (designed), std::end (designed), moved);
        moved[stepped] *= scale;

        const auto [actual, expected] = renderStep (moved);
        const auto at = firstDifference (actual, expected);
        EXPECT_GE (at, static_cast<size_t> (stepBlock * blockSize)) << "the chains differ before the step";
        EXPECT_LT (at, actual.size()) << designedGlides[stepped].id << " glide scaled by " << scale
                                      << " is not told apart";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryEngineControl, ProcessorControlGlides, ::testing::Range<size_t> (0, numControls),
                          [] (const auto& test) { return std::string (designedGlides[test.param].id); });
} // namespace
