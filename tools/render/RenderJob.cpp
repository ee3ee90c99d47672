#include "RenderJob.h"

#include "AudioFiles.h"
#include "PendingFile.h"
#include "RenderReport.h"
#include "RenderSettings.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <sys/statvfs.h>

namespace ombrelo::render
{
namespace
{
    // The host's transport as the options describe it.
    class RenderPlayHead : public juce::AudioPlayHead
    {
    public:
        RenderPlayHead (const Options& o, double rate)
            : tempo (o.tempo), sampleRate (rate), neverPlays (o.stopped),
              playFromSample (o.stoppedUntil >= 0.0 ? secondsToSample (o.stoppedUntil, rate) : 0)
        {
        }

        void setBlockStart (juce::int64 start)
        {
            playing = !neverPlays && start >= playFromSample;
            if (playing && playStart < 0)
                playStart = start;
            blockStart = start;
        }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (tempo);
            info.setPpqPosition (playing ? static_cast<double> (blockStart - playStart) * tempo / (60.0 * sampleRate)
                                         : 0.0);
            return info;
        }

    private:
        double tempo, sampleRate;
        bool neverPlays;
        juce::int64 playFromSample;
        juce::int64 playStart = -1, blockStart = 0;
        bool playing = false;
    };

    struct TimedSample
    {
        juce::int64 atSample;
        ParameterWrite write;
    };

    // Refuses a render whose output could never be stored, before anything is written.
    juce::String checkRoom (const RenderTask& task, SampleFormat format, juce::int64 frames)
    {
        const double bytes = static_cast<double> (frames) * 2.0 * bytesPerSample (format);
        if (task.type == FileType::aiff && bytes > 4.0e9)
            return "the render needs " + formatSize (bytes) + ", more than an AIFF file holds (4 GB): write WAV";
        if (task.type == FileType::flac || isStandardOutput (task.output))
            return {};
        struct statvfs disk
        {
        };
        const auto folder = task.output.getParentDirectory().getFullPathName();
        if (::statvfs (folder.toRawUTF8(), &disk) == 0)
        {
            const double room = static_cast<double> (disk.f_bavail) * static_cast<double> (disk.f_frsize);
            if (bytes > room)
                return "the render needs " + formatSize (bytes) + " but its disk has " + formatSize (room) + " free";
        }
        return {};
    }

    // The capture is sized for the whole render once, so that keeping it costs one copy per block.
    void copyInto (juce::AudioBuffer<float>& to, juce::int64 at, const juce::AudioBuffer<float>& from, int numFrames)
    {
        const int frames = static_cast<int> (std::min<juce::int64> (numFrames, to.getNumSamples() - at));
        for (int ch = 0; ch < to.getNumChannels() && frames > 0; ++ch)
            to.copyFrom (ch, static_cast<int> (at), from, ch, 0, frames);
    }
} // namespace

RenderOutcome renderFile (const Options& o, const RenderTask& task, RenderProgress& progress, RenderCapture* capture,
                          bool saveState)
{
    const auto started = std::chrono::steady_clock::now();
    RenderOutcome outcome;
    auto fail = [&outcome] (const juce::String& message)
    {
        outcome.error = message;
        return outcome;
    };

    if (!task.input.exists())
        return fail ("cannot read input \"" + task.inputName + "\": no such file");
    if (task.input.isDirectory())
        return fail ("cannot read input \"" + task.inputName + "\": it is a folder");
    if (task.output.isDirectory())
        return fail ("cannot write output \"" + task.outputName + "\": it is a folder");
    if (isSameFile (task.input, task.output))
        return fail ("output \"" + task.outputName + "\" is the input file itself: choose another name");

    AudioFileReader reader;
    bool systemError = false;
    if (const auto reason = reader.open (task.input, systemError); reason.isNotEmpty())
        return fail (systemError
                         ? "cannot read input \"" + task.inputName + "\": " + reason
                         : "\"" + task.inputName +
                               "\" is not an audio file this tool reads (WAV, AIFF, FLAC or Ogg Vorbis): " + reason);

    const double rate = reader.getSampleRate();
    if (reader.isShorterThanItsHeader())
        outcome.warning = "\"" + task.inputName + "\" is shorter than its header says (cut off?): rendering the " +
                          juce::String (reader.getLengthInFrames()) + " frames it holds";

    ombrelo::OmbreloAudioProcessor processor;
    if (const auto reason = applySettings (processor, o); reason.isNotEmpty())
        return fail (reason);

    std::vector<TimedSample> timed;
    for (const auto& t : o.timedSets)
        timed.push_back ({secondsToSample (t.seconds, rate), t.write});
    // timed writes in the order of their times, ties in command-line order
    std::stable_sort (timed.begin(), timed.end(),
                      [] (const auto& a, const auto& b) { return a.atSample < b.atSample; });

    const SampleFormat format = o.bits.value_or (defaultSampleFormat (task.type));
    juce::int64 inputLength = reader.getLengthInFrames();
    const juce::int64 tailLength = secondsToSample (o.tail, rate);
    juce::int64 total = inputLength + tailLength;
    if (const auto reason = checkRoom (task, format, total); reason.isNotEmpty())
        return fail ("cannot write output \"" + task.outputName + "\": " + reason);

    RenderPlayHead playHead (o, rate);
    processor.setPlayHead (o.noPlayHead ? nullptr : &playHead);
    processor.setRateAndBufferSizeDetails (rate, o.block);
    processor.prepareToPlay (rate, o.block);

    PendingFile pending (task.output);
    if (pending.getOpenError().isNotEmpty())
        return fail ("cannot write output \"" + task.outputName + "\": " + pending.getOpenError());
    juce::String writerError;
    auto writer = AudioFileWriter::create (pending, task.type, format, rate, writerError);
    if (writer == nullptr)
        return fail ("cannot write output \"" + task.outputName + "\": " + writerError);

    const int inputChannels = std::min (2, reader.getNumChannels());
    if (capture != nullptr)
    {
        capture->sampleRate = rate;
        const auto framesHeld = [] (juce::int64 frames)
        { return static_cast<int> (std::min<juce::int64> (frames, std::numeric_limits<int>::max())); };
        capture->input.setSize (inputChannels, framesHeld (inputLength));
        capture->output.setSize (2, framesHeld (total));
    }

    juce::AudioBuffer<float> block (2, o.block);
    juce::AudioBuffer<float> readBuffer (2, o.block);
    juce::MidiBuffer midi;
    size_t nextTimed = 0;
    bool writeFailed = false;
    progress.total = total;

    for (juce::int64 start = 0; start < total; start += o.block)
    {
        const juce::int64 available = std::max<juce::int64> (0, std::min<juce::int64> (o.block, inputLength - start));
        if (available > 0)
        {
            const int got = reader.read (readBuffer, 0, static_cast<int> (available));
            if (got < 0)
                return fail ("reading \"" + task.inputName + "\" failed: " + reader.getError());
            if (got < available)
            {
                // the header promised more than the file holds: render what is there
                outcome.warning = "\"" + task.inputName + "\" ends after " + juce::String (start + got) + " of the " +
                                  juce::String (inputLength) + " frames its header promises";
                inputLength = start + got;
                total = inputLength + tailLength;
                progress.total = total;
            }
        }
        const int n = static_cast<int> (std::min<juce::int64> (o.block, total - start));
        if (n <= 0)
            break;

        for (; nextTimed < timed.size() && timed[nextTimed].atSample <= start; ++nextTimed)
            processor.setParameterPlain (timed[nextTimed].write.id, timed[nextTimed].write.value);

        block.setSize (2, n, false, false, true);
        block.clear();
        const int fromInput =
            static_cast<int> (std::max<juce::int64> (0, std::min<juce::int64> (n, inputLength - start)));
        if (fromInput > 0)
        {
            block.copyFrom (0, 0, readBuffer, 0, 0, fromInput);
            block.copyFrom (1, 0, readBuffer, 1, 0, fromInput);
            if (capture != nullptr)
                copyInto (capture->input, start, readBuffer, fromInput);
        }

        playHead.setBlockStart (start);
        processor.processBlock (block, midi);

        outcome.peak = std::max (outcome.peak, block.getMagnitude (0, n));
        if (capture != nullptr)
            copyInto (capture->output, start, block, n);

        if (!writer->write (block, n))
        {
            writeFailed = true;
            break;
        }
        progress.done = start + n;
    }

    if (capture != nullptr)
    {
        // a file that held less than its header promised leaves the capture shorter
        const auto keep = [] (const juce::AudioBuffer<float>& held, juce::int64 frames)
        { return static_cast<int> (std::min<juce::int64> (held.getNumSamples(), frames)); };
        capture->input.setSize (inputChannels, keep (capture->input, inputLength), true);
        capture->output.setSize (2, keep (capture->output, total), true);
    }

    auto reason = writer->finish();
    writer.reset();
    if (reason.isEmpty() && writeFailed)
        reason = "not every block could be written";
    if (reason.isEmpty())
        reason = pending.commit();
    if (reason.isNotEmpty())
        return fail ("writing \"" + task.outputName + "\" failed: " + reason);

    outcome.audioSeconds = static_cast<double> (total) / rate;
    if (saveState)
        if (const auto stateReason = saveStateIfAsked (processor, o); stateReason.isNotEmpty())
            return fail (stateReason);

    outcome.elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return outcome;
}
} // namespace ombrelo::render
