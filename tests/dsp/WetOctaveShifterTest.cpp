#include "WetOctaveShifter.h"

#include "support/BlockWise.h"
#include "support/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using ombrelo::dsp::WetOctaveShifter;
using ombrelo::test::noise;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double twoPi = 6.283185307179586;

std::vector<float> sine (double hz, int n, float amplitude = 0.5f)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (twoPi * hz * i / rate));
    return x;
}

struct Levels
{
    float low, normal, high;
};
constexpr Levels lowOnly{100.0f, 0.0f, 0.0f};
constexpr Levels highOnly{0.0f, 0.0f, 100.0f};

// Feeds the same signal to both channels; returns the left output.
std::vector<float> render (WetOctaveShifter& shifter, const std::vector<float>& in, Levels levels)
{
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i % block == 0)
            shifter.setLevels (levels.low, levels.normal, levels.high);
        float l = in[i], r = in[i];
        shifter.process (l, r);
        EXPECT_EQ (l, r);
        out[i] = l;
    }
    return out;
}

std::vector<float> renderFresh (const std::vector<float>& in, Levels levels)
{
    WetOctaveShifter shifter;
    shifter.prepare ({rate, block});
    return render (shifter, in, levels);
}

// Share of the signal's power within [loHz, hiHz], from DFT bins of the whole signal.
double bandShare (const std::vector<float>& x, double loHz, double hiHz)
{
    const auto n = static_cast<double> (x.size());
    double total = 0.0;
    for (float v : x)
        total += static_cast<double> (v) * v;
    if (total <= 0.0)
        return 0.0;

    double band = 0.0;
    const int k0 = std::max (1, static_cast<int> (std::ceil (loHz * n / rate)));
    const int k1 = static_cast<int> (std::floor (hiHz * n / rate));
    for (int k = k0; k <= k1; ++k)
    {
        const double w = twoPi * k / n;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            re += x[i] * std::cos (w * static_cast<double> (i));
            im -= x[i] * std::sin (w * static_cast<double> (i));
        }
        band += 2.0 * (re * re + im * im) / n;
    }
    return band / total;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (x.size() - from));
}
} // namespace

TEST (WetOctaveShifter, WindowLengthFollowsRate)
{
    struct Case
    {
        double rate;
        int window;
    };
    for (const auto c : {Case{8000.0, 640}, Case{44100.0, 3528}, Case{48000.0, 3840}, Case{192000.0, 8192}})
    {
        WetOctaveShifter shifter;
        shifter.prepare ({c.rate, 256});
        EXPECT_EQ (shifter.getWindowLength(), c.window) << c.rate;
    }
}

TEST (WetOctaveShifter, UnshiftedVoiceAloneIsExact)
{
    const auto in = noise (20000, 12345u);
    EXPECT_EQ (renderFresh (in, {0.0f, 100.0f, 0.0f}), in);

    // A start after other settings sounds the unshifted voice alone again.
    WetOctaveShifter shifter;
    shifter.prepare ({rate, block});
    render (shifter, in, {100.0f, 30.0f, 100.0f});
    shifter.reset();
    EXPECT_EQ (render (shifter, in, {0.0f, 100.0f, 0.0f}), in);
}

TEST (WetOctaveShifter, AllThreeAtFullAreEachScaledByInverseRootThree)
{
    const auto in = noise (48000, 12345u);
    const auto low = renderFresh (in, lowOnly);
    const auto high = renderFresh (in, highOnly);
    const auto all = renderFresh (in, {100.0f, 100.0f, 100.0f});

    const float scale = 1.0f / std::sqrt (3.0f);
    for (size_t i = 24000; i < in.size(); ++i)
        ASSERT_NEAR (all[i], (low[i] + in[i] + high[i]) * scale, 1e-4f) << i;
}

TEST (WetOctaveShifter, ShiftedVoicesMoveASineByAnOctave)
{
    struct Case
    {
        Levels levels;
        double inHz, outHz;
    };
    for (const auto c : {Case{lowOnly, 440.0, 220.0}, Case{lowOnly, 1000.0, 500.0}, Case{highOnly, 440.0, 880.0},
                         Case{highOnly, 1000.0, 2000.0}})
    {
        const auto out = renderFresh (sine (c.inHz, 48000), c.levels);
        const std::vector<float> settled (out.begin() + 12000, out.end());
        EXPECT_GT (bandShare (settled, c.outHz - 40.0, c.outHz + 40.0), 0.9) << c.inHz << " Hz";
        EXPECT_LT (bandShare (settled, c.inHz - 20.0, c.inHz + 20.0), 0.01) << c.inHz << " Hz";
    }
}

// The octave-down voice has nothing below 85 Hz, the octave-up voice nothing above about 5 kHz.
TEST (WetOctaveShifter, ShiftedVoicesStayInTheirBand)
{
    struct Case
    {
        Levels levels;
        double inHz;
        double minDb, maxDb; // output level relative to the input
    };
    const Case cases[] = {
        {lowOnly, 60.0, -200.0, -55.0},  // 30 Hz out
        {lowOnly, 100.0, -200.0, -30.0}, // 50 Hz out
        {lowOnly, 400.0, -1.0, 1.0},     // 200 Hz out, in the pass band
        {highOnly, 1000.0, -3.0, 0.0},   // 2 kHz out, in the pass band
        {highOnly, 6000.0, -200.0, -21.0}, {highOnly, 8000.0, -200.0, -33.0}, {highOnly, 10000.0, -200.0, -48.0},
    };
    for (const auto& c : cases)
    {
        const auto out = renderFresh (sine (c.inHz, 36000, 1.0f), c.levels);
        const double db = 20.0 * std::log10 (rms (out, 12000) / std::sqrt (0.5));
        EXPECT_GT (db, c.minDb) << c.inHz << " Hz";
        EXPECT_LT (db, c.maxDb) << c.inHz << " Hz";
    }
}

TEST (WetOctaveShifter, WindowCosinesMatchTheLibraryCosine)
{
    double worst = 0.0;
    for (double t = 0.0; t <= 1.0; t += 1.0 / 7919.0)
    {
        const double turns[2] = {t, 1.0 - t * 0.5};
        double cosines[2];
        WetOctaveShifter::cosinesOfTurns (turns, cosines);
        for (int k = 0; k < 2; ++k)
            worst = std::max (worst, std::abs (cosines[k] - std::cos (twoPi * turns[k])));
    }
    EXPECT_LT (worst, 1e-15);
}

TEST (WetOctaveShifter, BlockWiseProcessMatchesPerSampleAndTreatsBothChannelsAlike)
{
    const int n = 30000;
    const auto left = noise (n, 1u);
    const auto right = sine (313.0, n);

    for (const auto levels : {Levels{100.0f, 100.0f, 100.0f}, lowOnly, highOnly})
        ombrelo::test::expectBlockWiseMatchesPerSample<WetOctaveShifter> (
            left, right, rate, block,
            [levels] (WetOctaveShifter& s) { s.setLevels (levels.low, levels.normal, levels.high); },
            "levels " + std::to_string (levels.low) + " " + std::to_string (levels.high));
}

// While the octave-up or octave-down level rests at 0 that voice waits; when the level rises again
// the voice must sound as if it had run all along. The reference keeps it running at a level far
// below hearing. The octave-up voice comes back exact to far below any rounding; the octave-down
// high-pass in single precision turns a one-ulp change of its input into an error far above that,
// so its return is held to what the running voice itself does with an input one ulp off, less
// 6 dB. The octave-down cases resume both before and after the high-pass has had its whole
// settling time of history, and both where the high-pass replays its settling time when the level
// leaves 0 and where it runs on at rest because that replay would be long against the block. A
// resume soon after the reset replays only the history since it.
TEST (WetOctaveShifter, ResumedVoiceSoundsAsIfItHadRunAllAlong)
{
    struct Case
    {
        double rate;
        int maximumBlock; // below the filters' settling time the buffer is lengthened for them
        bool down;        // which voice rests
        double resumeSeconds;
    };
    for (const auto c : {Case{44100.0, 300, false, 0.2}, Case{96000.0, 16, false, 0.2}, Case{48000.0, 512, true, 0.5},
                         Case{48000.0, 512, true, 0.1}, Case{96000.0, 16, true, 0.5}, Case{44100.0, 64, true, 0.1},
                         Case{48000.0, 512, false, 0.002}})
    {
        const double testRate = c.rate;
        const int resume = static_cast<int> (c.resumeSeconds * testRate) + 17;
        const int n = resume + 2000;
        std::vector<float> in (static_cast<size_t> (n));
        ombrelo::test::Noise hiss (99u);
        for (int i = 0; i < n; ++i)
        {
            in[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (twoPi * 1234.5 * i / testRate)) +
                                          0.3f * (hiss.unit() - 0.5f) +
                                          0.4f * static_cast<float> (std::sin (twoPi * 97.0 * i / testRate));
        }

        const auto run = [&] (float quiet, bool nudged)
        {
            WetOctaveShifter shifter;
            shifter.prepare ({testRate, c.maximumBlock});
            std::vector<float> out (in.size());
            for (int i = 0; i < n; ++i)
            {
                if (i == 0 || i == resume)
                {
                    const float level = i < resume ? quiet : 100.0f;
                    shifter.setLevels (c.down ? level : 0.0f, 100.0f, c.down ? 0.0f : level);
                }
                float x = in[static_cast<size_t> (i)];
                if (nudged)
                    x = std::nextafter (x, 1.0f);
                float l = x, r = -x;
                shifter.process (l, r);
                out[static_cast<size_t> (i)] = l;
            }
            return out;
        };

        const auto snrAfterResume = [&] (const std::vector<float>& a, const std::vector<float>& b)
        {
            double signal = 0.0, error = 0.0;
            for (int i = resume; i < n; ++i)
            {
                const double d = static_cast<double> (a[static_cast<size_t> (i)]) - b[static_cast<size_t> (i)];
                signal += static_cast<double> (b[static_cast<size_t> (i)]) * b[static_cast<size_t> (i)];
                error += d * d;
            }
            return 10.0 * std::log10 (signal / std::max (error, 1e-300));
        };

        const auto running = run (1e-30f, false);
        const double bound = c.down ? snrAfterResume (run (1e-30f, true), running) - 6.0 : 200.0;
        EXPECT_GT (snrAfterResume (run (0.0f, false), running), bound) << testRate << " " << c.down;
    }
}
