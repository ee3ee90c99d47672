#pragma once

#include "RenderJob.h"

#include <vector>

namespace ombrelo::render
{
// A render that was planned but refused before it started (a name clash, an output onto an input).
struct Refusal
{
    juce::String message;
};

struct BatchPlan
{
    std::vector<RenderTask> tasks;
    std::vector<Refusal> refusals;
};

// The one render of INPUT OUTPUT.
RenderTask planSingleRender (const Options& options);

// Every input of --out-dir: named files as they are, audio files inside folders (their subfolders too
// with --recursive, mirrored under DIR). Creates DIR and the subfolders needed; empty on success, else
// why the batch cannot start at all.
juce::String planBatch (const Options& options, BatchPlan& plan);

struct FinishedRender
{
    const RenderTask* task;
    RenderOutcome outcome;
};

// Renders the tasks, `jobs` at a time, each with its own processor; a failure stops only its own file.
// `onFinished` runs on the calling thread as each file completes. The progress line is drawn meanwhile.
std::vector<RenderOutcome> runRenders (const Options& options, const std::vector<RenderTask>& tasks, int jobs,
                                       const std::function<void (const RenderTask&, const RenderOutcome&)>& onFinished,
                                       RenderCapture* capture = nullptr, bool saveState = false);

int defaultJobCount();

// What one render can hold at once at `rate`: a prepared processor (its delay lines sized for the
// longest time, in proportion to the rate) with the tool's buffers; measured 83 MB at 192 kHz and
// 165 MB at 384 kHz, taken here with a margin.
double bytesPerRenderAt (double rate);

// The highest rate among the inputs' headers (plain files only: a pipe gives its bytes once); 192 kHz
// stands for an input whose header cannot be read first.
double highestInputRate (const std::vector<RenderTask>& tasks);

// MemAvailable from /proc/meminfo, or -1 when the system does not say.
double availableMemoryBytes();

// `wanted` renders at once, or as many as `availableBytes` holds at `bytesPerRender` each (at least
// one); `note` then says so.
int jobsWithinMemory (int wanted, double availableBytes, double bytesPerRender, juce::String& note);
} // namespace ombrelo::render
