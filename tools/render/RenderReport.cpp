#include "RenderReport.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace ombrelo::render
{
bool progressWanted (bool quiet)
{
    return !quiet && ::isatty (::fileno (stderr)) != 0;
}

ProgressLine::ProgressLine (bool shouldShow) : enabled (shouldShow) {}

juce::String formatDuration (double seconds)
{
    const auto whole = static_cast<juce::int64> (std::max (0.0, std::round (seconds)));
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    auto twoDigits = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + twoDigits (m) + ":" + twoDigits (s)
                 : juce::String (m) + ":" + twoDigits (s);
}

void ProgressLine::show (const std::vector<FileState>& files, double elapsedSeconds)
{
    if (!enabled || files.empty())
        return;

    double batchDone = 0.0;
    int finished = 0;
    juce::String running;
    int othersRunning = 0;
    for (const auto& f : files)
    {
        const auto total = f.progress->total.load();
        const double fraction =
            f.finished ? 1.0 : (total > 0 ? static_cast<double> (f.progress->done.load()) / total : 0.0);
        batchDone += fraction;
        finished += f.finished ? 1 : 0;
        if (!f.finished && total > 0)
        {
            if (running.isEmpty())
                running = f.task->inputName + " " + juce::String (static_cast<int> (100.0 * fraction)) + "%";
            else
                ++othersRunning;
        }
    }
    batchDone /= static_cast<double> (files.size());

    juce::String line;
    if (files.size() > 1)
        line << "[" << finished << "/" << static_cast<int> (files.size()) << "] ";
    line << running;
    if (othersRunning > 0)
        line << " (+" << othersRunning << " more)";
    if (files.size() > 1)
        line << " | batch " << static_cast<int> (100.0 * batchDone) << "%";
    if (batchDone > 0.0)
        line << ", " << formatDuration (elapsedSeconds * (1.0 - batchDone) / batchDone) << " left";

    const auto text = line.toStdString();
    const size_t pad = lastLength > text.size() ? lastLength - text.size() : 0;
    std::fprintf (stderr, "\r%s%s", text.c_str(), std::string (pad, ' ').c_str());
    std::fflush (stderr);
    lastLength = text.size();
}

void ProgressLine::clear()
{
    if (!enabled || lastLength == 0)
        return;
    std::fprintf (stderr, "\r%s\r", std::string (lastLength, ' ').c_str());
    std::fflush (stderr);
    lastLength = 0;
}

juce::String summaryLine (const RenderTask& task, const RenderOutcome& outcome)
{
    const double speed = outcome.elapsedSeconds > 0.0 ? outcome.audioSeconds / outcome.elapsedSeconds : 0.0;
    const juce::String peak =
        outcome.peak > 0.0f ? (outcome.peak > 1.0f ? "+" : "") + juce::String (20.0 * std::log10 (outcome.peak), 1)
                            : juce::String ("-inf");
    juce::String line;
    line << task.inputName << " -> " << task.outputName << ": " << juce::String (outcome.audioSeconds, 2)
         << " s of audio in " << juce::String (outcome.elapsedSeconds, 2) << " s (" << juce::String (speed, 1)
         << "x real time), peak " << peak << " dBFS, "
         << (outcome.peak > 1.0f ? "CLIPPED above 0 dBFS" : "no clipping");
    return line;
}
} // namespace ombrelo::render
