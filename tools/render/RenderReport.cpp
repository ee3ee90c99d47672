/*
 * Turns render progress and results into text for a terminal: one status line on stderr redrawn in
 * place, and a closing summary per file. show() measures the terminal, lets describe() build the
 * text, and remembers its length so that the next show() or clear() can blank what is left of it.
 * describe() only reads the files' counters and neither draws nor keeps anything. File names go
 * through escapeForDisplay() before either line uses them.
 */
#include "RenderReport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ombrelo::render
{
bool progressWanted (bool quiet)
{
    // stderr alone decides: the line is still drawn when stdout is redirected, but not when stderr
    // goes to a file or pipe, where carriage returns would rewrite nothing.
    return !quiet && ::isatty (::fileno (stderr)) != 0;
}

ProgressLine::ProgressLine (bool shouldShow) : enabled (shouldShow) {}

namespace
{
    int terminalColumns()
    {
        winsize size{};
        // The call can succeed and still report zero columns, so that case also takes the fallback
        // of 80.
        if (::ioctl (::fileno (stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }
} // namespace

juce::String escapeForDisplay (const juce::String& text)
{
    // Walked byte by byte: a name from the file system need not be UTF-8, and a byte that does not
    // begin a well-formed character is shown as itself (\xff) rather than as whatever it decodes to.
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    std::string shown;
    char escape[16];
    while (*bytes != 0)
    {
        const unsigned char lead = bytes[0];
        // 0 marks a byte that cannot begin a character: a continuation byte (0x80 to 0xbf), 0xc0
        // and 0xc1, which could only begin overlong forms, and 0xf5 upwards, which would pass
        // U+10FFFF.
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xc2 && lead < 0xe0 ? 2
                           : lead >= 0xe0 && lead < 0xf0 ? 3
                           : lead >= 0xf0 && lead < 0xf5 ? 4
                                                         : 0;
        juce::uint32 c = length == 1 ? lead : length == 2 ? lead & 0x1fu : length == 3 ? lead & 0x0fu : lead & 0x07u;
        bool wellFormed = length > 0;
        // The text's terminating zero is not a continuation byte, so a sequence cut short by the
        // end stops here and nothing behind it is read. For c3 a9 the lead gives 3, and (3 << 6) |
        // 0x29 is 0xe9.
        for (int i = 1; wellFormed && i < length; ++i)
        {
            wellFormed = (bytes[i] & 0xc0) == 0x80;
            c = (c << 6) | (bytes[i] & 0x3fu);
        }
        // overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8 either
        wellFormed = wellFormed && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10ffff)) &&
                     !(c >= 0xd800 && c <= 0xdfff);
        // Only the lead byte is consumed, so the bytes after it are judged afresh: e2 41 is shown
        // as \xe2 followed by A.
        if (!wellFormed)
        {
            std::snprintf (escape, sizeof (escape), "\\x%02x", lead);
            shown += escape;
            ++bytes;
            continue;
        }
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else if (c < 0x20 || c == 0x7f)
        {
            std::snprintf (escape, sizeof (escape), "\\x%02x", static_cast<unsigned> (c));
            shown += escape;
        }
        // the C1 controls, the line and paragraph separators and the bidirectional overrides
        else if ((c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
                 (c >= 0x2066 && c <= 0x2069))
        {
            std::snprintf (escape, sizeof (escape), "\\u{%x}", static_cast<unsigned> (c));
            shown += escape;
        }
        else
            shown.append (reinterpret_cast<const char*> (bytes), static_cast<size_t> (length));
        bytes += length;
    }
    return juce::String::fromUTF8 (shown.c_str(), static_cast<int> (shown.size()));
}

juce::String formatDuration (double seconds)
{
    // Rounded before it is split, so the seconds never read 60: 59.6 becomes 60 and shows as 1:00.
    // Negative durations show as 0:00.
    const auto whole = static_cast<juce::int64> (std::max (0.0, std::round (seconds)));
    const auto h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    auto twoDigits = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + twoDigits (m) + ":" + twoDigits (s)
                 : juce::String (m) + ":" + twoDigits (s);
}

juce::String formatSize (double bytes)
{
    // Units are decimal and chosen before rounding: 12,400,000 bytes read 12.4 MB, while anything
    // below a million is given in whole kB.
    if (bytes >= 1.0e9)
        return juce::String (bytes / 1.0e9, 1) + " GB";
    if (bytes >= 1.0e6)
        return juce::String (bytes / 1.0e6, 1) + " MB";
    return juce::String (juce::roundToInt (std::max (0.0, bytes) / 1.0e3)) + " kB";
}

void ProgressLine::show (const std::vector<FileState>& files, double elapsedSeconds)
{
    if (!enabled || files.empty())
        return;

    const auto line = describe (files, elapsedSeconds, terminalColumns() - 1);

    // lengths in characters, not bytes, so that names in any script are padded to the same width
    const auto length = static_cast<size_t> (line.length());
    // Spaces cover the tail of a longer previous line: after 40 characters, a line of 34 gets 6.
    // The padding is not counted in lastLength, since it leaves only blanks behind.
    const size_t pad = lastLength > length ? lastLength - length : 0;
    std::fprintf (stderr, "\r%s%s", line.toRawUTF8(), std::string (pad, ' ').c_str());
    std::fflush (stderr);
    lastLength = length;
}

juce::String ProgressLine::describe (const std::vector<FileState>& files, double elapsedSeconds, int width)
{
    if (files.empty())
        return {};
    // A total reported by the render replaces the estimate from the header; 0 means that neither
    // is known yet.
    auto knownLength = [] (const FileState& f) -> double
    {
        const auto total = f.progress->total.load();
        return static_cast<double> (total > 0 ? total : f.expectedFrames);
    };
    double lengthSum = 0.0;
    int lengthsKnown = 0;
    for (const auto& f : files)
        if (const auto length = knownLength (f); length > 0.0)
        {
            lengthSum += length;
            ++lengthsKnown;
        }
    // With no length known at all, every file weighs 1, so the batch share falls back to counting
    // files.
    const double meanLength = lengthsKnown > 0 ? lengthSum / lengthsKnown : 1.0;

    double framesDone = 0.0, framesAll = 0.0;
    int finished = 0;
    juce::String running, runningPercent;
    int othersRunning = 0;
    // Each file adds its finished share times its length. One finished file of 100 frames and one
    // of 300 at half way give (100 + 150) / 400, shown as 62%.
    for (const auto& f : files)
    {
        const auto total = f.progress->total.load();
        const double fraction =
            f.finished ? 1.0 : (total > 0 ? static_cast<double> (f.progress->done.load()) / total : 0.0);
        const double length = knownLength (f) > 0.0 ? knownLength (f) : meanLength;
        framesDone += fraction * length;
        framesAll += length;
        finished += f.finished ? 1 : 0;
        // The first unfinished file with a total is named and further ones are only counted; a
        // file without a total does not count as running.
        if (!f.finished && total > 0)
        {
            if (running.isEmpty())
            {
                running = escapeForDisplay (f.task->inputName);
                runningPercent = " " + juce::String (static_cast<int> (100.0 * fraction)) + "%";
            }
            else
                ++othersRunning;
        }
    }
    const double batchDone = framesAll > 0.0 ? framesDone / framesAll : 0.0;

    juce::String before, after;
    if (files.size() > 1)
        before << "[" << finished << "/" << static_cast<int> (files.size()) << "] ";
    after << runningPercent;
    if (othersRunning > 0)
        after << " (+" << othersRunning << " more)";
    if (files.size() > 1)
        after << " | batch " << static_cast<int> (100.0 * batchDone) << "%";
    // Assumes that the rest goes at the average pace so far: 30 s elapsed at 75% leaves 30 * 0.25
    // / 0.75 = 10 s. At zero there is no pace to divide by, so no estimate is shown.
    if (batchDone > 0.0)
        after << ", " << formatDuration (elapsedSeconds * (1.0 - batchDone) / batchDone) << " left";

    // A line as wide as the terminal would wrap and leave a row behind at every redraw, so the file
    // name gives up its beginning first, and on a very narrow terminal the line is cut.
    const int roomForName = width - before.length() - after.length();
    // With room for 10, a longer name becomes three dots and its last 7 characters; with room for
    // 3 or fewer it is dropped.
    if (running.length() > roomForName)
        running = roomForName > 3 ? "..." + running.getLastCharacters (roomForName - 3) : juce::String();
    return (before + running + after).substring (0, std::max (0, width));
}

void ProgressLine::clear()
{
    // Zero means nothing is on screen, so repeated calls print nothing.
    if (!enabled || lastLength == 0)
        return;
    std::fprintf (stderr, "\r%s\r", std::string (lastLength, ' ').c_str());
    std::fflush (stderr);
    lastLength = 0;
}

juce::String summaryLine (const RenderTask& task, const RenderOutcome& outcome)
{
    const double speed = outcome.elapsedSeconds > 0.0 ? outcome.audioSeconds / outcome.elapsedSeconds : 0.0;
    // Silence is handled apart because its logarithm is not finite. A peak of 2.0 reads +6.0;
    // exactly 1.0 reads 0.0 and does not count as clipped.
    const juce::String peak =
        outcome.peak > 0.0f ? (outcome.peak > 1.0f ? "+" : "") + juce::String (20.0 * std::log10 (outcome.peak), 1)
                            : juce::String ("-inf");
    juce::String line;
    line << escapeForDisplay (task.inputName) << " -> " << escapeForDisplay (task.outputName) << ": "
         << juce::String (outcome.audioSeconds, 2) << " s of audio in " << juce::String (outcome.elapsedSeconds, 2)
         << " s (" << juce::String (speed, 1) << "x real time), peak " << peak << " dBFS, "
         << (outcome.peak > 1.0f ? "CLIPPED above 0 dBFS" : "no clipping");
    return line;
}
} // namespace ombrelo::render
