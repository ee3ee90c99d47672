/*
 * Renders one input file through the plugin processor into one output file, block by block, the
 * way a host would. Everything that can be refused early (paths, settings, disk space) is checked
 * before the output is opened. Each block is then read, given the parameter writes that are due,
 * processed in place and written, until the input and its tail are used up. The audio goes through
 * the writer into a PendingFile, and only a commit after a clean finish puts it under its final
 * name; any earlier return leaves the pending file to its destructor.
 */
#include "RenderJob.h"

#include "AudioFiles.h"
#include "HostTimeline.h"
#include "PendingFile.h"
#include "RenderReport.h"
#include "RenderSettings.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <sys/statvfs.h>

namespace ombrelo::render
{
namespace
{
    // A parameter write from the options, with its time in seconds turned into a sample position
    // at the input's rate.
    struct TimedSample
    {
        juce::int64 atSample;
        ParameterWrite write;
    };

    // Refuses a render whose output could never be stored, before anything is written.
    juce::String checkRoom (const RenderTask& task, SampleFormat format, juce::int64 frames)
    {
        // Two channels always, worked out in double so that long renders cannot overflow: at 3
        // bytes a sample, 48000 frames need 288000 bytes.
        const double bytes = static_cast<double> (frames) * 2.0 * bytesPerSample (format);
        // Tested before the exemptions below, so it also holds for an AIFF sent to standard
        // output.
        if (task.type == FileType::aiff && bytes > 4.0e9)
            return "the render needs " + formatSize (bytes) + ", more than an AIFF file holds (4 GB): write WAV";
        // The size of a FLAC is not known before it is encoded, and standard output need not lead
        // to a disk.
        if (task.type == FileType::flac || isStandardOutput (task.output))
            return {};
        struct statvfs disk
        {
        };
        const auto folder = task.output.getParentDirectory().getFullPathName();
        // If the free space cannot be found out, the render goes ahead; a full disk then shows as
        // a failed write.
        if (::statvfs (folder.toRawUTF8(), &disk) == 0)
        {
            const double room = static_cast<double> (disk.f_bavail) * static_cast<double> (disk.f_frsize);
            if (bytes > room)
                return "the render needs " + formatSize (bytes) + " but its disk has " + formatSize (room) + " free";
        }
        return {};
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
    // Compares the files, not the names, so a link to the input is caught too.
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
    juce::StringArray warnings;
    if (reader.isShorterThanItsHeader())
        warnings.add ("\"" + task.inputName + "\" is shorter than its header says (cut off?): rendering the " +
                      juce::String (reader.getDeclaredLength()) + " frames it holds");

    ombrelo::OmbreloAudioProcessor processor;
    if (const auto reason = applySettings (processor, o); reason.isNotEmpty())
        return fail (reason);

    std::vector<TimedSample> timed;
    // Seconds become samples only here, because the rate comes from the opened input.
    for (const auto& t : o.timedSets)
        timed.push_back ({secondsToSample (t.seconds, rate), t.write});
    // timed writes in the order of their times, ties in command-line order
    std::stable_sort (timed.begin(), timed.end(),
                      [] (const auto& a, const auto& b) { return a.atSample < b.atSample; });

    const SampleFormat format = o.bits.value_or (defaultSampleFormat (task.type));
    // An input that does not say how long it is is read to its end; its length is known only then.
    const juce::int64 declaredLength = reader.getDeclaredLength();
    const juce::int64 tailLength = secondsToSample (o.tail, rate);
    const juce::int64 expectedTotal = declaredLength >= 0 ? declaredLength + tailLength : -1;
    // With an unknown input length only the tail can be checked beforehand.
    if (const auto reason = checkRoom (task, format, expectedTotal >= 0 ? expectedTotal : tailLength);
        reason.isNotEmpty())
        return fail ("cannot write output \"" + task.outputName + "\": " + reason);

    HostTimeline playHead (o, rate);
    processor.setPlayHead (o.noPlayHead ? nullptr : &playHead);
    processor.setRateAndBufferSizeDetails (rate, o.block);
    processor.prepareToPlay (rate, o.block);

    PendingFile pending (task.output);
    if (pending.getOpenError().isNotEmpty())
        return fail ("cannot write output \"" + task.outputName + "\": " + pending.getOpenError());
    juce::String writerError;
    // Writes into `pending`, which is declared first and so outlives it on every return.
    auto writer = AudioFileWriter::create (pending, task.type, format, rate, writerError);
    if (writer == nullptr)
        return fail ("cannot write output \"" + task.outputName + "\": " + writerError);

    if (capture != nullptr)
        capture->recording.start (rate, std::min (2, reader.getNumChannels()), expectedTotal);

    juce::AudioBuffer<float> block (2, o.block);
    juce::MidiBuffer midi;
    size_t nextTimed = 0;
    bool writeFailed = false;
    bool inputEnded = false;
    juce::int64 inputLength = 0; // frames read so far; the input's length once it has ended
    // Stays 0 while the length is unknown; the loop sets it once the input has ended.
    progress.total = std::max<juce::int64> (0, expectedTotal);

    // Blocks of o.block frames from the first, cut short where the host's transport jumps or stops;
    // the one where the input ends is filled up with the tail.
    for (juce::int64 start = 0;;)
    {
        playHead.setBlockStart (start);
        const int wanted = playHead.blockLength (start, o.block);
        block.setSize (2, wanted, false, false, true);
        // What the read does not fill stays silent, and that silence is what the processor gets
        // during the tail.
        block.clear();
        int fromInput = 0;
        if (!inputEnded)
        {
            fromInput = reader.read (block, 0, wanted);
            if (fromInput < 0)
                return fail ("reading \"" + task.inputName + "\" failed: " + reader.getError());
            inputLength += fromInput;
            // A short read marks the end, and only now is the length certain, whatever the header
            // declared.
            if (fromInput < wanted)
            {
                inputEnded = true;
                progress.total = inputLength + tailLength;
            }
        }
        const juce::int64 total = inputLength + tailLength;
        // With 1000 input frames, a tail of 300 and uncut blocks of 512, the blocks are 512, 512
        // (488 read, 24 of tail) and 276; at start 1300 nothing is left and the loop ends.
        const int n = inputEnded ? static_cast<int> (std::min<juce::int64> (wanted, total - start)) : wanted;
        if (n <= 0)
            break;
        // Shortens the block but keeps its content: the input just read is still in it.
        block.setSize (2, n, true, false, true);
        // Taken before processBlock(), which overwrites the input with the output.
        if (capture != nullptr && fromInput > 0)
            capture->recording.addInput (block, fromInput);

        // Writes take effect at block starts: one for sample 700 is applied at 1024 when blocks
        // start at 0, 512 and 1024.
        for (; nextTimed < timed.size() && timed[nextTimed].atSample <= start; ++nextTimed)
            processor.setParameterPlain (timed[nextTimed].write.id, timed[nextTimed].write.value);

        processor.processBlock (block, midi);
        playHead.endBlock (n);

        outcome.peak = std::max (outcome.peak, block.getMagnitude (0, n));
        if (capture != nullptr)
            capture->recording.addOutput (block, n);

        // Leaves the loop instead of returning, so that finish() below can give the precise
        // reason.
        if (!writer->write (block, n))
        {
            writeFailed = true;
            break;
        }
        progress.done = start + n;
        // an input that holds more than its header promised moves the end it is measured against
        if (!inputEnded && expectedTotal >= 0 && start + n + tailLength > progress.total)
            progress.total = start + n + tailLength;
        start += n;
    }
    const juce::int64 total = inputLength + tailLength;
    if (capture != nullptr)
        capture->recording.finish();
    // Asked only now, since damage in the input comes to light while it is read.
    warnings.addArray (reader.describeTroubles (task.inputName));
    outcome.warning = warnings.joinIntoString ("; ");

    auto reason = writer->finish();
    // The writer goes before commit(), which closes the descriptor it was made for.
    writer.reset();
    if (reason.isEmpty() && writeFailed)
        reason = "not every block could be written";
    // Reached with no reason only if every block was written and the writer finished; otherwise
    // the old file under the final name stays.
    if (reason.isEmpty())
        reason = pending.commit();
    if (reason.isNotEmpty())
        return fail ("writing \"" + task.outputName + "\" failed: " + reason);

    outcome.audioSeconds = static_cast<double> (total) / rate;
    // The state is saved after the audio is in place, so a failure here reports an error although
    // the output file exists. By now the processor has received every timed write that fell due.
    if (saveState)
        if (const auto stateReason = saveStateIfAsked (processor, o); stateReason.isNotEmpty())
            return fail (stateReason);

    outcome.elapsedSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return outcome;
}
} // namespace ombrelo::render
