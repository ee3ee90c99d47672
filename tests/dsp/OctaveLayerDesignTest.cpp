#include "WetOctaveShifter.h"

#include "support/Noise.h"
#include "support/PrepareStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using ombrelo::dsp::WetOctaveShifter;
using ombrelo::test::prepareStage;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Level in dB of a shifted voice alone for a sine of the given frequency, after it has settled.
// The two grains of a voice read half a window (40 ms) apart; at frequencies an odd number of
// 6.25 Hz steps from a multiple of 12.5 Hz their tones are a quarter turn apart, so their sum has
// the same level at every such frequency and only the voice's filters tell them apart.
double voiceLevelDb (double hz, bool up)
{
    WetOctaveShifter shifter;
    prepareStage (shifter, rate, 512);
    const int settle = static_cast<int> (0.6 * rate), window = 5 * 7680; // whole grain cycles
    double in = 0.0, out = 0.0;
    for (int i = 0; i < settle + window; ++i)
    {
        if (i % 512 == 0)
            shifter.setLevels (up ? 0.0f : 100.0f, 0.0f, up ? 100.0f : 0.0f);
        const float x = static_cast<float> (0.5 * std::sin (2.0 * pi * hz * i / rate));
        float l = x, r = x;
        shifter.process (l, r);
        if (i >= settle)
        {
            in += static_cast<double> (x) * x;
            out += static_cast<double> (l) * l;
        }
    }
    return 10.0 * std::log10 (out / in);
}

double onePoleDb (double hz, double cutoff)
{
    const double w = 2.0 * pi * hz / rate, k = std::exp (-2.0 * pi * cutoff / rate);
    return 20.0 * std::log10 ((1.0 - k) / std::sqrt (1.0 - 2.0 * k * std::cos (w) + k * k));
}

// Butterworth of the given order, mapped to the rate so that its cutoff stays where it is.
double butterworthDb (double hz, double cutoff, int order, bool highPass)
{
    const double ratio = std::tan (pi * hz / rate) / std::tan (pi * cutoff / rate);
    const double x = std::pow (highPass ? 1.0 / ratio : ratio, 2 * order);
    return -10.0 * std::log10 (1.0 + x);
}
} // namespace

// The octave-down voice passes an eighth-order Butterworth high-pass at 85 Hz. Near the cutoff the
// grain windows' sidebands, 6.25 Hz either side of the voice's tone, are filtered apart from it,
// so the levels are those of the tone and its sidebands together, relative to a tone far above.
TEST (WetOctaveShifterFilters, OctaveDownHighPassIsAnEighthOrderButterworthAtEightyFiveHertz)
{
    struct Case
    {
        double hz, db;
    };
    const double reference = voiceLevelDb (1006.25, false);
    for (const auto c : {Case{131.25, -15.015}, Case{168.75, -4.609}, Case{181.25, -0.926}, Case{231.25, -0.024}})
        EXPECT_NEAR (voiceLevelDb (c.hz, false) - reference, c.db, 0.1) << c.hz << " Hz in";
}

// The octave-up voice is pre-filtered by four one-poles at 9.6 kHz (a fifth of the rate at
// 48 kHz) and passes a second-order Butterworth low-pass at 4.8 kHz.
TEST (WetOctaveShifterFilters, OctaveUpLowPassIsASecondOrderButterworthAtFourPointEightKilohertz)
{
    const auto design = [] (double hz)
    { return 4.0 * onePoleDb (hz, 9600.0) + butterworthDb (2.0 * hz, 4800.0, 2, false); };
    const double reference = voiceLevelDb (506.25, true) - design (506.25);
    for (const double hz : {1206.25, 2406.25, 3606.25, 5006.25})
        EXPECT_NEAR (voiceLevelDb (hz, true) - design (hz), reference, 0.1) << hz << " Hz in";
}

// A new level glides there with a 25 ms time constant.
TEST (WetOctaveShifterLevels, GlideWithATwentyFiveMillisecondTimeConstant)
{
    WetOctaveShifter shifter;
    prepareStage (shifter, rate, 4096);
    std::vector<float> l (4096, 1.0f), r (4096, 1.0f);
    shifter.setLevels (0.0f, 100.0f, 0.0f);
    shifter.process (l.data(), r.data(), 512);
    std::fill (l.begin(), l.end(), 1.0f);
    shifter.setLevels (0.0f, 50.0f, 0.0f);
    shifter.process (l.data(), r.data(), 4096);
    const int glide = static_cast<int> (0.025 * rate);
    EXPECT_NEAR (l[static_cast<size_t> (glide - 1)], 0.5f + 0.5f * std::exp (-1.0f), 2e-4f);
    EXPECT_NEAR (l[static_cast<size_t> (2 * glide - 1)], 0.5f + 0.5f * std::exp (-2.0f), 2e-4f);
}

// The block-wise octave layer gives what it gives sample by sample over a long run where the
// voices come and go and their levels glide, with the levels moved between blocks of changing
// length.
TEST (WetOctaveShifterBlocks, MatchPerSampleOverALongRunWithTheLevelsMoving)
{
    constexpr double lowRate = 8000.0;
    const int n = static_cast<int> (30.0 * lowRate);
    const auto left = ombrelo::test::noise (n, 41u);
    const auto right = ombrelo::test::noise (n, 42u);
    struct Levels
    {
        float low, normal, high;
    };
    const Levels levels[] = {{0, 100, 0}, {100, 100, 100}, {100, 0, 0},  {0, 0, 100},   {0, 40, 0},
                             {30, 70, 0}, {0, 100, 0},     {0, 100, 55}, {100, 0, 100}, {0, 0, 0}};

    WetOctaveShifter perSample, blockWise;
    prepareStage (perSample, lowRate, 700);
    prepareStage (blockWise, lowRate, 700);
    auto l = left, r = right, lb = left, rb = right;
    for (int start = 0, b = 0; start < n; ++b)
    {
        const int count = std::min (n - start, 1 + (b * 89) % 700);
        const auto& v = levels[(b / 11) % std::size (levels)];
        perSample.setLevels (v.low, v.normal, v.high);
        blockWise.setLevels (v.low, v.normal, v.high);
        for (int i = start; i < start + count; ++i)
            perSample.process (l[static_cast<size_t> (i)], r[static_cast<size_t> (i)]);
        blockWise.process (lb.data() + start, rb.data() + start, count);
        start += count;
    }
    EXPECT_EQ (lb, l);
    EXPECT_EQ (rb, r);
}
