#include "ReelAnimation.h"

namespace ombrelo
{
namespace
{
    // The timer's interval while it shows the frames itself.
    constexpr int frameTimerIntervalMs = 33;
    // Frames driven by the window's refresh keep to this grid on average, whatever the refresh rate.
    constexpr double frameIntervalMs = 1000.0 / 30.0;
    // How often the timer checks that refresh callbacks still arrive, and how long it waits for one.
    constexpr int refreshCheckIntervalMs = 500;
    constexpr double refreshTimeoutMs = 250.0;
    // How often the window's state is read, and the timer's interval while nothing can be seen.
    constexpr double visibilityCheckIntervalMs = 250.0;
    constexpr int hiddenTimerIntervalMs = 250;

    // Turn rates in radians per second.
    constexpr double leftReelSpeed = 1.2, rightReelSpeed = -0.92;
    // The longest step one frame takes, however long ago the last one was.
    constexpr double longestStepSeconds = 0.1;

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
} // namespace

ReelAnimation::ReelAnimation (juce::Component& editor, FrameStep step)
    : component (editor), frameStep (std::move (step)), windowState (std::make_unique<EditorVisibility> (editor))
{
    visibility = [this] { return windowState->query(); };

    const auto countsPath = juce::SystemStats::getEnvironmentVariable ("OMBRELO_FRAME_COUNTS", {});
    if (juce::File::isAbsolutePath (countsPath))
        countsFile = juce::File (countsPath);
}

ReelAnimation::~ReelAnimation()
{
    stop();
}

void ReelAnimation::start()
{
    running = true;
    lastFrameMs = nowMs();
    lastCheckMs = -1.0e9;
    setTimerInterval (hiddenTimerIntervalMs);
}

void ReelAnimation::stop()
{
    if (!running)
        return;
    running = false;
    refreshes = {};
    refreshAttached = false;
    stopTimer();
    shownCounts.shown = false;
    writeCounts();
}

void ReelAnimation::setVisibilityProbe (VisibilityProbe probe)
{
    visibility = std::move (probe);
    lastCheckMs = -1.0e9;
}

void ReelAnimation::setAngles (float leftRadians, float rightRadians) noexcept
{
    left = leftRadians;
    right = rightRadians;
}

void ReelAnimation::turn (double seconds) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const auto before = std::make_pair (left, right);
    left += (float)(leftReelSpeed * seconds);
    right += (float)(rightReelSpeed * seconds);
    if (left > twoPi)
        left -= twoPi;
    if (right < -twoPi)
        right += twoPi;
    if (std::make_pair (left, right) != before)
        ++shownCounts.reelTurns;
}

void ReelAnimation::timerCallback()
{
    timerFired (nowMs());
}

void ReelAnimation::timerFired (double now)
{
    if (!checkVisibility (now))
        return;
    if (now - lastRefreshMs < refreshTimeoutMs)
        return;

    setTimerInterval (frameTimerIntervalMs);
    showFrame (now);
}

void ReelAnimation::refreshArrived (double now)
{
    if (!checkVisibility (now))
        return;

    // Painted in the same wake-up as the refresh that follows, and the timer thread is woken
    // only for the occasional check.
    const double sinceLastRefresh = juce::jlimit (0.0, frameIntervalMs, now - lastRefreshMs);
    lastRefreshMs = now;
    setTimerInterval (refreshCheckIntervalMs);

    // The refresh nearest to each grid point shows the frame.
    if (now + 0.5 * sinceLastRefresh < nextFrameMs)
        return;
    showFrame (now);
    nextFrameMs = juce::jmax (nextFrameMs + frameIntervalMs, now + 0.5 * frameIntervalMs);
}

void ReelAnimation::showFrame (double now)
{
    // A clock step backwards counts as no time, a long stall as the longest step.
    const double seconds = juce::jlimit (0.0, longestStepSeconds, (now - lastFrameMs) * 0.001);
    lastFrameMs = now;
    frameStep (seconds);
}

bool ReelAnimation::checkVisibility (double now)
{
    // (a clock that stepped back reads again at once)
    if (now >= lastCheckMs && now - lastCheckMs < visibilityCheckIntervalMs)
        return shownCounts.shown;
    lastCheckMs = now;

    const bool seen = visibility().canBeSeen();
    if (seen && !shownCounts.shown)
        reveal();
    else if (!seen && shownCounts.shown)
        hide();
    writeCounts();
    return seen;
}

void ReelAnimation::hide()
{
    shownCounts.shown = false;
    refreshes = {};
    refreshAttached = false;
    setTimerInterval (hiddenTimerIntervalMs);
}

void ReelAnimation::reveal()
{
    shownCounts.shown = true;
    // The timer shows frames until the refresh callbacks prove to arrive, and the first refresh
    // shows one at once.
    lastRefreshMs = 0.0;
    nextFrameMs = 0.0;
    refreshes = juce::VBlankAttachment (&component, [this] { refreshArrived (nowMs()); });
    refreshAttached = true;
    setTimerInterval (frameTimerIntervalMs);
}

void ReelAnimation::setTimerInterval (int ms)
{
    if (running && getTimerInterval() != ms)
        startTimer (ms);
}

void ReelAnimation::writeCounts()
{
    if (countsFile == juce::File() ||
        (countsWritten && writtenCounts.framesPainted == shownCounts.framesPainted &&
         writtenCounts.reelTurns == shownCounts.reelTurns && writtenCounts.shown == shownCounts.shown))
        return;

    // Replaced whole, so a reader never sees half a file.
    juce::TemporaryFile temporary (countsFile);
    const auto text = "frames " + juce::String ((juce::int64)shownCounts.framesPainted) + "\nturns " +
                      juce::String ((juce::int64)shownCounts.reelTurns) + "\nshown " +
                      juce::String (shownCounts.shown ? 1 : 0) + "\n";
    if (temporary.getFile().replaceWithText (text, false, false, "\n") && temporary.overwriteTargetFileWithTemporary())
    {
        writtenCounts = shownCounts;
        countsWritten = true;
    }
}
} // namespace ombrelo
