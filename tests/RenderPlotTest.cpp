/*
 * Checks the plot renderer without stored reference pictures: short synthetic signals are drawn,
 * one thing is changed, and the two images are compared pixel by pixel. The rows that differ show
 * which lane or line of text reacted, and the columns that differ show where a moment lies on the
 * time axis. The write tests work in the fixture's scratch folder and look at the returned
 * message, empty on success, as well as the files left behind. The last tests feed a recorder
 * block by block, in the order start, add, finish, draw, and compare its picture with the one
 * drawn from whole buffers.
 */
#include "RenderPlot.h"
#include "support/Noise.h"
#include "support/ScratchFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <set>
#include <tuple>
#include <vector>

using ombrelo::render::drawRenderPlot;
using ombrelo::render::PlotInput;
using ombrelo::render::writeRenderPlot;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// The cast drops any fraction. Buffer lengths and burst positions both go through here, so the
// same time in seconds gives the same sample index everywhere.
int samplesAt (double seconds)
{
    return static_cast<int> (seconds * rate);
}

// A tone at the start of every channel, then silence: the level every lane shows before any change.
juce::AudioBuffer<float> tone (int channels, double seconds)
{
    // The buffer must last at least 0.05 s, because the loop below writes that many samples (2400)
    // without checking the length.
    juce::AudioBuffer<float> b (channels, samplesAt (seconds));
    // JUCE leaves a new buffer's contents undefined, so the silence after the tone has to be
    // written explicitly.
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samplesAt (0.05); ++i)
            b.setSample (ch, i, 0.5f * static_cast<float> (std::sin (2.0 * pi * (220.0 * (ch + 1)) * i / rate)));
    return b;
}

// A quiet noise burst of 5 ms at `seconds` in one channel: it moves no peak reading, only what is drawn there.
void addBurst (juce::AudioBuffer<float>& b, int channel, double seconds)
{
    // The fixed seed makes repeated bursts identical, so two pictures differ by where the burst is
    // and not by its noise. The 240 samples replace what was there, so a burst belongs after the
    // 0.05 s tone, whose 0.5 amplitude then remains the peak, and it must end inside the buffer.
    ombrelo::test::Noise random (7);
    for (int i = 0; i < samplesAt (0.005); ++i)
        b.setSample (channel, samplesAt (seconds) + i, 0.2f * random.bipolar());
}

// The picture as plain ARGB words, row by row (reading pixels one call at a time is slow).
std::vector<juce::uint32> pixelsOf (const juce::Image& image)
{
    // Pixel (x, y) ends up at index y * width + x; the row and column helpers below rely on this
    // layout to turn an index back into a position.
    std::vector<juce::uint32> pixels;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back (data.getPixelColour (x, y).getARGB());
    return pixels;
}

// Rows in which at least one pixel differs, in ascending order, so begin() is the topmost and
// rbegin() the lowest. Both images must have the same size, since one index walks both. At width
// 1600, index 3205 is row 2.
std::set<int> changedRows (const juce::Image& a, const juce::Image& b)
{
    const auto pa = pixelsOf (a), pb = pixelsOf (b);
    const auto width = static_cast<size_t> (a.getWidth());
    std::set<int> rows;
    for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i] != pb[i])
            rows.insert (static_cast<int> (i / width));
    return rows;
}

// The counterpart for columns: at width 1600, index 3205 is column 5. Going through a set lists a
// column once however many of its rows changed, so tall and short marks weigh the same in a
// median.
std::vector<int> changedColumns (const juce::Image& a, const juce::Image& b)
{
    const auto pa = pixelsOf (a), pb = pixelsOf (b);
    const auto width = static_cast<size_t> (a.getWidth());
    std::set<int> columns;
    for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i] != pb[i])
            columns.insert (static_cast<int> (i % width));
    return {columns.begin(), columns.end()};
}

// Returns -1 for an empty list, a value no column can have, so callers can detect that nothing
// changed. With an even count it takes the upper of the two middle values: {3, 5, 8, 9} gives 8.
double medianOf (std::vector<int> v)
{
    if (v.empty())
        return -1.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// Counts colours over the full width of the given rows, not just where pixels changed. The rows
// must lie inside the image, because they become iterator offsets unchecked.
size_t distinctColoursIn (const juce::Image& image, const std::set<int>& rows)
{
    const auto pixels = pixelsOf (image);
    const auto width = static_cast<size_t> (image.getWidth());
    std::set<juce::uint32> colours;
    for (int y : rows)
        colours.insert (pixels.begin() + static_cast<long> (static_cast<size_t> (y) * width),
                        pixels.begin() + static_cast<long> ((static_cast<size_t> (y) + 1) * width));
    return colours.size();
}

// True as soon as one row number is in both sets; an empty set intersects nothing.
bool intersects (const std::set<int>& a, const std::set<int>& b)
{
    return std::any_of (a.begin(), a.end(), [&] (int v) { return b.count (v) > 0; });
}

// Fixture for all tests here; `dir`, the folder the write tests use, comes from the base class.
class RenderPlotTest : public ombrelo::test::ScratchFolderTest
{
protected:
    // Every name in the folder, hidden temporaries included.
    static juce::StringArray filesIn (const juce::File& folder)
    {
        // Only the folder's own entries are listed, not those of subfolders, and directories count
        // too.
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // The order of a directory listing is not guaranteed, so names are sorted before two
        // listings are compared.
        names.sort (false);
        return names;
    }
};
} // namespace

//==============================================================================
TEST_F (RenderPlotTest, DrawsAtTheSizeAskedWithTheTitleAndSettingsInText)
{
    const auto input = tone (2, 0.5), output = tone (2, 0.75);
    const PlotInput plot{input, output, rate, "in.wav -> out.wav", {"preset: Init", "tempo 120 BPM", "tail 0.25 s"}};

    const auto image = drawRenderPlot (plot);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1600);
    EXPECT_EQ (image.getHeight(), 900);
    const auto other = drawRenderPlot (plot, 1280, 720);
    EXPECT_EQ (other.getWidth(), 1280);
    EXPECT_EQ (other.getHeight(), 720);

    // The words are drawn (a headless run has a face to draw them with), above every lane.
    PlotInput renamed = plot;
    // Each variant differs from the base plot in exactly one respect, so the changed rows can be
    // put down to the title, one setting or the signal.
    renamed.title = "other.wav -> out.wav";
    PlotInput resettled = plot;
    resettled.settings.set (1, "tempo 92 BPM");
    auto signalChange = tone (2, 0.75);
    addBurst (signalChange, 0, 0.3);
    const PlotInput changedSignal{input, signalChange, rate, plot.title, plot.settings};

    const auto titleRows = changedRows (image, drawRenderPlot (renamed));
    const auto settingRows = changedRows (image, drawRenderPlot (resettled));
    const auto signalRows = changedRows (image, drawRenderPlot (changedSignal));
    ASSERT_FALSE (titleRows.empty());
    ASSERT_FALSE (settingRows.empty());
    ASSERT_FALSE (signalRows.empty());
    // The lowest changed row of one group must lie above the topmost changed row of the next,
    // which also rules out any overlap.
    EXPECT_LT (*titleRows.rbegin(), *settingRows.begin()) << "the settings go below the title";
    EXPECT_LT (*settingRows.rbegin(), *signalRows.begin()) << "the words stay out of the lanes";
}

TEST_F (RenderPlotTest, EachChannelOfInputAndOutputHasLanesOfItsOwn)
{
    const auto input = tone (2, 0.5), output = tone (2, 0.75);
    const auto base = drawRenderPlot ({input, output, rate, "t", {}});

    struct Case
    {
        const char* name;
        bool inOutput;
        int channel;
    };
    // The order matters: entries 0 and 1 are the input channels, 2 and 3 the output channels, and
    // the checks after the loop index `rows` by those positions.
    const Case cases[] = {{"input L", false, 0}, {"input R", false, 1}, {"output L", true, 0}, {"output R", true, 1}};

    std::vector<std::set<int>> rows;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto changedInput = tone (2, 0.5), changedOutput = tone (2, 0.75);
        addBurst (c.inOutput ? changedOutput : changedInput, c.channel, 0.2);
        const auto changed = drawRenderPlot ({changedInput, changedOutput, rate, "t", {}});
        rows.push_back (changedRows (base, changed));
        // A fatal check: it ends the test here, so the indexing further down can count on four
        // non-empty sets.
        ASSERT_FALSE (rows.back().empty()) << "the burst shows";
        EXPECT_GE (distinctColoursIn (changed, rows.back()), 16u) << "waveform and spectrogram colours";
    }

    // Compares each input channel with each output channel, four pairs in all. Two channels of the
    // same signal are left out because they do share rows.
    for (int in = 0; in < 2; ++in)
        for (int out = 2; out < 4; ++out)
            EXPECT_FALSE (intersects (rows[(size_t)in], rows[(size_t)out]))
                << cases[in].name << " and " << cases[out].name << " share rows";

    // Left and right have strips of their own (they share only the spectrogram of their signal).
    for (size_t first : {0u, 2u})
    {
        // A burst changes its channel's own strip and the shared spectrogram. Taking away the rows
        // the other channel also changed removes the shared part and leaves the strip.
        // std::set_difference needs sorted ranges, which a std::set provides.
        std::set<int> onlyLeft, onlyRight;
        std::set_difference (rows[first].begin(), rows[first].end(), rows[first + 1].begin(), rows[first + 1].end(),
                             std::inserter (onlyLeft, onlyLeft.end()));
        std::set_difference (rows[first + 1].begin(), rows[first + 1].end(), rows[first].begin(), rows[first].end(),
                             std::inserter (onlyRight, onlyRight.end()));
        ASSERT_FALSE (onlyLeft.empty()) << cases[first].name;
        ASSERT_FALSE (onlyRight.empty()) << cases[first + 1].name;
        EXPECT_LT (*onlyLeft.rbegin(), *onlyRight.begin()) << "left above right";
    }
}

TEST_F (RenderPlotTest, InputAndOutputShareOneTimeAxisOverTheOutputsLength)
{
    // A 0.5 s input with a 0.5 s tail: the input covers the left half of the axis, at the output's scale.
    const double inputSeconds = 0.5, outputSeconds = 1.0;
    const auto input = tone (2, inputSeconds), output = tone (2, outputSeconds);
    const auto base = drawRenderPlot ({input, output, rate, "t", {}});

    // Finds the column at which a burst appears. The burst may colour several neighbouring
    // columns, so the median stands for its position; -1 means the picture did not change.
    const auto columnOfBurst = [&] (bool inOutput, double seconds)
    {
        auto changedInput = tone (2, inputSeconds), changedOutput = tone (2, outputSeconds);
        addBurst (inOutput ? changedOutput : changedInput, 0, seconds);
        return medianOf (changedColumns (base, drawRenderPlot ({changedInput, changedOutput, rate, "t", {}})));
    };

    const double in1 = columnOfBurst (false, 0.1), in4 = columnOfBurst (false, 0.4);
    const double out1 = columnOfBurst (true, 0.1), out4 = columnOfBurst (true, 0.4), out9 = columnOfBurst (true, 0.9);
    // The smallest of the five is -1 if any burst left no trace, which would make the distances
    // below meaningless.
    ASSERT_GE (std::min ({in1, in4, out1, out4, out9}), 0.0) << "every burst shows";

    // With an axis of its own, the 0.5 s input would show 0.1 s a fifth of the way along, while
    // the 1 s output shows it at a tenth. The 3 columns of tolerance are far smaller than that
    // gap.
    EXPECT_NEAR (in1, out1, 3.0) << "the same moment in input and output is one column";
    EXPECT_NEAR (in4, out4, 3.0);
    // From 0.1 to 0.9 s is 0.8 s and from 0.1 to 0.4 s is 0.3 s, so the distances should stand in
    // that ratio: 420 columns for the shorter predict 1120 for the longer. An error of one column
    // in the shorter distance grows to about 2.7, hence the wider tolerance.
    EXPECT_NEAR (out9 - out1, (out4 - out1) * 0.8 / 0.3, 4.0) << "time runs evenly across the axis";
    // The two bursts are 0.8 of the axis apart, so at least 0.6 of the 1600 columns for the axis
    // means more than 768 columns between them.
    EXPECT_GT (out9 - out1, 0.6 * 1600 * 0.8) << "the axis spans most of the width";
}

//==============================================================================
TEST_F (RenderPlotTest, WritesAPngThatReadsBackAndReplacesAnOldOne)
{
    const auto input = tone (1, 0.3), output = tone (2, 0.4);
    const auto file = dir.getChildFile ("plot.png");
    // The first pass therefore replaces a file that is not a picture, and the second replaces the
    // PNG written by the first.
    ASSERT_TRUE (file.replaceWithText ("an older picture"));

    for (const char* title : {"first", "second"})
    {
        SCOPED_TRACE (title);
        const PlotInput plot{input, output, rate, title, {"block 512"}};
        ASSERT_EQ (writeRenderPlot (plot, file), juce::String());

        const auto read = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (read.isValid());
        EXPECT_EQ (read.getWidth(), 1600);
        EXPECT_EQ (read.getHeight(), 900);
        // PNG is lossless, so an exact pixel match is fair. The titles differ between passes, so a
        // leftover first picture would show up in the second.
        EXPECT_TRUE (changedRows (read, drawRenderPlot (plot)).empty()) << "the file holds the picture drawn";
        EXPECT_EQ (filesIn (dir), juce::StringArray ("plot.png")) << "no temporary stays behind";
    }

    // a name as long as the file system allows
    const auto longName = dir.getChildFile (juce::String::repeatedString ("p", 251) + ".png");
    EXPECT_EQ (writeRenderPlot ({input, output, rate, "long", {}}, longName), juce::String());
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (longName).isValid());
}

TEST_F (RenderPlotTest, RefusesWhatCannotBePlottedOrWrittenAndLeavesNoFile)
{
    const auto good = tone (2, 0.2);
    const juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 100);
    const auto folder = dir.getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());

    // A folder the plot cannot be written to, whoever runs the test.
    juce::File lockedFolder = juce::File ("/proc");
    if (::geteuid() != 0)
    {
        lockedFolder = dir.getChildFile ("locked");
        ASSERT_TRUE (lockedFolder.createDirectory());
        ASSERT_TRUE (lockedFolder.setReadOnly (true));
    }

    struct Case
    {
        const char* name;
        // The buffers are held by reference, so they are declared before the table and outlive it.
        const juce::AudioBuffer<float>& input;
        const juce::AudioBuffer<float>& output;
        double sampleRate;
        juce::File file;
        const char* reason;
        // Separates two kinds of refusal: false where the signal or rate itself cannot be plotted,
        // true where the picture can be drawn and only the destination is at fault.
        bool drawable;
    };
    // NaN compares false with everything, so a plain `rate <= 0` test would let it through; it
    // needs a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"empty input", noSamples, good, rate, folder.getChildFile ("p.png"), "input has no samples", false},
        {"input without channels", noChannels, good, rate, folder.getChildFile ("p.png"), "input has no samples",
         false},
        {"empty output", good, noSamples, rate, folder.getChildFile ("p.png"), "output has no samples", false},
        {"zero rate", good, good, 0.0, folder.getChildFile ("p.png"), "sample rate", false},
        {"negative rate", good, good, -48000.0, folder.getChildFile ("p.png"), "sample rate", false},
        {"rate not a number", good, good, nan, folder.getChildFile ("p.png"), "sample rate", false},
        {"not a png name", good, good, rate, folder.getChildFile ("p.wav"), ".png", true},
        {"no such folder", good, good, rate, folder.getChildFile ("missing/p.png"), "no folder", true},
        {"a folder under the name", good, good, rate, folder.getChildFile ("taken.png"), "a folder", true},
        {"folder not writable", good, good, rate, lockedFolder.getChildFile ("ombrelo-plot-test.png"),
         "ombrelo-plot-test.png", true},
    };
    // Made before the loop, so this folder is in both the before and after listings and does not
    // disturb their comparison.
    ASSERT_TRUE (folder.getChildFile ("taken.png").createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // True for targets directly in `folder` that are not directories, here p.png and p.wav.
        // Those get old contents first, to show that a refused write neither truncates nor deletes
        // an existing file.
        const bool writable = c.file.getParentDirectory() == folder && !c.file.isDirectory();
        if (writable)
        {
            ASSERT_TRUE (c.file.replaceWithText ("kept"));
        }
        // Taken after the old file is put in place, so the listing afterwards must match it
        // exactly.
        const auto before = filesIn (folder);

        const PlotInput plot{c.input, c.output, c.sampleRate, "t", {}};
        const auto message = writeRenderPlot (plot, c.file);
        EXPECT_TRUE (message.contains (c.reason)) << message;
        EXPECT_EQ (drawRenderPlot (plot).isValid(), c.drawable);

        if (writable)
        {
            EXPECT_EQ (c.file.loadFileAsString(), "kept") << "the old file is left as it was";
        }
        else if (!c.file.isDirectory())
        {
            // Reached for the missing parent folder and the locked folder, where no old file could
            // be placed and none may appear.
            EXPECT_FALSE (c.file.exists());
        }
        EXPECT_EQ (filesIn (folder), before) << "nothing half-written beside it";
        // Clears the name so that the next case starts from the same folder.
        if (writable)
            c.file.deleteFile();
    }
}

//==============================================================================
namespace
{
// Feeds a recorder as a render does: the input until it ends, the output on to its tail, `block` frames at a time.
void record (ombrelo::render::PlotRecorder& recorder, const juce::AudioBuffer<float>& input,
             const juce::AudioBuffer<float>& output, int block)
{
    // The output's length drives the loop, so the input must not be longer than the output or its
    // end would not be fed. The output needs at least two channels.
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        const int n = std::min (block, output.getNumSamples() - start);
        // The input's share of this block, clamped to zero once it has ended. With 19200 input
        // frames and blocks of 4096, the block at 16384 gets 2816 frames, and the one at 20480
        // would get -1280 and so gets 0.
        const int fromInput = std::max (0, std::min (n, input.getNumSamples() - start));
        // The buffers keep the full block size even when fewer frames are filled. The rest is
        // undefined, so the recorder must go by the frame count passed with them.
        juce::AudioBuffer<float> in (input.getNumChannels(), block), out (2, block);
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            in.copyFrom (ch, 0, input, ch, start, fromInput);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, output, ch, start, n);
        if (fromInput > 0)
            recorder.addInput (in, fromInput);
        recorder.addOutput (out, n);
    }
    // Comes after the last block and before the recorder is drawn.
    recorder.finish();
}

// A short render (columns narrower than a spectrogram frame) and a long one (wider), with a NaN in each.
struct Render
{
    juce::AudioBuffer<float> input, output;
};

Render renderOf (int inputChannels, double inputSeconds, double tailSeconds)
{
    Render r{tone (inputChannels, inputSeconds), tone (2, inputSeconds + tailSeconds)};
    addBurst (r.input, 0, inputSeconds * 0.6);
    addBurst (r.output, 1, inputSeconds + tailSeconds * 0.5);
    r.input.setSample (0, samplesAt (inputSeconds * 0.3), std::numeric_limits<float>::quiet_NaN());
    r.output.setSample (1, samplesAt (inputSeconds * 0.8), std::numeric_limits<float>::quiet_NaN());
    return r;
}
} // namespace

TEST_F (RenderPlotTest, ARecordingGatheredBlockByBlockIsThePictureOfTheWholeBuffers)
{
    for (const auto& [channels, seconds, tail] : {std::tuple{2, 0.4, 0.15}, std::tuple{1, 9.0, 3.0}})
    {
        SCOPED_TRACE (seconds);
        const auto r = renderOf (channels, seconds, tail);
        const auto whole = drawRenderPlot ({r.input, r.output, rate, "t", {"tail"}});
        // One frame at a time, a size that fits no round boundary, and a large block: how the
        // signal is cut up must leave no trace in the picture.
        for (int block : {1, 333, 4096})
        {
            ombrelo::render::PlotRecorder recorder;
            // The exact output length is announced here, which is what lets the recorder report
            // exact columns and the comparison demand identical pixels.
            recorder.start (rate, channels, r.output.getNumSamples());
            record (recorder, r.input, r.output, block);
            EXPECT_TRUE (recorder.hasExactColumns());
            EXPECT_TRUE (changedRows (whole, drawRenderPlot ({recorder, "t", {"tail"}})).empty()) << "block " << block;
        }
    }
}

TEST_F (RenderPlotTest, ARenderOfUnforeseenLengthIsDrawnOnItsTrueLength)
{
    const auto r = renderOf (2, 20.0, 2.0);
    const auto exact = drawRenderPlot ({r.input, r.output, rate, "t", {}});
    const auto total = static_cast<juce::int64> (r.output.getNumSamples());
    // unknown (a stream), promised too short (grown past it) and too long (a cut file)
    for (const juce::int64 expected : {juce::int64 (-1), total / 7, total * 3})
    {
        SCOPED_TRACE (expected);
        ombrelo::render::PlotRecorder recorder;
        recorder.start (rate, 2, expected);
        record (recorder, r.input, r.output, 512);
        EXPECT_FALSE (recorder.hasExactColumns());
        const auto picture = drawRenderPlot ({recorder, "t", {}});
        ASSERT_TRUE (picture.isValid());
        // columns gathered at another spacing move little; an axis left at the wrong length moves everything
        const auto a = pixelsOf (exact), b = pixelsOf (picture);
        // Counts differing pixels: the second operation yields 1 for a mismatch and std::plus adds
        // them up. It reads as many pixels from `b` as `a` has, so both pictures must be the same
        // size.
        const auto moved = static_cast<size_t> (std::inner_product (
            a.begin(), a.end(), b.begin(), size_t{0}, std::plus<>(), [] (auto x, auto y) { return x != y ? 1 : 0; }));
        // At 1600 by 900 the limit is 57,600 of 1,440,000 pixels, or 4 percent.
        EXPECT_LT (moved, a.size() / 25) << moved << " of " << a.size() << " pixels differ";
    }
}
