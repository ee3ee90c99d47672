#include "support/RenderTool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace ombrelo::test;

namespace
{
constexpr int rate = 44100;

// Inputs the way they reach the tool when something went wrong on the way: streamed, cut, damaged,
// chained, with headers that do not match what follows them.
class RenderInputTest : public RenderFileTest
{
protected:
    juce::MemoryBlock encoded (const char* name, const Stereo& s, int format, int fileRate = rate, int channels = 2)
    {
        writeAudio (file (name), s, fileRate, format, channels);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file (name).loadFileAsData (bytes));
        return bytes;
    }

    void save (const char* name, const juce::MemoryBlock& bytes)
    {
        file (name).replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Sets the frame count of a FLAC stream's header (36 bits after rate, channels and sample size).
    static void setFlacFrameCount (juce::MemoryBlock& flac, juce::uint64 frames)
    {
        auto* b = static_cast<juce::uint8*> (flac.getData());
        b[21] = static_cast<juce::uint8> ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            b[22 + i] = static_cast<juce::uint8> (frames >> (24 - 8 * i));
    }

    // Flips `count` bytes at `at` (a fraction of the file).
    static void damage (juce::MemoryBlock& bytes, double at, size_t count)
    {
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        const auto start = static_cast<size_t> (at * static_cast<double> (bytes.getSize()));
        for (size_t i = start; i < start + count && i < bytes.getSize(); ++i)
            b[i] ^= 0x5a;
    }

    // Runs the tool on `args` while a FIFO named `pipeName` delivers `bytes` and then closes; the writer
    // never blocks, so a tool that does not read cannot hang the test.
    int runFedThroughPipe (const char* pipeName, const juce::MemoryBlock& bytes, const juce::StringArray& args,
                           juce::String& text)
    {
        EXPECT_EQ (::mkfifo (path (pipeName).toRawUTF8(), 0666), 0);
        std::atomic<bool> toolDone{false};
        std::thread writer (
            [&]
            {
                // close-on-exec: a tool started meanwhile that inherited this write end would never see the end
                const int fd = ::open (path (pipeName).toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    return;
                const auto* data = static_cast<const char*> (bytes.getData());
                const auto deadline = juce::Time::getMillisecondCounter() + 30000;
                size_t done = 0;
                const auto goOn = [&] { return !toolDone && juce::Time::getMillisecondCounter() < deadline; };
                while (done < bytes.getSize() && goOn())
                {
                    pollfd ready{fd, POLLOUT, 0};
                    ::poll (&ready, 1, 50);
                    const auto n = ::write (fd, data + done, bytes.getSize() - done);
                    if (n > 0)
                        done += static_cast<size_t> (n);
                }
                // closing the last end throws away what is unread: wait (bounded) until the tool has it all
                for (int unread = 1; unread > 0 && goOn();)
                {
                    if (::ioctl (fd, FIONREAD, &unread) != 0)
                        break;
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
                ::close (fd);
            });
        const int code = run (args, &text);
        toolDone = true;
        writer.join();
        return code;
    }

    // What the tool must write for `input` when the mix is all dry: the input itself, sample for sample.
    static juce::StringArray dry (const juce::String& in, const juce::String& out)
    {
        return {"--quiet", "--set", "mix=0", in, out};
    }

    // The one stretch where `a` and `b` differ: [first, end), or {0, 0}.
    static std::pair<size_t, size_t> differingStretch (const Stereo& a, const Stereo& b)
    {
        size_t first = a.size(), end = 0;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            {
                first = std::min (first, i);
                end = i + 1;
            }
        return first < end ? std::pair{first, end} : std::pair{size_t{0}, size_t{0}};
    }

    static bool silentBetween (const Stereo& s, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            if (s.left[i] != 0.0f || s.right[i] != 0.0f)
                return false;
        return true;
    }
};
} // namespace

TEST_F (RenderInputTest, InputsThatDoNotSayTheirLengthAreReadToTheirEnd)
{
    const auto signal = testSignal (12000, rate, 3);
    auto openFlac = encoded ("whole.flac", signal, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto decodedFlac = readAudio (file ("whole.flac"));
    setFlacFrameCount (openFlac, 0); // an encoder that never learnt the length
    const auto ogg = encoded ("whole.ogg", signal, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const auto decodedOgg = readAudio (file ("whole.ogg"));
    // a stream's WAV header holds a placeholder where the length goes
    auto wav = encoded ("whole.wav", signal, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::fill_n (static_cast<juce::uint8*> (wav.getData()) + 40, 4, juce::uint8 (0xff));
    const auto decodedWav = readAudio (file ("whole.wav"));
    const auto flac = encoded ("p.flac", signal, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& bytes;
        const Stereo& decoded;
        bool throughPipe;
    };
    const Case cases[] = {
        {"open.flac", openFlac, decodedFlac, false}, {"openPipe.flac", openFlac, decodedFlac, true},
        {"pipe.flac", flac, decodedFlac, true},      {"pipe.ogg", ogg, decodedOgg, true},
        {"pipe.wav", wav, decodedWav, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (const char* output : {"out.wav", "out.aiff"})
        {
            const juce::StringArray args{"--quiet", "--tail", "0.25", path (c.name), path (output)};
            juce::String text;
            int code = 0;
            if (c.throughPipe)
            {
                code = runFedThroughPipe (c.name, c.bytes, args, text);
                file (c.name).deleteFile();
            }
            else
            {
                save (c.name, c.bytes);
                code = run (args, &text);
            }
            ASSERT_EQ (code, 0) << text;
            EXPECT_FALSE (text.contains ("warning")) << text;
            EXPECT_EQ (largestDifference (readAudio (file (output)), expectedRender (c.decoded, rate, rate / 4)), 0.0f)
                << output;
        }
    }

    juce::String text;
    save ("open.flac", openFlac);
    ASSERT_EQ (run ({"--tail", "0.25", path ("open.flac"), path ("out.wav")}, &text), 0);
    EXPECT_TRUE (text.contains ("0.52 s of audio")) << "the true length is reported: " << text;
}

TEST_F (RenderInputTest, EveryLinkOfAChainedOggIsRendered)
{
    const auto first = testSignal (9000, rate, 1), second = testSignal (14000, rate, 2);
    auto chain = encoded ("a.ogg", first, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const auto link = encoded ("b.ogg", second, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    chain.append (link.getData(), link.getSize());
    save ("chain.ogg", chain);
    auto expected = readAudio (file ("a.ogg"));
    const auto tail = readAudio (file ("b.ogg"));
    expected.left.insert (expected.left.end(), tail.left.begin(), tail.left.end());
    expected.right.insert (expected.right.end(), tail.right.begin(), tail.right.end());

    juce::String text;
    ASSERT_EQ (run (dry (path ("chain.ogg"), path ("out.wav")), &text), 0) << text;
    EXPECT_EQ (largestDifference (readAudio (file ("out.wav")), expected), 0.0f);
    ASSERT_EQ (runFedThroughPipe ("chain.pipe", chain, dry (path ("chain.pipe"), path ("piped.wav")), text), 0) << text;
    EXPECT_EQ (largestDifference (readAudio (file ("piped.wav")), expected), 0.0f);

    // a link at another rate cannot run through the same render: refused, from a file before anything is
    // written, from a stream when it comes, and no output either way
    auto mixed = encoded ("a.ogg", first, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const auto other = encoded ("c.ogg", second, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 1);
    mixed.append (other.getData(), other.getSize());
    save ("mixed.ogg", mixed);
    EXPECT_EQ (run ({path ("mixed.ogg"), path ("mixed.wav")}, &text), 1);
    EXPECT_TRUE (text.contains ("48000 Hz mono") && text.contains ("0.20 s")) << text;
    EXPECT_EQ (runFedThroughPipe ("mixed.pipe", mixed, {path ("mixed.pipe"), path ("mixed.wav")}, text), 1);
    EXPECT_TRUE (text.contains ("48000 Hz mono")) << text;
    EXPECT_FALSE (file ("mixed.wav").exists());
}

TEST_F (RenderInputTest, DamageIsRenderedAsSilenceInItsPlaceAndReported)
{
    const auto signal = testSignal (60000, rate, 4);
    struct Case
    {
        const char* name;
        int format;
        size_t settle; // frames after the damage the decoder needs to be back on the original
    };
    const Case cases[] = {
        {"damaged.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"damaged.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 4096},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = encoded ("intact", signal, c.format);
        const auto intact = readAudio (file ("intact"));
        damage (bytes, 0.5, 24);
        save (c.name, bytes);

        juce::String text;
        ASSERT_EQ (run ({"--set", "mix=0", path (c.name), path ("out.wav")}, &text), 0) << text;
        const auto out = readAudio (file ("out.wav"));
        ASSERT_EQ (out.size(), intact.size()) << "nothing after the damage moves";
        const auto [from, to] = differingStretch (out, intact);
        ASSERT_LT (from, to);
        const auto lost = [&]
        {
            size_t end = from;
            while (end < to && out.left[end] == 0.0f && out.right[end] == 0.0f)
                ++end;
            return end - from;
        }();
        EXPECT_GT (lost, 0u);
        EXPECT_TRUE (silentBetween (out, from, from + lost));
        EXPECT_LE (to, from + lost + c.settle) << "the audio after the damage is the original's, in its place";
        EXPECT_TRUE (text.contains ("damaged at " + juce::String (static_cast<double> (from) / rate, 2) + " s"))
            << text;
        EXPECT_TRUE (text.contains (juce::String (lost) + " frames")) << text;
    }
}

TEST_F (RenderInputTest, AFlacHeaderThatMiscountsItsFramesIsOverruledByTheFrames)
{
    const auto signal = testSignal (30000, rate, 5);
    const auto whole = encoded ("whole.flac", signal, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto decoded = readAudio (file ("whole.flac"));

    auto fewer = whole;
    setFlacFrameCount (fewer, 10000);
    save ("fewer.flac", fewer);
    juce::String text;
    ASSERT_EQ (run (dry (path ("fewer.flac"), path ("out.wav")), &text), 0) << text;
    EXPECT_EQ (largestDifference (readAudio (file ("out.wav")), decoded), 0.0f);
    EXPECT_TRUE (text.contains ("30000 frames, more than the 10000")) << text;

    // a count beyond anything the file could hold plans nothing: the render is not refused for want of disk
    auto huge = whole;
    setFlacFrameCount (huge, (juce::uint64 (1) << 36) - 1);
    save ("huge.flac", huge);
    ASSERT_EQ (run (dry (path ("huge.flac"), path ("huge.wav")), &text), 0) << text;
    EXPECT_EQ (largestDifference (readAudio (file ("huge.wav")), decoded), 0.0f);

    // two files joined into one: the second stream's count starts again, and it is rendered on after the first
    auto joined = whole;
    joined.append (whole.getData(), whole.getSize());
    save ("joined.flac", joined);
    ASSERT_EQ (run (dry (path ("joined.flac"), path ("joined.wav")), &text), 0) << text;
    auto twice = decoded;
    twice.left.insert (twice.left.end(), decoded.left.begin(), decoded.left.end());
    twice.right.insert (twice.right.end(), decoded.right.begin(), decoded.right.end());
    EXPECT_EQ (largestDifference (readAudio (file ("joined.wav")), twice), 0.0f);
    EXPECT_TRUE (text.contains ("at 0.68 s")) << text;

    // cut off in the middle: what is there is rendered, as from a cut WAV, and the cut is reported
    save ("cut.flac", juce::MemoryBlock (whole.getData(), whole.getSize() / 2));
    ASSERT_EQ (run (dry (path ("cut.flac"), path ("cut.wav")), &text), 0) << text;
    const auto out = readAudio (file ("cut.wav"));
    ASSERT_GT (out.size(), signal.size() / 4);
    ASSERT_LT (out.size(), signal.size());
    Stereo head (out.size());
    std::copy_n (decoded.left.begin(), out.size(), head.left.begin());
    std::copy_n (decoded.right.begin(), out.size(), head.right.begin());
    EXPECT_EQ (largestDifference (out, head), 0.0f);
    EXPECT_TRUE (text.contains ("after " + juce::String (out.size()) + " of the 30000 frames")) << text;
}
