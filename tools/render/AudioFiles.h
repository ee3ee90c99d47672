#pragma once

#include "InputDecoders.h"
#include "RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace ombrelo::render
{
class PendingFile;

// Reads any file libsndfile knows (WAV incl. extensible, RF64 and W64, AIFF/AIFC, FLAC, Ogg Vorbis), as the
// first two channels in float, from the first frame to the end of what the input holds.
class AudioFileReader
{
public:
    AudioFileReader();
    ~AudioFileReader();

    // Empty on success, else why the file cannot be read; `systemError` tells a file that could not be
    // opened at all from one that is not audio this tool reads.
    juce::String open (const juce::File& file, bool& systemError);

    int getNumChannels() const;
    double getSampleRate() const;
    // The frames the header promises, or -1 when the input does not say (a stream, a pipe, a header
    // written before the length was known). Either way reading goes on to the input's true end.
    juce::int64 getDeclaredLength() const;
    // True when the header claims more audio than the file holds (a cut-off copy or download): the
    // frames that are there are read, and the declared length counts only those.
    bool isShorterThanItsHeader() const { return shorterThanHeader; }

    // Reads the next frames into channels 0 and 1 of `stereo` from `startSample` (mono feeds both).
    // Returns the frames read, fewer only at the end of the input, or -1 if reading failed (see getError).
    int read (juce::AudioBuffer<float>& stereo, int startSample, int numFrames);
    juce::String getError() const;

    // What reading met that the user should hear of, once the input has been read to its end: damage
    // (where, and how much was rendered as silence in its place), and a length other than the header's.
    juce::StringArray describeTroubles (const juce::String& inputName) const;

private:
    std::unique_ptr<InputDecoder> decoder;
    int descriptor = -1;
    bool shorterThanHeader = false;
    juce::int64 framesRead = 0;
    std::vector<float> interleaved;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReader)
};

// Writes stereo audio into a pending file; WAV itself, AIFF and FLAC through libsndfile. Integer output is
// TPDF-dithered.
class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;

    // Returns the writer, or null with the reason in `error`.
    static std::unique_ptr<AudioFileWriter> create (PendingFile& file, FileType type, SampleFormat format, double rate,
                                                    juce::String& error);

    virtual bool write (const juce::AudioBuffer<float>& stereo, int numFrames) = 0;
    // Completes the headers; empty on success, else what failed. The caller then commits the file.
    virtual juce::String finish() = 0;
};

int bytesPerSample (SampleFormat format);

// The WAV header in front of `frames` stereo frames: RIFF with a JUNK chunk that keeps room for ds64,
// fmt (16 bytes for PCM; 18 with cbSize and a fact chunk for float) and data; RF64 with ds64 and the
// extensible fmt when the sizes pass 4 GB. With `lengthUnknown` (a stream) every size is left open.
juce::MemoryBlock wavHeader (SampleFormat format, double rate, juce::uint64 frames, bool lengthUnknown);
} // namespace ombrelo::render
