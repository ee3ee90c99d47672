/*
 * Runs generated audio through the render tool in the listed input and output formats, reads the
 * results back and compares them sample by sample. A float WAV render is the yardstick: the first
 * test ties it to the processor's own output, the others compare further formats with it. Float
 * results must match exactly, while integer ones may differ by the rounding and dither that the
 * last two tests measure directly on the quantiser.
 */
#include "TpdfDither.h"
#include "support/RenderTool.h"

using namespace ombrelo::test;

namespace
{
class RenderFormatsTest : public RenderFileTest
{
};

// The channel count matters only for writing the input, as the render is expected to have two
// channels whatever went in.
struct InputFormat
{
    const char* name;
    int format;
    int channels;
};

// every kind of file the tool reads, written here by libsndfile from one test signal
const InputFormat readable[] = {
    {"pcm8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},         {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
    {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},        {"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},         {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1},
    {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 4}, {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 2},
    {"sony.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},         {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
    {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2},       {"pcm24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
    {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
};

// The format word is compared whole with what libsndfile reports, so container and sample type
// must both be right.
struct OutputFormat
{
    const char* name;
    const char* bits; // nullptr: the type's default
    int expectedFormat;
    float resolution; // largest difference from the float render
};

// The integer rows allow 1.5 steps: half a step from rounding plus up to one step of dither. At 16
// bits a step is 1/32768, so the limit is about 0.000046. Float rows allow no difference at all.
const OutputFormat writable[] = {
    {"out.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
    {"out.wav", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.5f / 32768.0f},
    {"out.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.5f / 8388608.0f},
    {"out.aif", nullptr, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0f},
    {"out.aiff", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.5f / 32768.0f},
    {"out.aiff", "24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.5f / 8388608.0f},
    {"out.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.5f / 8388608.0f},
    {"out.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.5f / 32768.0f},
};
} // namespace

TEST_F (RenderFormatsTest, EveryReadableFileRendersAsTheProcessorFedWithItsSamples)
{
    const auto signal = testSignal (6000, 32000.0, 7);
    for (const auto& in : readable)
    {
        writeAudio (file (in.name), signal, 32000, in.format, in.channels);
        // The expected render starts from the decoded file, not from the signal, so what 8-bit or
        // Vorbis storage loses does not count against the tool.
        const auto decoded = readAudio (file (in.name));
        ASSERT_EQ (decoded.size(), signal.size()) << in.name;

        juce::String text;
        ASSERT_EQ (run ({"--quiet", "--tail", "0.1", path (in.name), path ("ref.wav")}, &text), 0) << in.name << text;
        SF_INFO info{};
        const auto out = readAudio (file ("ref.wav"), &info);
        EXPECT_EQ (info.samplerate, 32000) << in.name;
        EXPECT_EQ (info.channels, 2) << in.name;
        // The 0.1 s tail at 32000 Hz is the 3200 frames asked for here. Exact equality is possible
        // because a WAV written without --bits holds floats.
        EXPECT_EQ (largestDifference (out, expectedRender (decoded, 32000.0, 3200)), 0.0f) << in.name;
    }
}

TEST_F (RenderFormatsTest, EveryWritableTypeHoldsTheFloatRenderWithinItsResolution)
{
    writeAudio (file ("in.wav"), testSignal (5000, 44100.0, 3), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2);
    // The reference needs the same input and the same feedback setting as the renders below, so
    // that only the output format differs.
    ASSERT_EQ (run ({"--quiet", "--set", "feedback=80", path ("in.wav"), path ("ref.wav")}), 0);
    const auto reference = readAudio (file ("ref.wav"));
    // There is one entry per frame, not per channel, and without --tail the render is as long as
    // its input.
    ASSERT_EQ (reference.size(), 5000u);

    for (const auto& out : writable)
    {
        juce::StringArray args{"--quiet", "--set", "feedback=80"};
        // Leaving the option out altogether is what exercises the type's default depth.
        if (out.bits != nullptr)
            args.addArray ({"--bits", out.bits});
        args.addArray ({path ("in.wav"), path (out.name)});
        const auto label = juce::String (out.name) + " --bits " + (out.bits != nullptr ? out.bits : "default");

        juce::String text;
        ASSERT_EQ (run (args, &text), 0) << label << text;
        SF_INFO info{};
        const auto written = readAudio (file (out.name), &info);
        EXPECT_EQ (info.format, out.expectedFormat) << label;
        EXPECT_EQ (info.samplerate, 44100) << label;
        EXPECT_LE (largestDifference (written, reference), out.resolution) << label;

        // the dither is seeded: a second render is the same file byte for byte
        const auto first = file (out.name).loadFileAsString();
        ASSERT_EQ (run (args), 0) << label;
        EXPECT_TRUE (file (out.name).loadFileAsString() == first) << label;
        // Several rows share a name, such as the three for out.wav, so a leftover could be
        // mistaken for the next row's result.
        file (out.name).deleteFile();
    }
}

TEST_F (RenderFormatsTest, EveryReadableFileGoesIntoEveryWritableType)
{
    const auto signal = testSignal (3000, 48000.0, 5);
    for (const auto& in : readable)
    {
        writeAudio (file (in.name), signal, 48000, in.format, in.channels);
        ASSERT_EQ (run ({"--quiet", path (in.name), path ("ref.wav")}), 0) << in.name;
        const auto reference = readAudio (file ("ref.wav"));
        for (const auto* out : {"out.aif", "out.flac"})
        {
            ASSERT_EQ (run ({"--quiet", path (in.name), path (out)}), 0) << in.name << " -> " << out;
            // No depth is given, so the AIFF holds floats and must be equal, while the FLAC has 24
            // bits and may be 1.5 steps off.
            EXPECT_LE (largestDifference (readAudio (file (out)), reference),
                       juce::String (out).endsWith ("flac") ? 1.5f / 8388608.0f : 0.0f)
                << in.name << " -> " << out;
        }
    }
}

TEST (TpdfDitherTest, ErrorIsTriangularNoiseOfOneStepIndependentOfTheSignal)
{
    ombrelo::render::TpdfDither dither (16);
    constexpr int n = 200000;
    double sum = 0.0, sumSquares = 0.0, worst = 0.0, withSignal = 0.0, signalSquares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = 0.3 * std::sin (0.001 * i) + 1.0e-6 * i / n; // slow, so every fraction of a step occurs
        const auto q = dither.quantise (static_cast<float> (x));
        ASSERT_EQ (q & 0xffff, 0) << "16-bit values are left-justified";
        // The error is counted in 16-bit steps: 0.25 corresponds to 8192. The input is narrowed to
        // float here too, otherwise the loss from that conversion would be counted as dither
        // error.
        const double error = (q >> 16) - static_cast<double> (static_cast<float> (x)) * 32768.0;
        sum += error;
        sumSquares += error * error;
        worst = std::max (worst, std::abs (error));
        withSignal += error * x;
        signalSquares += x * x;
    }
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    // rounding (1/12) plus triangular dither of one step either side (1/6)
    EXPECT_NEAR (sumSquares / n, 0.25, 0.01);
    EXPECT_LE (worst, 1.5);
    // This is a correlation coefficient, between -1 and 1. Chance alone scatters it by about
    // 1/sqrt(200000), or 0.002, so 0.01 leaves room without hiding a real dependence.
    EXPECT_NEAR (withSignal / std::sqrt (signalSquares * sumSquares), 0.0, 0.01);
}

TEST (TpdfDitherTest, ToneBelowOneStepSurvivesAndFullScaleClamps)
{
    // undithered rounding would turn a 0.4-step tone into digital silence
    ombrelo::render::TpdfDither dither (16);
    double correlation = 0.0, energy = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const double tone = std::sin (0.01 * i);
        // Projecting the output onto the tone and dividing by the tone's energy gives the
        // amplitude that survived, in steps. The noise averages out over the run, leaving about
        // 0.4.
        correlation += (dither.quantise (static_cast<float> (0.4 / 32768.0 * tone)) >> 16) * tone;
        energy += tone * tone;
    }
    EXPECT_NEAR (correlation / energy, 0.4, 0.02);

    struct Case
    {
        int bits;
        float sample;
        std::int32_t expected;
    };
    // Positive full scale has no exact integer: 1.0 at 24 bits would be 8388608, one above the
    // largest value, so it must clamp to 8388607. The negative end does reach its full value.
    for (const auto& c : {Case{16, 2.0f, 32767 << 16}, Case{16, -2.0f, std::numeric_limits<std::int32_t>::min()},
                          Case{24, 1.0f, 8388607 << 8}, Case{24, std::nanf (""), 0}})
    {
        ombrelo::render::TpdfDither d (c.bits);
        const auto q = d.quantise (c.sample);
        // The expected field is not used for NaN, which must come out as silence with at most one
        // step of dither.
        if (std::isnan (c.sample))
            EXPECT_LE (std::abs (q >> (32 - c.bits)), 1) << c.bits;
        else
            EXPECT_EQ (q, c.expected) << c.bits << " bits, sample " << c.sample;
    }

    // Two instances of equal depth must produce the same sequence, which repeatable renders depend
    // on.
    ombrelo::render::TpdfDither a (24), b (24);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (a.quantise (0.1f), b.quantise (0.1f));
}
