#pragma once

#include "RenderOptions.h"
#include "RenderPlot.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace ombrelo::render
{
// One file to render: where from, where to, and the names the user gave for messages.
struct RenderTask
{
    juce::File input, output;
    juce::String inputName, outputName;
    FileType type = FileType::wav;
};

struct RenderOutcome
{
    juce::String error;   // empty when the output was written
    juce::String warning; // something worth knowing about a render that succeeded
    double audioSeconds = 0.0, elapsedSeconds = 0.0;
    float peak = 0.0f; // largest output magnitude before any conversion to integers

    bool succeeded() const { return error.isEmpty(); }
};

// Frames rendered so far, for the progress line; written by the render, read by anyone.
struct RenderProgress
{
    std::atomic<juce::int64> done{0}, total{0};
};

// Filled when a picture of the render is wanted: what the picture shows, gathered block by block.
struct RenderCapture
{
    PlotRecorder recording;
};

// Renders one file with its own processor, exactly as the options say; the output appears complete or
// not at all. With `saveState` the processor's state is written afterwards.
RenderOutcome renderFile (const Options& options, const RenderTask& task, RenderProgress& progress,
                          RenderCapture* capture = nullptr, bool saveState = false);
} // namespace ombrelo::render
