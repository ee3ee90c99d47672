#include "InputDecoders.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ombrelo::render
{
namespace
{
    // A FLAC frame of 4096 silent stereo samples takes about 14 bytes; nothing real packs tighter than this.
    constexpr double framesPerByteAtMost = 4096.0;

    // Damage listed one by one up to here; beyond it only counted.
    constexpr size_t gapsListed = 8;

    // A gap longer than this is no lost stretch of audio but a position the file lies about.
    constexpr double longestBelievableGapSeconds = 24.0 * 3600.0;

    // Reads exactly `size` bytes at `offset`, or fails.
    bool readAt (int descriptor, void* to, size_t size, off_t offset)
    {
        auto* bytes = static_cast<char*> (to);
        while (size > 0)
        {
            const auto n = ::pread (descriptor, bytes, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes += n;
            size -= static_cast<size_t> (n);
            offset += n;
        }
        return true;
    }

    // The first bytes of a pipe, left in it for whichever reader takes it: duplicated into a pipe of our own.
    bool peekPipe (int descriptor, unsigned char* to, size_t size)
    {
        int copy[2];
        if (::pipe2 (copy, O_CLOEXEC) != 0)
            return false;
        bool ok = false;
        for (int tries = 0; tries < 20000; ++tries)
        {
            const auto n = ::tee (descriptor, copy[1], size, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // not a pipe the system can duplicate, or it ended
            if (static_cast<size_t> (n) >= size)
            {
                ok = ::read (copy[0], to, size) == static_cast<ssize_t> (size);
                break;
            }
            // fewer bytes than asked are in the pipe yet: drop the copy and wait for more
            std::vector<unsigned char> drain (static_cast<size_t> (n));
            if (::read (copy[0], drain.data(), drain.size()) != n)
                break;
            ::usleep (1000);
        }
        ::close (copy[0]);
        ::close (copy[1]);
        return ok;
    }

    // An ID3v2 tag some tools put before a FLAC stream: 10 bytes of header, a 28-bit size, an optional footer.
    off_t id3Length (const unsigned char* header)
    {
        if (std::memcmp (header, "ID3", 3) != 0)
            return 0;
        const off_t size = (off_t)(header[6] & 0x7f) << 21 | (off_t)(header[7] & 0x7f) << 14 |
                           (off_t)(header[8] & 0x7f) << 7 | (off_t)(header[9] & 0x7f);
        return 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0);
    }

    //==============================================================================
    class FlacDecoder : public InputDecoder
    {
    public:
        explicit FlacDecoder (int fd) : descriptor (fd) {}

        ~FlacDecoder() override
        {
            if (decoder != nullptr)
                FLAC__stream_decoder_delete (decoder);
        }

        juce::String open()
        {
            decoder = FLAC__stream_decoder_new();
            if (decoder == nullptr)
                return "not enough memory";
            if (FLAC__stream_decoder_init_stream (decoder, onRead, nullptr, nullptr, nullptr, nullptr, onWrite,
                                                  onMetadata, onError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
                return "the FLAC decoder could not start";
            if (!FLAC__stream_decoder_process_until_end_of_metadata (decoder) || !error.isEmpty())
                return error.isNotEmpty() ? error : juce::String ("its FLAC header is damaged");
            if (!haveStreamInfo)
                return "its FLAC header is missing";
            if (numChannels < 1 || sampleRate <= 0.0 || bitsPerSample < 4 || bitsPerSample > 32)
                return "it has no usable audio";
            return {};
        }

    protected:
        bool decodeMore() override
        {
            for (const auto before = queuedEnd(); queuedEnd() == before;)
            {
                if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
                    return false;
                const bool ok = FLAC__stream_decoder_process_single (decoder);
                if (error.isNotEmpty())
                    return false;
                if (!ok)
                {
                    const auto state = FLAC__stream_decoder_get_state (decoder);
                    if (state == FLAC__STREAM_DECODER_END_OF_STREAM)
                        return false;
                    error = state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR ? "not enough memory"
                                                                                  : "the file could not be read";
                    return false;
                }
            }
            return true;
        }

    private:
        int descriptor;
        FLAC__StreamDecoder* decoder = nullptr;
        bool haveStreamInfo = false;
        unsigned bitsPerSample = 0, fixedBlockSize = 0;
        bool damageSinceLastFrame = false, inDamage = false;
        juce::int64 positionOffset = 0; // ours less the frames' own count, once streams were joined
        std::vector<float> frames;

        static FLAC__StreamDecoderReadStatus onRead (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                     void* self)
        {
            auto& d = *static_cast<FlacDecoder*> (self);
            for (;;)
            {
                const auto n = ::read (d.descriptor, buffer, *bytes);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                {
                    d.error = "reading failed: " + juce::String (std::strerror (errno));
                    *bytes = 0;
                    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
                }
                *bytes = static_cast<size_t> (n);
                return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                              : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
            }
        }

        static void onMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
        {
            auto& d = *static_cast<FlacDecoder*> (self);
            if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || d.haveStreamInfo)
                return;
            const auto& info = metadata->data.stream_info;
            d.haveStreamInfo = true;
            d.numChannels = static_cast<int> (info.channels);
            d.sampleRate = static_cast<double> (info.sample_rate);
            d.bitsPerSample = info.bits_per_sample;
            d.fixedBlockSize = info.min_blocksize == info.max_blocksize ? info.max_blocksize : 0;
            // a count of 0 means the encoder did not know it
            d.declaredFrames = info.total_samples > 0 ? static_cast<juce::int64> (info.total_samples) : -1;
            // Even silence takes a few bytes a frame: a count far beyond what the file's size can hold is no
            // length to plan the render by.
            struct stat file
            {
            };
            if (d.declaredFrames > 0 && ::fstat (d.descriptor, &file) == 0 && S_ISREG (file.st_mode) &&
                static_cast<double> (d.declaredFrames) > static_cast<double> (file.st_size) * framesPerByteAtMost)
                d.declaredFrames = -1;
        }

        static void onError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
        {
            auto& d = *static_cast<FlacDecoder*> (self);
            d.damageSinceLastFrame = true;
        }

        static FLAC__StreamDecoderWriteStatus onWrite (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                       const FLAC__int32* const buffer[], void* self)
        {
            return static_cast<FlacDecoder*> (self)->take (*frame, buffer) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                                                           : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        bool take (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
        {
            const auto& header = frame.header;
            if (static_cast<int> (header.channels) != numChannels || header.bits_per_sample != bitsPerSample ||
                static_cast<double> (header.sample_rate) != sampleRate)
            {
                error = queuedEnd() == 0 ? juce::String ("its frames do not have the rate, channels or sample size its "
                                                         "header gives")
                                         : "its rate, channels or sample size change in the middle, at " +
                                               juce::String (static_cast<double> (queuedEnd()) / sampleRate, 2) + " s";
                return false;
            }
            const juce::int64 first = positionOffset + (header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                                            ? static_cast<juce::int64> (header.number.sample_number)
                                                            : static_cast<juce::int64> (header.number.frame_number) *
                                                                  static_cast<juce::int64> (fixedBlockSize));
            const auto expected = queuedEnd();
            if (first < expected)
            {
                // The count starts again: another stream joined on behind the first. It is rendered on after
                // it, and the join reported where it is.
                noteGap (expected, 0);
                positionOffset += expected - first;
                damageSinceLastFrame = false;
                return take (frame, buffer);
            }
            if (first > expected)
            {
                // frames went missing without a stand-in: silence of their length keeps the rest in time
                const auto missing = first - expected;
                if (static_cast<double> (missing) > longestBelievableGapSeconds * sampleRate)
                {
                    error = "it is damaged at " + juce::String (static_cast<double> (expected) / sampleRate, 2) +
                            " s beyond repair";
                    return false;
                }
                noteGap (expected, missing);
                queueSilence (missing);
            }

            // The decoder stands in for a frame that failed its check, or that it lost, with a silent frame of
            // the same length: the silent frames after damage are what was lost.
            const auto count = static_cast<int> (header.blocksize);
            if (std::exchange (damageSinceLastFrame, false))
            {
                inDamage = true;
                noteGap (queuedEnd(), 0);
            }
            if (inDamage)
            {
                bool silent = true;
                for (int ch = 0; ch < numChannels && silent; ++ch)
                    silent = std::all_of (buffer[ch], buffer[ch] + count, [] (FLAC__int32 v) { return v == 0; });
                if (silent)
                    extendLastGap (count);
                else
                    inDamage = false;
            }

            frames.resize (static_cast<size_t> (count) * static_cast<size_t> (numChannels));
            const double scale = std::ldexp (1.0, -static_cast<int> (bitsPerSample - 1));
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < count; ++i)
                    frames[static_cast<size_t> (i * numChannels + ch)] =
                        static_cast<float> (static_cast<double> (buffer[ch][i]) * scale);
            queueFrames (frames.data(), count);
            return true;
        }
    };

    //==============================================================================
    size_t readFromDescriptor (void* to, size_t size, size_t count, void* source)
    {
        const int descriptor = *static_cast<int*> (source);
        for (;;)
        {
            const auto n = ::read (descriptor, to, size * count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return 0;
            return static_cast<size_t> (n) / std::max<size_t> (1, size);
        }
    }

    int seekDescriptor (void* source, ogg_int64_t offset, int whence)
    {
        return ::lseek (*static_cast<int*> (source), static_cast<off_t> (offset), whence) < 0 ? -1 : 0;
    }

    long tellDescriptor (void* source)
    {
        return static_cast<long> (::lseek (*static_cast<int*> (source), 0, SEEK_CUR));
    }

    juce::String channelsText (int channels)
    {
        return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
    }

    // A cut Ogg file ends inside a page: the bytes from that page's start on hold no audio that can be
    // decoded. The last page header in the file's last 64 kB tells.
    juce::int64 bytesAfterLastCompletePage (int descriptor)
    {
        struct stat info
        {
        };
        if (::fstat (descriptor, &info) != 0 || info.st_size < 27)
            return 0;
        const auto size = static_cast<juce::int64> (info.st_size);
        const auto from = std::max<juce::int64> (0, size - 65536);
        std::vector<unsigned char> tail (static_cast<size_t> (size - from));
        if (!readAt (descriptor, tail.data(), tail.size(), static_cast<off_t> (from)))
            return 0;
        for (auto at = static_cast<juce::int64> (tail.size()) - 4; at >= 0; --at)
        {
            const auto* page = tail.data() + at;
            if (std::memcmp (page, "OggS", 4) != 0 ||
                (at + 5 <= static_cast<juce::int64> (tail.size()) && page[4] != 0))
                continue;
            const auto left = static_cast<juce::int64> (tail.size()) - at;
            if (left < 27 || left < 27 + page[26])
                return left;
            juce::int64 length = 27 + page[26];
            for (int i = 0; i < page[26]; ++i)
                length += page[27 + i];
            return length > left ? left : 0;
        }
        return 0;
    }

    class VorbisDecoder : public InputDecoder
    {
    public:
        explicit VorbisDecoder (int fd) : descriptor (fd) {}

        ~VorbisDecoder() override
        {
            if (opened)
                ov_clear (&file);
        }

        OwnDecoderResult open (juce::String& reason)
        {
            // A file is looked over whole first: its links, their rates and channels, its length. The decoding
            // itself goes through it as a stream, link after link, as it would arrive through a pipe.
            // A file the survey cannot make out whole (a link's headers damaged) is still decoded as far as it goes.
            if (::lseek (descriptor, 0, SEEK_CUR) >= 0)
            {
                const auto result = survey (reason);
                if (result == OwnDecoderResult::notThisType || reason.contains ("render its parts"))
                    return result;
                reason.clear();
                ::lseek (descriptor, 0, SEEK_SET);
            }
            const ov_callbacks streaming{readFromDescriptor, nullptr, nullptr, nullptr};
            const int result = ov_open_callbacks (&descriptor, &file, nullptr, 0, streaming);
            if (result == OV_ENOTVORBIS)
                return OwnDecoderResult::notThisType;
            if (result != 0)
            {
                reason = result == OV_EREAD ? "it could not be read" : "its Vorbis headers are damaged";
                return OwnDecoderResult::failed;
            }
            opened = true;
            if (numChannels == 0)
            {
                const auto* first = ov_info (&file, -1);
                numChannels = first->channels;
                sampleRate = static_cast<double> (first->rate);
            }
            if (numChannels < 1 || sampleRate <= 0.0)
            {
                reason = "it has no usable audio";
                return OwnDecoderResult::failed;
            }
            lengthIsPromised = false;
            return OwnDecoderResult::opened;
        }

    private:
        OwnDecoderResult survey (juce::String& reason)
        {
            OggVorbis_File whole{};
            const ov_callbacks seekable{readFromDescriptor, seekDescriptor, nullptr, tellDescriptor};
            const int result = ov_open_callbacks (&descriptor, &whole, nullptr, 0, seekable);
            if (result == OV_ENOTVORBIS)
                return OwnDecoderResult::notThisType;
            if (result != 0)
            {
                reason = result == OV_EREAD ? "it could not be read" : "its Vorbis headers are damaged";
                return OwnDecoderResult::failed;
            }
            const auto* first = ov_info (&whole, 0);
            numChannels = first->channels;
            sampleRate = static_cast<double> (first->rate);
            // One rate and one channel count run through a render: a chained file whose links differ is
            // refused before anything is written.
            double linkStart = 0.0;
            for (int link = 1; link < ov_streams (&whole) && reason.isEmpty(); ++link)
            {
                linkStart += static_cast<double> (ov_pcm_total (&whole, link - 1)) / sampleRate;
                const auto* info = ov_info (&whole, link);
                if (info->channels != numChannels || info->rate != first->rate)
                    reason = "its part " + juce::String (link + 1) + " (from " + juce::String (linkStart, 2) +
                             " s) is " + juce::String (info->rate) + " Hz " + channelsText (info->channels) +
                             " but the first is " + juce::String (first->rate) + " Hz " + channelsText (numChannels) +
                             ": render its parts as separate files";
            }
            // the length is the last page's position, not a promise of the header; a cut file may have none
            const auto total = ov_pcm_total (&whole, -1);
            struct stat stats
            {
            };
            const bool believable =
                ::fstat (descriptor, &stats) == 0 &&
                static_cast<double> (total) <= static_cast<double> (stats.st_size) * framesPerByteAtMost;
            declaredFrames = total > 0 && believable ? static_cast<juce::int64> (total) : -1;
            ov_clear (&whole);
            trailingBytes = bytesAfterLastCompletePage (descriptor);
            return reason.isEmpty() ? OwnDecoderResult::opened : OwnDecoderResult::failed;
        }

    protected:
        bool decodeMore() override
        {
            for (;;)
            {
                float** pcm = nullptr;
                int link = 0;
                const long got = ov_read_float (&file, &pcm, 4096, &link);
                if (got == OV_HOLE)
                {
                    holePending = true;
                    continue;
                }
                if (got < 0 || got == 0)
                {
                    // what comes after a part that cannot be decoded (its headers damaged) is lost, as after a cut
                    if (got < 0)
                        undecodableFrom = queuedEnd() + heldFrames();
                    release (0);
                    return false;
                }
                const auto count = static_cast<int> (got);
                const auto* info = ov_info (&file, -1);
                if (info != nullptr &&
                    (info->channels != numChannels || static_cast<double> (info->rate) != sampleRate))
                {
                    error = "its part from " + juce::String (static_cast<double> (queuedEnd()) / sampleRate, 2) +
                            " s is " + juce::String (info->rate) + " Hz " + channelsText (info->channels) +
                            ", unlike what came before: render its parts as separate files";
                    return false;
                }

                // Positions come from the pages. Where a link begins, and after a hole, the decoder counts on
                // from before until a page with a position arrives, so what comes then is held until that page
                // says where it belongs: at a link's start that only sets the link's own count against ours,
                // after a hole inside a link it tells how much was lost. The break between two links is also
                // reported as a hole; that is no damage.
                if (link != currentLink)
                {
                    release (0);
                    currentLink = link;
                    holePending = false;
                    holding = settling = true;
                }
                else if (std::exchange (holePending, false))
                {
                    release (0);
                    holding = true;
                    settling = false;
                    damageAt = queuedEnd();
                }
                const auto position = static_cast<juce::int64> (ov_pcm_tell (&file)) - got;
                const auto expected = queuedEnd() + heldFrames() + positionOffset;
                if (holding && position == expected && heldFrames() + count <= framesHeldAtMost)
                {
                    hold (pcm, count);
                    continue;
                }
                if (!release (position - expected))
                    return false;
                if (const auto jump = position - (queuedEnd() + positionOffset); jump != 0)
                {
                    if (jump > 0 && !fillGap (queuedEnd(), jump))
                        return false;
                    if (jump < 0)
                        positionOffset += jump;
                }
                take (pcm, count);
                return true;
            }
        }

    private:
        // A page holds well under this much audio: held longer, the positions are taken to run on unbroken.
        static constexpr juce::int64 framesHeldAtMost = 1 << 18;

        juce::int64 heldFrames() const { return static_cast<juce::int64> (held.size()) / numChannels; }

        void hold (float** pcm, int count)
        {
            const auto start = held.size();
            held.resize (start + static_cast<size_t> (count) * static_cast<size_t> (numChannels));
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < count; ++i)
                    held[start + static_cast<size_t> (i * numChannels + ch)] = pcm[ch][i];
        }

        // Lets out what was held, `lateBy` frames later than it was counted: after a hole with silence in
        // between, at a link's start by counting the link from there.
        bool release (juce::int64 lateBy)
        {
            if (!holding)
                return true;
            holding = false;
            if (settling)
                positionOffset += lateBy;
            else if (lateBy > 0)
            {
                if (!fillGap (damageAt, lateBy))
                    return false;
            }
            else
            {
                noteGap (damageAt, 0);
                positionOffset += lateBy;
            }
            queueFrames (held.data(), static_cast<int> (heldFrames()));
            held.clear();
            return true;
        }

        bool fillGap (juce::int64 at, juce::int64 missing)
        {
            if (static_cast<double> (missing) > longestBelievableGapSeconds * sampleRate)
            {
                error =
                    "it is damaged at " + juce::String (static_cast<double> (at) / sampleRate, 2) + " s beyond repair";
                return false;
            }
            noteGap (at, missing);
            queueSilence (missing);
            return true;
        }

        void take (float** pcm, int count)
        {
            frames.resize (static_cast<size_t> (count) * static_cast<size_t> (numChannels));
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < count; ++i)
                    frames[static_cast<size_t> (i * numChannels + ch)] = pcm[ch][i];
            queueFrames (frames.data(), count);
        }

        int descriptor;
        OggVorbis_File file{};
        bool opened = false, holePending = false, holding = false, settling = false;
        int currentLink = -1;
        juce::int64 positionOffset = 0; // the decoder's count less ours
        juce::int64 damageAt = 0;
        std::vector<float> frames, held;
    };
} // namespace

//==============================================================================
int InputDecoder::read (float* interleaved, int numFrames)
{
    const auto channels = static_cast<size_t> (numChannels);
    int done = 0;
    while (done < numFrames)
    {
        if (queue.empty())
        {
            if (!decodeMore())
            {
                if (error.isNotEmpty())
                    return -1;
                if (queue.empty())
                    break;
            }
            continue;
        }
        auto& next = queue.front();
        auto* to = interleaved + static_cast<size_t> (done) * channels;
        if (next.silence > 0)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (next.silence, numFrames - done));
            std::fill_n (to, static_cast<size_t> (n) * channels, 0.0f);
            next.silence -= n;
            done += n;
        }
        else if (next.read < next.samples.size())
        {
            const auto n =
                std::min ((next.samples.size() - next.read) / channels, static_cast<size_t> (numFrames - done));
            std::copy_n (next.samples.data() + next.read, n * channels, to);
            next.read += n * channels;
            done += static_cast<int> (n);
        }
        else
            queue.pop_front();
    }
    return done;
}

void InputDecoder::queueFrames (const float* interleavedFrames, int numFrames)
{
    if (queue.empty())
        queue.emplace_back();
    auto& samples = queue.back().samples;
    samples.insert (samples.end(), interleavedFrames,
                    interleavedFrames + static_cast<size_t> (numFrames) * static_cast<size_t> (numChannels));
    framesQueued += numFrames;
}

void InputDecoder::queueSilence (juce::int64 numFrames)
{
    // silence after samples already queued goes out after them
    if (queue.empty() || !queue.back().samples.empty())
        queue.emplace_back();
    queue.back().silence += numFrames;
    framesQueued += numFrames;
}

void InputDecoder::noteGap (juce::int64 atFrame, juce::int64 numFrames)
{
    // damage that follows straight on from the last is one stretch
    if (gapCount > 0 && lastGapEnd == atFrame)
    {
        extendLastGap (numFrames);
        return;
    }
    ++gapCount;
    if (gaps.size() < gapsListed)
        gaps.push_back ({atFrame, 0});
    lastGapEnd = atFrame;
    extendLastGap (numFrames);
}

void InputDecoder::extendLastGap (juce::int64 numFrames)
{
    framesLost += numFrames;
    lastGapEnd += numFrames;
    if (gapCount == static_cast<juce::int64> (gaps.size()))
        gaps.back().frames += numFrames;
}

OwnDecoderResult openOwnDecoder (int descriptor, std::unique_ptr<InputDecoder>& decoder, juce::String& reason)
{
    struct stat info
    {
    };
    if (::fstat (descriptor, &info) != 0)
        return OwnDecoderResult::notThisType;

    unsigned char start[10]{};
    unsigned char magic[4]{};
    off_t tag = 0;
    if (S_ISREG (info.st_mode))
    {
        if (!readAt (descriptor, start, sizeof (start), 0))
            return OwnDecoderResult::notThisType;
        tag = id3Length (start);
        if (tag > 0 && !readAt (descriptor, magic, sizeof (magic), tag))
            return OwnDecoderResult::notThisType;
    }
    else if (!S_ISFIFO (info.st_mode) || !peekPipe (descriptor, start, 4))
        return OwnDecoderResult::notThisType;
    const auto* streamStart = tag > 0 ? magic : start;

    // a tag in front of a stream cannot be looked past in a pipe; the FLAC decoder skips it itself
    const bool taggedStream = !S_ISREG (info.st_mode) && std::memcmp (start, "ID3", 3) == 0;
    if (std::memcmp (streamStart, "fLaC", 4) == 0 || taggedStream)
    {
        auto flac = std::make_unique<FlacDecoder> (descriptor);
        reason = flac->open();
        if (reason.isNotEmpty())
            return OwnDecoderResult::failed;
        decoder = std::move (flac);
        return OwnDecoderResult::opened;
    }
    if (tag == 0 && std::memcmp (start, "OggS", 4) == 0)
    {
        auto vorbis = std::make_unique<VorbisDecoder> (descriptor);
        const auto result = vorbis->open (reason);
        if (result == OwnDecoderResult::opened)
            decoder = std::move (vorbis);
        if (result == OwnDecoderResult::notThisType)
            ::lseek (descriptor, 0, SEEK_SET);
        return result;
    }
    return OwnDecoderResult::notThisType;
}
} // namespace ombrelo::render
