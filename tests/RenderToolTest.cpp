/*
 * Runs the render tool with different command lines and judges it by its exit code, its printed
 * text and the files it leaves. Tests that need audio write it with writeWav, pass the paths to
 * run() and, where samples matter, read the result back with readWav. The sound is checked in two
 * ways: against the input itself for a dry mix, and against a processor driven directly with the
 * same settings. The other tests cover refused command lines, the listings and the plot, and some
 * count the files in the folder to find stray ones.
 */
#include "support/RenderTool.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <set>

using namespace ombrelo::test;

namespace
{
// The tool's audio through the framework's own WAV reader and writer.
class RenderToolTest : public RenderFileTest
{
protected:
    // Writes the left channel alone when channels is 1, so the right one is ignored for mono. Its
    // ASSERTs end only this helper, not the calling test, which then fails later on a missing or
    // short file.
    static void writeWav (const juce::File& f, const Stereo& s, double rate, int bits, int channels)
    {
        // FileOutputStream continues at the end of an existing file, so an old one must go first
        // or the new WAV would be appended to it.
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::FileOutputStream (f), rate, static_cast<unsigned> (channels), bits, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> b (channels, static_cast<int> (s.size()));
        for (int i = 0; i < static_cast<int> (s.size()); ++i)
        {
            b.setSample (0, i, s.left[static_cast<size_t> (i)]);
            if (channels > 1)
                b.setSample (1, i, s.right[static_cast<size_t> (i)]);
        }
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
    }

    // Returns an empty Stereo if the file cannot be read as WAV, which makes a caller's size check
    // fail instead of reading samples that are not there. The rate and bit depth are optional
    // outputs and stay untouched in that case.
    static Stereo readWav (const juce::File& f, double* rate = nullptr, int* bits = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (f.createInputStream().release(), true));
        if (r == nullptr)
            return Stereo();
        if (rate != nullptr)
            *rate = r->sampleRate;
        if (bits != nullptr)
            *bits = static_cast<int> (r->bitsPerSample);
        juce::AudioBuffer<float> b (static_cast<int> (r->numChannels), static_cast<int> (r->lengthInSamples));
        r->read (&b, 0, b.getNumSamples(), 0, true, true);
        Stereo s (static_cast<size_t> (b.getNumSamples()));
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            s.left[static_cast<size_t> (i)] = b.getSample (0, i);
            // A mono file fills both sides with its single channel, so callers can treat the
            // result as stereo throughout.
            s.right[static_cast<size_t> (i)] = b.getSample (b.getNumChannels() > 1 ? 1 : 0, i);
        }
        return s;
    }
};
} // namespace

// The comparison can be exact because a 32-bit WAV stores the float samples themselves, with no
// rounding on the way in or out.
TEST_F (RenderToolTest, DryMixGivesExactlyTheInputAndOutputGainScalesIt)
{
    const auto in = testSignal (30000, 44100.0);
    writeWav (file ("in.wav"), in, 44100.0, 32, 2);

    struct Case
    {
        const char* outputSetting;
        float gain;
    };
    // The gain is the decibel setting as a factor: -60 dB gives 10^(-60/20) = 0.001.
    for (const auto& c : {Case{"output=0", 1.0f}, Case{"output=-60", 0.001f}})
    {
        ASSERT_EQ (run ({"--set", "mix=0", "--set", c.outputSetting, file ("in.wav").getFullPathName(),
                         file ("out.wav").getFullPathName()}),
                   0);
        double rate = 0;
        int bits = 0;
        const auto out = readWav (file ("out.wav"), &rate, &bits);
        EXPECT_EQ (rate, 44100.0);
        EXPECT_EQ (bits, 32);
        // The output must have exactly the input's length when no tail is asked for. This also has
        // to hold before the loop below indexes both signals together.
        ASSERT_EQ (out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (out.left[i], in.left[i] * c.gain) << c.outputSetting << " sample " << i;
            ASSERT_EQ (out.right[i], in.right[i] * c.gain) << c.outputSetting << " sample " << i;
        }
    }
}

TEST_F (RenderToolTest, MatchesTheProcessorDrivenInProcessWithTailAndMonoInput)
{
    Stereo in = testSignal (20000, 48000.0);
    in.right = in.left; // mono files feed both channels
    writeWav (file ("mono.wav"), in, 48000.0, 16, 1);
    // Sixteen bits round the samples, so the reference must start from what the file really holds,
    // not from the signal in memory.
    const auto quantised = readWav (file ("mono.wav"));

    ASSERT_EQ (run ({"--block", "300", "--tail", "0.5", "--set", "feedback=70", "--set", "ageMotion=50",
                     file ("mono.wav").getFullPathName(), file ("out.wav").getFullPathName()}),
               0);
    const auto out = readWav (file ("out.wav"));
    // Half a second of tail at 48000 Hz adds 24000 frames, 44000 in all. That is not a multiple of
    // the block size: 146 blocks of 300 leave 200 frames over.
    ASSERT_EQ (out.size(), quantised.size() + 24000);

    // Repeats the command line by hand. The settings, sample rate, block size and play head must
    // all match the tool's, since any difference can change the samples.
    ombrelo::OmbreloAudioProcessor p;
    p.setParameterPlain ("feedback", 70.0f);
    p.setParameterPlain ("ageMotion", 50.0f);
    TestPlayHead head;
    head.rate = 48000.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 300);
    // The reference input is as long as the output, with the file's samples at its start, so the
    // tail is rendered in the same pass.
    Stereo padded (out.size());
    std::copy (quantised.left.begin(), quantised.left.end(), padded.left.begin());
    std::copy (quantised.right.begin(), quantised.right.end(), padded.right.begin());
    const auto expected = render (p, padded, 300, &head);

    // Equality is exact, so the output has to keep full float precision although the input file
    // has 16 bits.
    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);
}

// Each case must fail with a message naming its cause, and must leave the folder as it was.
TEST_F (RenderToolTest, BadCommandLinesExplainAndWriteNothing)
{
    // These two files are the only ones present before the runs, which is where the count of 2
    // below comes from.
    writeWav (file ("in.wav"), testSignal (1000, 44100.0), 44100.0, 24, 2);
    file ("notwav.wav").replaceWithText ("this is not audio");
    const auto in = file ("in.wav").getFullPathName();
    const auto out = file ("out.wav").getFullPathName();

    struct Case
    {
        // The fragment is only part of the message, so the wording around it may change without
        // breaking the test.
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--set", "loudness=3", in, out}, "unknown parameter"},
        {{"--set", "mix=lots", in, out}, "must be a number"},
        {{"--set", "mix", in, out}, "ID=VALUE"},
        {{"--preset", "No Such Preset", in, out}, "unknown preset"},
        {{"--block", "0", in, out}, "--block"},
        {{"--frobnicate", in, out}, "unknown option"},
        {{file ("missing.wav").getFullPathName(), out}, "no such file"},
        {{file ("notwav.wav").getFullPathName(), out}, "not an audio file"},
        {{in}, "required"},
        {{"--at", "1", in, out}, "ID=VALUE"},
        // the plot is drawn after the render, but a name it can never take is refused before
        {{"--plot", file ("plot.jpg").getFullPathName(), in, out}, ".png"},
        {{"--plot", file ("missing/plot.png").getFullPathName(), in, out}, "no folder"},
        {{"--save-state", file ("missing/s.state").getFullPathName(), in, out}, "no folder"},
        {{in, file ("newfolder").getFullPathName() + "/"}, "--out-dir"},
    };

    for (const auto& c : cases)
    {
        juce::String text;
        EXPECT_NE (run (c.args, &text), 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (text.contains (c.mentions)) << c.args.joinIntoString (" ") << " printed: " << text;
        EXPECT_FALSE (file ("out.wav").exists()) << c.args.joinIntoString (" ");
        // Folders are counted too, so a "newfolder" created for the last case would be noticed, as
        // would a plot or state written before the refusal.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
                   2);
    }
}

TEST_F (RenderToolTest, ListsTheFactoryPresetsAndHelp)
{
    juce::String text;
    ASSERT_EQ (run ({"--list-presets"}, &text), 0);
    juce::StringArray lines;
    // Trimming first keeps a trailing line break from counting as an extra, empty line.
    lines.addLines (text.trim());
    // Fixes the number of presets together with the first and last name. Adding, removing or
    // moving a preset at either end has to be reflected here.
    ASSERT_EQ (lines.size(), 29);
    EXPECT_EQ (lines[0], "Clean Backspin");
    EXPECT_EQ (lines[28], "Crooked Family");

    ASSERT_EQ (run ({"--help"}, &text), 0);
    EXPECT_TRUE (text.contains ("--stopped-until"));
}

TEST_F (RenderToolTest, PlotShowsOneRenderAsAPictureBesideTheOutput)
{
    writeWav (file ("in.wav"), testSignal (20000, 44100.0), 44100.0, 24, 2);
    juce::String text;
    ASSERT_EQ (run ({"--preset", "Vocal Flip", "--tail", "0.3", "--plot", file ("plot.png").getFullPathName(),
                     file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName()},
                    &text),
               0)
        << text;
    EXPECT_TRUE (file ("out.wav").existsAsFile());

    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 900);
    std::set<juce::uint32> colours;
    // Sampling every seventh pixel reads 229 columns by 129 rows, which is enough to tell a
    // drawing from an empty background without visiting all 1.44 million pixels.
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GT (colours.size(), 20u) << "the picture is blank";
    // The three are in.wav, out.wav and plot.png. Hidden files are counted here, so a temporary
    // picture with a leading dot would show up as a fourth.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3) << "no partial picture left";
}
