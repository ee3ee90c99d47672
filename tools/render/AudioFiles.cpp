/*
 * Reads audio inputs as stereo float and writes stereo WAV, FLAC or AIFF output. A reader opens
 * the input, waits for a pipe's first bytes, offers it to the decoders of openOwnDecoder and falls
 * back to libsndfile; it then hands out frames and, after the last read, puts what was damaged or
 * missing into words. A writer comes from AudioFileWriter::create, takes blocks through write and
 * must be closed with finish, which completes the file and returns the first error it knows of.
 * WAV is written here byte by byte, the other types through libsndfile. Opens through libsndfile
 * share one lock across all readers and writers.
 */
#include "AudioFiles.h"

#include "PendingFile.h"
#include "TpdfDither.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrelo::render
{
namespace
{
    // How long a named pipe may stay without a writer before the render gives up on it.
    constexpr int pipeWriterWaitMs = 20000;

    // A named pipe opened before anything writes into it reads as ended at once: wait for the first
    // bytes (or for a writer that came and closed) so that the format is not judged on nothing.
    bool waitForPipeWriter (int descriptor)
    {
        struct stat info
        {
        };
        // Only a pipe has to be waited for; anything else, and a descriptor that fstat cannot
        // describe, passes at once and is judged by the decoders.
        if (::fstat (descriptor, &info) != 0 || !S_ISFIFO (info.st_mode))
            return true;
        pollfd ready{descriptor, POLLIN, 0};
        for (;;)
        {
            // A signal restarts the wait at its full length. A writer that closed without writing
            // also makes poll return a positive count (POLLHUP), so only a timeout or a real poll
            // error gives false.
            const int n = ::poll (&ready, 1, pipeWriterWaitMs);
            if (n < 0 && errno == EINTR)
                continue;
            return n > 0;
        }
    }

    // libsndfile closes the descriptor it was given when an open fails, whatever it was told: it gets a
    // duplicate of its own, so the caller's descriptor is closed once, by its owner, and never under a
    // file another thread has opened since.
    SNDFILE* openDuplicate (int descriptor, int mode, SF_INFO& info)
    {
        // A duplicate shares its file position with the original, so the library starts where the
        // caller's descriptor stands. SF_TRUE lets sf_close close the copy along with the handle.
        const int copy = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);
        return copy < 0 ? nullptr : sf_open_fd (copy, mode, &info, SF_TRUE);
    }

    // libsndfile reports a failed open through one global error, so opens take turns
    std::mutex openLock;

    // Bounds the scratch buffers: longer requests are served in several rounds of at most this
    // many frames.
    constexpr int framesPerRead = 4096;

    // libsndfile's messages, without the "Error : " some of them begin with and the closing full stop
    juce::String libraryMessage (const char* text)
    {
        // For example, "Error : bad header." becomes "bad header": the first seven characters go,
        // then the space after them, then the full stop.
        auto message = juce::String::fromUTF8 (text).trim();
        if (message.startsWithIgnoreCase ("Error :"))
            message = message.substring (7).trim();
        return message.trimCharactersAtEnd (".");
    }

    // Integer samples for writers that take them left-justified in 32 bits.
    class DitheredBlock
    {
    public:
        // Anything but int16 gets 24 bits, so this must not be made for float32; both writers
        // leave their pointer null in that case and take the float path.
        explicit DitheredBlock (SampleFormat format) : dither (format == SampleFormat::int16 ? 16 : 24) {}

        // Frame-major, as files hold them.
        const int* interleaved (const juce::AudioBuffer<float>& stereo, int numFrames)
        {
            // The buffer is reused, so the returned pointer holds only until the next call. It has
            // two values a frame: the right sample of frame 3 is at index 7.
            frames.resize (static_cast<size_t> (numFrames) * 2);
            for (int i = 0; i < numFrames; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    frames[static_cast<size_t> (i * 2 + ch)] = dither.quantise (stereo.getSample (ch, i));
            return frames.data();
        }

    private:
        TpdfDither dither;
        std::vector<int> frames;
    };

    // Writes the samples in WAV order (little-endian, frames interleaved) as the header describes them.
    class WavWriter : public AudioFileWriter
    {
    public:
        // Failure is reported through error alone, and create then drops the writer. The file is
        // kept by reference and has to outlive it.
        WavWriter (PendingFile& f, SampleFormat sampleFormat, double rate, juce::String& error)
            : file (f), format (sampleFormat), sampleRate (rate)
        {
            // Written as a negated range so that a NaN rate, which fails every comparison, is
            // refused too. Nothing has been written into the file at this point.
            if (!(rate >= 1.0 && rate <= 4.0e9))
            {
                error = "the WAV header cannot hold this rate";
                return;
            }
            if (format != SampleFormat::float32)
                integers = std::make_unique<DitheredBlock> (format);
            buffer.reserve (bufferSize);
            // a pipe gets the header once, with the sizes left open as is usual for streams; a file gets
            // it again with the true sizes when it is complete
            const auto header = wavHeader (format, sampleRate, 0, !file.canSeek() || file.isStream());
            if (!file.writeAll (header.getData(), header.getSize()))
                error = file.getWriteError();
        }

        // Appends a whole block and flushes once the buffer has reached its size, so the buffer
        // can run past that size by up to one block. An earlier write error makes each later call
        // return false, even when nothing needs flushing.
        bool write (const juce::AudioBuffer<float>& stereo, int numFrames) override
        {
            const auto* left = stereo.getReadPointer (0);
            const auto* right = stereo.getReadPointer (1);
            if (integers == nullptr)
            {
                for (int i = 0; i < numFrames; ++i)
                {
                    put32 (floatBits (left[i]));
                    put32 (floatBits (right[i]));
                }
            }
            else
            {
                const auto* values = integers->interleaved (stereo, numFrames);
                for (int i = 0; i < 2 * numFrames; ++i)
                    putInteger (values[i]);
            }
            // Counts what was handed in; finish derives the true sizes in the header from it.
            frames += static_cast<juce::uint64> (numFrames);
            return (buffer.size() < bufferSize || flushBuffer()) && file.getWriteError().isEmpty();
        }

        // The flush result can be ignored because the error is read back from the file just below.
        // The header is rewritten only if all samples went out and the output can seek; otherwise
        // the one written at the start stays.
        juce::String finish() override
        {
            flushBuffer();
            if (file.getWriteError().isEmpty() && file.canSeek())
            {
                const auto header = wavHeader (format, sampleRate, frames, false);
                // The header goes where this output began, which need not be offset 0, and pwrite
                // leaves the file position alone. It covers the first header exactly because
                // wavHeader gives the same size for every length of a given format.
                const auto written = ::pwrite (file.getDescriptor(), header.getData(), header.getSize(),
                                               static_cast<off_t> (file.getStartOffset()));
                // A short write sets no errno, so it is noted as a full disk.
                if (written != static_cast<ssize_t> (header.getSize()))
                    file.noteWriteError (written < 0 ? errno : ENOSPC);
            }
            return file.getWriteError();
        }

    private:
        static constexpr size_t bufferSize = 1 << 18;
        PendingFile& file;
        SampleFormat format;
        double sampleRate;
        std::unique_ptr<DitheredBlock> integers;
        std::vector<unsigned char> buffer;
        juce::uint64 frames = 0;

        static juce::uint32 floatBits (float v)
        {
            juce::uint32 bits = 0;
            std::memcpy (&bits, &v, sizeof (bits));
            return bits;
        }

        void put32 (juce::uint32 v)
        {
            // Shifting out the lowest byte first gives little-endian order whatever the machine's
            // own order: 0x3f800000 (1.0f) goes out as 00 00 80 3f.
            for (int b = 0; b < 32; b += 8)
                buffer.push_back (static_cast<unsigned char> (v >> b));
        }

        // the dithered values are left-justified in 32 bits: their top 16 or 24 bits are the sample
        void putInteger (int value)
        {
            const auto v = static_cast<juce::uint32> (value);
            // Starting at bit 16 or bit 8 skips the unused low bytes. 0x12345600 goes out as 56 34
            // 12 for 24 bits, and 0x12340000 as 34 12 for 16 bits.
            const int lowest = format == SampleFormat::int16 ? 16 : 8;
            for (int b = lowest; b < 32; b += 8)
                buffer.push_back (static_cast<unsigned char> (v >> b));
        }

        bool flushBuffer()
        {
            // The buffer is emptied even if the write fails, so a failed block is not sent again;
            // the error stays with the file, where write and finish look for it.
            if (buffer.empty())
                return file.getWriteError().isEmpty();
            const bool ok = file.writeAll (buffer.data(), buffer.size());
            buffer.clear();
            return ok;
        }
    };

    // Writes FLAC and AIFF through libsndfile. The handle works on a duplicate descriptor, so
    // closing it leaves the PendingFile's own descriptor open.
    class SndfileWriter : public AudioFileWriter
    {
    public:
        SndfileWriter (PendingFile& f, FileType type, SampleFormat sampleFormat, double rate, juce::String& openError)
            : file (f)
        {
            SF_INFO info{};
            // libsndfile takes whole rates only, so a fraction is cut off: 44100.5 is stored as
            // 44100.
            info.samplerate = static_cast<int> (rate);
            info.channels = 2;
            info.format = (type == FileType::flac ? SF_FORMAT_FLAC : SF_FORMAT_AIFF) |
                          (sampleFormat == SampleFormat::int16   ? SF_FORMAT_PCM_16
                           : sampleFormat == SampleFormat::int24 ? SF_FORMAT_PCM_24
                                                                 : SF_FORMAT_FLOAT);
            if (sampleFormat != SampleFormat::float32)
                integers = std::make_unique<DitheredBlock> (sampleFormat);
            {
                // The message is fetched before the lock is let go; otherwise an open on another
                // thread could replace the global error between the failure and the reading of it.
                const std::lock_guard<std::mutex> lock (openLock);
                handle = openDuplicate (file.getDescriptor(), SFM_WRITE, info);
                if (handle == nullptr)
                    openError = libraryMessage (sf_strerror (nullptr));
            }
            // libsndfile adds a PEAK chunk to float files by default, and this has to be switched
            // off before the first samples are written.
            if (handle != nullptr)
                sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        }

        // Closes the handle only when finish was not reached, as in an abandoned render; finish
        // sets it to null so that it is not closed twice.
        ~SndfileWriter() override
        {
            if (handle != nullptr)
                sf_close (handle);
        }

        bool write (const juce::AudioBuffer<float>& stereo, int numFrames) override
        {
            sf_count_t written = 0;
            if (integers != nullptr)
                written = sf_writef_int (handle, integers->interleaved (stereo, numFrames), numFrames);
            else
            {
                frames.resize (static_cast<size_t> (numFrames) * 2);
                for (int i = 0; i < numFrames; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        frames[static_cast<size_t> (i * 2 + ch)] = stereo.getSample (ch, i);
                written = sf_writef_float (handle, frames.data(), numFrames);
            }
            // Only the first failure is kept, since later ones tend to be its consequences.
            if (written != numFrames && error.isEmpty())
            {
                // errno is saved before further library calls can change it. It is used only when
                // libsndfile says the system was the cause; other failures are put in the
                // library's own words.
                const int systemError = errno;
                error = sf_error (handle) == SF_ERR_SYSTEM ? describeSystemError (systemError)
                                                           : libraryMessage (sf_strerror (handle));
            }
            return written == numFrames;
        }

        juce::String finish() override
        {
            // Closing completes the file and can itself fail, so it comes before the last look at
            // the errors. An error from write takes precedence over one from closing. No write may
            // follow, as the handle is gone.
            if (sf_close (handle) != 0 && error.isEmpty())
                error = "the file could not be completed";
            handle = nullptr;
            return error.isNotEmpty() ? error : file.getWriteError();
        }

    private:
        PendingFile& file;
        SNDFILE* handle = nullptr;
        std::unique_ptr<DitheredBlock> integers;
        std::vector<float> frames;
        juce::String error;
    };
    // libsndfile quietly trims a WAV data or AIFF sound chunk that claims more than the file holds to
    // what is there; its parse log is the one place that says so.
    bool audioChunkClaimsMore (SNDFILE* handle)
    {
        // The zero-filled buffer is offered one byte short, so the text stays terminated even when
        // the log fills it.
        std::vector<char> log (16384, 0);
        sf_command (handle, SFC_GET_LOG_INFO, log.data(), static_cast<int> (log.size() - 1));
        for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (log.data())))
        {
            const auto l = line.trim();
            // A line such as "data : 4000 (should be 1000)" counts; the same remark on any other
            // chunk does not, as it says nothing about missing audio.
            if ((l.startsWith ("data :") || l.startsWith ("SSND :")) && l.contains ("(should be"))
                return true;
        }
        return false;
    }

    // Every type libsndfile knows, and any input that cannot be read twice (a pipe, a device).
    class SndfileDecoder : public InputDecoder
    {
    public:
        ~SndfileDecoder() override
        {
            if (handle != nullptr)
                sf_close (handle);
        }

        // Returns an empty string on success, otherwise the reason. If a check after the open
        // fails, the destructor still closes the handle.
        juce::String open (int descriptor, bool& shorterThanHeader)
        {
            SF_INFO info{};
            {
                const std::lock_guard<std::mutex> lock (openLock);
                handle = openDuplicate (descriptor, SFM_READ, info);
                if (handle == nullptr)
                    return libraryMessage (sf_strerror (nullptr));
            }
            numChannels = info.channels;
            sampleRate = info.samplerate;
            // The largest count there is stands for "not said"; and a stream's header is written before its
            // length is known, so whatever count it holds is a placeholder.
            struct stat file
            {
            };
            const bool regular = ::fstat (descriptor, &file) == 0 && S_ISREG (file.st_mode);
            // -1 means that no length is known, which keeps describeTroubles from comparing the
            // frames read with a placeholder.
            declaredFrames = info.frames == SF_COUNT_MAX || !regular ? -1 : info.frames;
            if (numChannels < 1 || sampleRate <= 0.0 || info.frames < 0)
                return "it has no usable audio";
            shorterThanHeader = regular && audioChunkClaimsMore (handle);
            frames.resize (static_cast<size_t> (framesPerRead) * static_cast<size_t> (numChannels));
            return {};
        }

    protected:
        // False stands for both the end and a failure; only the error text, set in the second
        // case, tells them apart.
        bool decodeMore() override
        {
            const auto got = sf_readf_float (handle, frames.data(), framesPerRead);
            if (got <= 0)
            {
                if (sf_error (handle) != SF_ERR_NO_ERROR)
                    error = libraryMessage (sf_strerror (handle));
                return false;
            }
            queueFrames (frames.data(), static_cast<int> (got));
            return true;
        }

    private:
        SNDFILE* handle = nullptr;
        std::vector<float> frames;
    };

    // Two decimals: 66150 frames at 44100 Hz give "1.50 s".
    juce::String secondsText (juce::int64 frames, double rate)
    {
        return juce::String (static_cast<double> (frames) / rate, 2) + " s";
    }
} // namespace

// The header has the same size for every length, which finish relies on: 104 bytes for integer
// samples, 116 for float, where a fact chunk adds 12. With lengthUnknown the size fields hold the
// largest 32-bit value and the frame count is not stated.
juce::MemoryBlock wavHeader (SampleFormat format, double rate, juce::uint64 frames, bool lengthUnknown)
{
    const bool isFloat = format == SampleFormat::float32;
    const auto bits = static_cast<juce::uint16> (8 * bytesPerSample (format));
    const auto blockAlign = static_cast<juce::uint16> (2 * bytesPerSample (format));
    // A stereo frame takes 4, 6 or 8 bytes, so the data is always of even length and needs no
    // padding byte after it.
    const auto dataBytes = frames * blockAlign;
    const juce::uint32 factBytes = isFloat ? 12 : 0;
    // what follows "RIFF" and its size: "WAVE", ds64 or JUNK (36), the extensible fmt or fmt and
    // padding (48), fact and data
    const juce::uint64 riffBytes = 4 + 36 + 48 + factBytes + 8 + dataBytes;
    // RF64 begins where the RIFF size no longer fits in 32 bits. With int16 that size is 96 + 4
    // bytes a frame: 1073741799 frames give 4294967292 and stay RIFF, one frame more gives
    // 4294967296 and becomes RF64.
    const bool rf64 = !lengthUnknown && riffBytes > 0xffffffffu;
    constexpr juce::uint32 unknown = 0xffffffffu;

    juce::MemoryOutputStream out;
    auto chunk = [&out] (const char* id, juce::uint32 size)
    {
        out.write (id, 4);
        out.writeInt (static_cast<int> (size));
    };
    // In RF64 the 32-bit size fields hold this marker and readers take the true sizes from ds64,
    // which therefore has to come first after "WAVE".
    chunk (rf64 ? "RF64" : "RIFF", rf64 || lengthUnknown ? unknown : static_cast<juce::uint32> (riffBytes));
    out.write ("WAVE", 4);

    const juce::uint32 fmtBytes = rf64 ? 40 : (isFloat ? 18 : 16);
    if (rf64)
    {
        chunk ("ds64", 28);
        out.writeInt64 (static_cast<juce::int64> (riffBytes));
        out.writeInt64 (static_cast<juce::int64> (dataBytes));
        out.writeInt64 (static_cast<juce::int64> (frames));
        out.writeInt (0); // no table of other chunk sizes
    }
    else
    {
        // keeps the header's size that of the RF64 one, so that the header can be rewritten in place
        const juce::uint32 junkBytes = 36 + 48 - 8 - 8 - fmtBytes;
        chunk ("JUNK", junkBytes);
        out.writeRepeatedByte (0, junkBytes);
    }

    chunk ("fmt ", fmtBytes);
    out.writeShort (static_cast<short> (rf64 ? 0xfffe : (isFloat ? 3 : 1))); // extensible, float or PCM
    out.writeShort (2);
    out.writeInt (static_cast<int> (rate));
    out.writeInt (static_cast<int> (static_cast<double> (blockAlign) * rate));
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bits));
    if (rf64)
    {
        // The bytes still to come in this chunk: 2 for the valid bits, 4 for the speaker mask and
        // 16 for the subformat GUID, whose first two bytes are the format tag.
        out.writeShort (22);
        out.writeShort (static_cast<short> (bits));
        out.writeInt (3); // front left and right
        // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT
        const unsigned char guidTail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        out.writeShort (isFloat ? 3 : 1);
        out.write (guidTail, sizeof (guidTail));
    }
    else if (isFloat)
        out.writeShort (0); // cbSize: a format other than PCM says how much it adds, here nothing

    if (isFloat)
    {
        // a format other than PCM states its length in frames; RF64 keeps it in ds64
        chunk ("fact", 4);
        out.writeInt (static_cast<int> (
            rf64 || lengthUnknown || frames > unknown ? unknown : static_cast<juce::uint32> (frames)));
    }
    chunk ("data", rf64 || lengthUnknown ? unknown : static_cast<juce::uint32> (dataBytes));
    return out.getMemoryBlock();
}

int bytesPerSample (SampleFormat format)
{
    return format == SampleFormat::int16 ? 2 : (format == SampleFormat::int24 ? 3 : 4);
}

AudioFileReader::AudioFileReader() = default;

// The decoder goes first, while the descriptor it was opened on is still valid.
AudioFileReader::~AudioFileReader()
{
    decoder.reset();
    if (descriptor >= 0)
        ::close (descriptor);
}

// Has to succeed before any other method is used, since they all go through the decoder set here.
// An empty result means success. systemError tells a failure to open or to get data from a pipe
// (true) from contents that cannot be used (false).
juce::String AudioFileReader::open (const juce::File& file, bool& systemError)
{
    systemError = true;
    descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return describeSystemError (errno);
    // O_NONBLOCK only keeps the open of a pipe without a writer from waiting; reads must wait for data
    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    if (!waitForPipeWriter (descriptor))
        return "nothing was written into the pipe within " + juce::String (pipeWriterWaitMs / 1000) + " s";
    systemError = false;

    juce::String reason;
    // Three outcomes: a decoder is in place, the input is of its type but unusable, which ends the
    // open with the reason, or it is of another type and goes to libsndfile. A file that failed is
    // not tried again with libsndfile.
    const auto own = openOwnDecoder (descriptor, decoder, reason);
    if (own == OwnDecoderResult::failed)
        return reason;
    if (own == OwnDecoderResult::notThisType)
    {
        auto general = std::make_unique<SndfileDecoder>();
        reason = general->open (descriptor, shorterThanHeader);
        if (reason.isNotEmpty())
            return reason;
        decoder = std::move (general);
    }
    interleaved.resize (static_cast<size_t> (framesPerRead) * static_cast<size_t> (decoder->getNumChannels()));
    return {};
}

int AudioFileReader::getNumChannels() const
{
    return decoder->getNumChannels();
}

double AudioFileReader::getSampleRate() const
{
    return decoder->getSampleRate();
}

juce::int64 AudioFileReader::getDeclaredLength() const
{
    return decoder->getDeclaredFrames();
}

// Returns the frames stored from startSample on, fewer than asked for only at the end of the
// input, or -1 on an error, which getError then explains. The buffer needs two channels and room
// for startSample + numFrames.
int AudioFileReader::read (juce::AudioBuffer<float>& stereo, int startSample, int numFrames)
{
    const int numChannels = decoder->getNumChannels();
    int done = 0;
    while (done < numFrames)
    {
        // A request for 10000 frames is served as 4096, 4096 and 1808.
        const int wanted = std::min (framesPerRead, numFrames - done);
        const int got = decoder->read (interleaved.data(), wanted);
        if (got < 0)
            return -1;
        auto* left = stereo.getWritePointer (0, startSample + done);
        auto* right = stereo.getWritePointer (1, startSample + done);
        const size_t stride = static_cast<size_t> (numChannels);
        for (size_t i = 0; i < static_cast<size_t> (got); ++i)
        {
            left[i] = interleaved[i * stride];
            // Mono goes to both sides; channels after the second are left out.
            right[i] = interleaved[i * stride + (numChannels > 1 ? 1 : 0)];
        }
        done += got;
        framesRead += got;
        // A short count means the input has ended, so the decoder is not asked again.
        if (got < wanted)
            break;
    }
    return done;
}

juce::String AudioFileReader::getError() const
{
    return decoder->getError();
}

// Meant to be called after the last read: until then framesRead is below the declared length, and
// a sound file would be described as cut off. An empty list means nothing was found.
juce::StringArray AudioFileReader::describeTroubles (const juce::String& inputName) const
{
    juce::StringArray troubles;
    const double rate = decoder->getSampleRate();
    const auto quoted = "\"" + inputName + "\"";

    if (const auto count = decoder->getGapCount(); count > 0)
    {
        juce::StringArray places;
        for (const auto& gap : decoder->getGaps())
            places.add ("at " + secondsText (gap.atFrame, rate) +
                        (gap.frames > 0 ? ", " + juce::String (gap.frames) + " frames" : juce::String()));
        // The decoder may count more gaps than it lists: with 12 counted and 8 listed, the text
        // ends in "; 4 more".
        const auto listed = static_cast<juce::int64> (places.size());
        const auto where = count == 1
                               ? places[0]
                               : "in " + juce::String (count) + " places (" + places.joinIntoString ("; ") +
                                     (count > listed ? "; " + juce::String (count - listed) + " more" : "") + ")";
        const auto lost = decoder->getFramesLost();
        troubles.add (quoted + " is damaged " + where + ": " +
                      (lost > 0 ? juce::String (lost) + " frames (" + secondsText (lost, rate) +
                                      ") could not be decoded and are rendered as silence, so that what follows "
                                      "keeps its time"
                                : juce::String ("what could be decoded is rendered")));
    }

    // A length the header does not vouch for becomes -1, which turns off both comparisons below.
    // With 96000 frames promised at 48000 Hz and 72000 read, the message says 1.50 s.
    const auto declared = decoder->isLengthPromised() ? decoder->getDeclaredFrames() : -1;
    if (declared >= 0 && framesRead < declared)
        troubles.add (quoted + " ends at " + secondsText (framesRead, rate) + ", after " + juce::String (framesRead) +
                      " of the " + juce::String (declared) + " frames its header promises (cut off?)");
    else if (declared >= 0 && framesRead > declared)
        troubles.add (quoted + " holds " + juce::String (framesRead) + " frames, more than the " +
                      juce::String (declared) + " its header promises: all of them are rendered");

    // Zero is a real position, meaning that nothing could be decoded; only a negative value says
    // there is no such point.
    if (const auto from = decoder->getUndecodableFrom(); from >= 0)
        troubles.add (quoted + " cannot be decoded after " + secondsText (from, rate) +
                      " (damaged headers?): what comes before is rendered, the rest is lost");
    if (const auto bytes = decoder->getUndecodedTrailingBytes(); bytes > 0)
        troubles.add (quoted + " ends with " + juce::String (bytes) +
                      " bytes that are no complete page (cut off?): the audio in them is lost, the rest is rendered");
    return troubles;
}

// Returns null with the reason in error. error has to come in empty, because any text in it after
// construction counts as a failure and drops the writer.
std::unique_ptr<AudioFileWriter> AudioFileWriter::create (PendingFile& file, FileType type, SampleFormat format,
                                                          double rate, juce::String& error)
{
    std::unique_ptr<AudioFileWriter> writer;
    // AIFF needs its start rewritten once the length is known. The check comes before any writer
    // exists, so nothing has gone down the pipe when it is refused.
    if (file.isStream() && !file.canSeek() && type == FileType::aiff)
    {
        error = "an AIFF file states its length at its start, so it cannot go down a pipe: write WAV or FLAC";
        return writer;
    }
    if (type == FileType::wav)
        writer = std::make_unique<WavWriter> (file, format, rate, error);
    else
        writer = std::make_unique<SndfileWriter> (file, type, format, rate, error);
    if (error.isNotEmpty())
        writer.reset();
    return writer;
}
} // namespace ombrelo::render
