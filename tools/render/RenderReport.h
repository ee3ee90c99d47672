#pragma once

#include "RenderJob.h"

#include <vector>

namespace ombrelo::render
{
// What the batch shows while it runs: one line on stderr, rewritten in place, only on a terminal.
class ProgressLine
{
public:
    explicit ProgressLine (bool enabled);

    struct FileState
    {
        const RenderTask* task;
        const RenderProgress* progress;
        bool finished;
        juce::int64 expectedFrames = 0; // from the input's header before its render starts, 0 if not known
    };

    // The batch share counts audio, not files: each file weighs its length in frames (while it is not
    // known, the mean of the lengths that are).
    void show (const std::vector<FileState>& files, double elapsedSeconds);

    // "[2/3] name 40% | batch 75%, 0:05 left", without the room the terminal leaves for the name.
    static juce::String describe (const std::vector<FileState>& files, double elapsedSeconds, int width);
    // Clears the line, so that other messages start on a clean one.
    void clear();
    bool isEnabled() const { return enabled; }

private:
    bool enabled;
    size_t lastLength = 0;
};

// True when the progress line may be drawn: stderr is a terminal and --quiet was not given.
bool progressWanted (bool quiet);

// "in.wav -> out.wav: 2.50 s of audio in 0.05 s (50.0x real time), peak -3.1 dBFS, no clipping"
juce::String summaryLine (const RenderTask& task, const RenderOutcome& outcome);

// `text` with every control character written as an escape (\n, \t, \r, \xNN, \u{NNNN}), so that a file
// name holding a newline or a terminal command stays on its line and does nothing to the terminal; a
// byte that is not part of well-formed UTF-8 is shown as \xNN.
juce::String escapeForDisplay (const juce::String& text);

// "1:05" or "2:03:10"
juce::String formatDuration (double seconds);

// "350 kB", "12.4 MB" or "8.6 GB": the unit keeps small sizes from reading as 0.0
juce::String formatSize (double bytes);
} // namespace ombrelo::render
