#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <vector>

namespace ombrelo::render
{
// A stretch of the input that could not be decoded. The decoder delivers it as silence of the length it
// had, so that everything after it keeps its time.
struct DecodeGap
{
    juce::int64 atFrame = 0; // where the lost audio begins
    juce::int64 frames = 0;  // how much was lost
};

// Turns an opened input into interleaved float frames, in order, from its first frame to its end.
class InputDecoder
{
public:
    virtual ~InputDecoder() = default;

    int getNumChannels() const { return numChannels; }
    double getSampleRate() const { return sampleRate; }
    // What the header promises, or -1 when the input does not say how long it is (a stream, a header
    // written before the length was known): such an input is read to its end.
    juce::int64 getDeclaredFrames() const { return declaredFrames; }
    // False where the length is only worked out from the last position in the file (Ogg), not promised.
    bool isLengthPromised() const { return lengthIsPromised; }

    // Reads up to `numFrames` frames; returns the frames read, fewer only at the end, or -1 if reading failed.
    int read (float* interleaved, int numFrames);
    juce::String getError() const { return error; }

    // Damage met so far, in the order it was met (the first few, with the total counted).
    const std::vector<DecodeGap>& getGaps() const { return gaps; }
    juce::int64 getGapCount() const { return gapCount; }
    juce::int64 getFramesLost() const { return framesLost; }
    // Bytes at the end that hold no complete unit of audio: the file was cut in the middle of one.
    juce::int64 getUndecodedTrailingBytes() const { return trailingBytes; }
    // Where the input stopped making sense to the decoder, so that the rest of it is lost; -1 if it did not.
    juce::int64 getUndecodableFrom() const { return undecodableFrom; }

protected:
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 declaredFrames = -1;
    juce::int64 trailingBytes = 0, undecodableFrom = -1;
    bool lengthIsPromised = true;
    juce::String error;

    // Decodes some more frames into the queue; false at the end of the input, or on failure with `error` set.
    virtual bool decodeMore() = 0;

    // The frame after the last one queued: where the next decoded audio should begin.
    juce::int64 queuedEnd() const { return framesQueued; }
    void queueFrames (const float* interleavedFrames, int numFrames);
    void queueSilence (juce::int64 numFrames);
    void noteGap (juce::int64 atFrame, juce::int64 numFrames);
    void extendLastGap (juce::int64 numFrames);

private:
    // Decoded but not yet read, in order: each piece is silence standing in for lost audio, then frames.
    struct Piece
    {
        juce::int64 silence = 0;
        std::vector<float> samples; // interleaved
        size_t read = 0;            // samples already read
    };
    std::deque<Piece> queue;
    juce::int64 framesQueued = 0;
    std::vector<DecodeGap> gaps;
    juce::int64 gapCount = 0, framesLost = 0, lastGapEnd = 0;
};

// Decoders of their own for the types whose damage, length and links the general reader cannot see:
// FLAC (any length its frames hold, damage located by the frames' own sample numbers) and Ogg Vorbis
// (every link of a chained file, damage located by the pages' positions). Both need a seekable file.
// `descriptor` stays the caller's.
enum class OwnDecoderResult
{
    opened,
    notThisType, // leave the file to the general reader
    failed
};

OwnDecoderResult openOwnDecoder (int descriptor, std::unique_ptr<InputDecoder>& decoder, juce::String& reason);
} // namespace ombrelo::render
