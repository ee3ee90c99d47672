#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ombrelo::render
{
struct PlotInput
{
    const juce::AudioBuffer<float>& input;  // the file as read (1 or 2 channels), without the tail
    const juce::AudioBuffer<float>& output; // the stereo render, input length plus the tail
    double sampleRate = 0.0;
    juce::String title;         // e.g. "in.wav -> out.wav"
    juce::StringArray settings; // one line per setting used: preset, --set/--at writes, tempo, block, tail
};
juce::Image drawRenderPlot (const PlotInput& plot, int width = 1600, int height = 900);
// Writes the PNG through a unique temporary file beside `file`, renamed into place when complete.
// Returns an empty string on success, else what went wrong.
juce::String writeRenderPlot (const PlotInput& plot, const juce::File& file);

// Gathers what the plot shows while a render runs, block by block, so that no render is held whole: per pixel
// column the waveforms' extremes and RMS and the spectrogram's shades. The picture is the one drawRenderPlot
// draws from the whole buffers when the render is as long as `expectedFrames` says; a render of unknown or
// other length is drawn from finer columns gathered alongside, laid onto its true length at the end.
class PlotRecorder
{
public:
    PlotRecorder();
    ~PlotRecorder();

    // `expectedFrames`: the output's length (input and tail) when it is known beforehand, else -1.
    void start (double sampleRate, int inputChannels, juce::int64 expectedFrames, int width = 1600, int height = 900);
    // The next frames of the input as read (its first channels) and of the output, in order.
    void addInput (const juce::AudioBuffer<float>& block, int numFrames);
    void addOutput (const juce::AudioBuffer<float>& block, int numFrames);
    void finish();

    // False when the columns had to be laid out again (the render's length was not the one expected).
    bool hasExactColumns() const;

    struct Recording;
    // What finish() settled on; null before it, or when the recording could not start.
    const Recording* getRecording() const { return chosen; }

private:
    // finer columns than the picture's, for a render whose length was not foreseen
    static constexpr int finerColumnsPerPixel = 4;

    std::unique_ptr<Recording> exact, growing;
    const Recording* chosen = nullptr;
    int pictureColumns = 1;

    JUCE_DECLARE_NON_COPYABLE (PlotRecorder)
};

struct RecordedPlot
{
    const PlotRecorder& recording;
    juce::String title;
    juce::StringArray settings;
};
juce::Image drawRenderPlot (const RecordedPlot& plot);
juce::String writeRenderPlot (const RecordedPlot& plot, const juce::File& file);
} // namespace ombrelo::render
