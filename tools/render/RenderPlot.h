#pragma once
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>
namespace ombrelo::render
{
struct PlotInput
{
    const juce::AudioBuffer<float>& input;  // the file as read (1 or 2 channels), without the tail
    const juce::AudioBuffer<float>& output; // the stereo render, input length plus the tail
    double sampleRate = 0.0;
    juce::String title;                     // e.g. "in.wav -> out.wav"
    juce::StringArray settings;             // one line per setting used: preset, --set/--at writes, tempo, block, tail
};
juce::Image drawRenderPlot (const PlotInput& plot, int width = 1600, int height = 900);
// Writes the PNG through a unique temporary file beside `file`, renamed into place when complete.
// Returns an empty string on success, else what went wrong.
juce::String writeRenderPlot (const PlotInput& plot, const juce::File& file);
}
