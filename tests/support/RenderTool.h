#pragma once

#include "ProcessorHarness.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>

namespace ombrelo::test
{
// A scratch folder, the render tool as a child process, and audio files written and read through
// libsndfile, for the tests of the render tool.
class RenderFileTest : public ScratchFolderTest
{
protected:
    // Runs the tool (behind `wrapper`, e.g. prlimit, if given); returns its exit code, stdout + stderr in `text`.
    static int run (const juce::StringArray& args, juce::String* text = nullptr, const juce::StringArray& wrapper = {})
    {
        juce::StringArray cmd (wrapper);
        cmd.add (OMBRELO_RENDER_TOOL);
        cmd.addArray (args);
        juce::ChildProcess child;
        if (!child.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        if (text != nullptr)
            *text = output;
        return static_cast<int> (child.getExitCode());
    }

    // Every name in the folder and below it, hidden ones included, sorted.
    juce::StringArray listAll() const
    {
        juce::StringArray names;
        for (const auto& f :
             dir.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (dir));
        names.sort (false);
        return names;
    }

    static void writeAudio (const juce::File& f, const Stereo& s, int rate, int format, int channels)
    {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* out = sf_open (f.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (out, nullptr) << sf_strerror (nullptr) << " for " << f.getFileName();
        std::vector<float> frames (s.size() * static_cast<size_t> (channels));
        for (size_t i = 0; i < s.size(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                frames[i * static_cast<size_t> (channels) + static_cast<size_t> (ch)] =
                    ch == 0 ? s.left[i] : (ch == 1 ? s.right[i] : 0.25f * static_cast<float> (ch));
        EXPECT_EQ (sf_writef_float (out, frames.data(), static_cast<sf_count_t> (s.size())),
                   static_cast<sf_count_t> (s.size()));
        sf_close (out);
    }

    // The first two channels (the first twice for mono); `info` receives the file's description.
    static Stereo readAudio (const juce::File& f, SF_INFO* info = nullptr)
    {
        SF_INFO i{};
        SNDFILE* in = sf_open (f.getFullPathName().toRawUTF8(), SFM_READ, &i);
        if (info != nullptr)
            *info = i;
        if (in == nullptr)
            return Stereo();
        std::vector<float> frames (static_cast<size_t> (i.frames * i.channels));
        const auto got = static_cast<size_t> (sf_readf_float (in, frames.data(), i.frames));
        sf_close (in);
        Stereo s (got);
        for (size_t k = 0; k < got; ++k)
        {
            s.left[k] = frames[k * static_cast<size_t> (i.channels)];
            s.right[k] = frames[k * static_cast<size_t> (i.channels) + (i.channels > 1 ? 1 : 0)];
        }
        return s;
    }

    // The processor fed as the tool feeds it: default transport, block 512, the input padded by the tail.
    static Stereo expectedRender (const Stereo& input, double rate, size_t tailFrames = 0,
                                  const std::function<void (ombrelo::OmbreloAudioProcessor&)>& settings = {})
    {
        ombrelo::OmbreloAudioProcessor p;
        if (settings)
            settings (p);
        TestPlayHead head;
        head.rate = rate;
        p.setPlayHead (&head);
        p.setRateAndBufferSizeDetails (rate, 512);
        p.prepareToPlay (rate, 512);
        Stereo padded (input.size() + tailFrames);
        std::copy (input.left.begin(), input.left.end(), padded.left.begin());
        std::copy (input.right.begin(), input.right.end(), padded.right.begin());
        return render (p, padded, 512, &head);
    }

    static float largestDifference (const Stereo& a, const Stereo& b)
    {
        if (a.size() != b.size())
            return std::numeric_limits<float>::infinity();
        float worst = 0.0f;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max ({worst, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i])});
        return worst;
    }
};

// Builds RIFF/WAVE files chunk by chunk, including ones whose sizes lie.
struct WavBytes
{
    juce::MemoryOutputStream body;

    static juce::MemoryBlock fmtChunk (int tag, int channels, int rate, int bits, int blockAlign = 0)
    {
        if (blockAlign == 0)
            blockAlign = channels * ((bits + 7) / 8);
        juce::MemoryOutputStream m;
        m.writeShort (static_cast<short> (tag));
        m.writeShort (static_cast<short> (channels));
        m.writeInt (rate);
        // byte rate as the header's unsigned field holds it (crafted headers overflow an int)
        m.writeInt (static_cast<int> (static_cast<juce::uint32> (rate) * static_cast<juce::uint32> (blockAlign)));
        m.writeShort (static_cast<short> (blockAlign));
        m.writeShort (static_cast<short> (bits));
        return m.getMemoryBlock();
    }

    // `claimedSize` < 0: the true size.
    WavBytes& chunk (const char* id, const juce::MemoryBlock& data, juce::int64 claimedSize = -1)
    {
        body.write (id, 4);
        body.writeInt (
            static_cast<int> (static_cast<juce::uint32> (claimedSize < 0 ? (juce::int64)data.getSize() : claimedSize)));
        body.write (data.getData(), data.getSize());
        if (data.getSize() % 2 != 0)
            body.writeByte (0);
        return *this;
    }

    static juce::MemoryBlock pcm16 (size_t frames, int channels)
    {
        juce::MemoryOutputStream m;
        for (size_t i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
                m.writeShort (static_cast<short> (8000.0 * std::sin (0.05 * static_cast<double> (i) + ch)));
        return m.getMemoryBlock();
    }

    void writeTo (const juce::File& f) const
    {
        juce::MemoryOutputStream whole;
        whole.write ("RIFF", 4);
        whole.writeInt (static_cast<int> (body.getDataSize() + 4));
        whole.write ("WAVE", 4);
        whole.write (body.getData(), body.getDataSize());
        f.replaceWithData (whole.getData(), whole.getDataSize());
    }
};
} // namespace ombrelo::test
