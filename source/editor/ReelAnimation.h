#pragma once

#include "editor/EditorVisibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace ombrelo
{
// The clock of the editor's moving parts: it turns the two reels and asks the editor for a frame
// about thirty times a second, driven by the window's refresh callbacks, or by a timer while none
// arrive (before the window is on screen, or in a host whose window gives none).
//
// While the editor cannot be seen (its window or one above it unmapped, minimised, wholly covered,
// or no window at all) there are no frames and the reels stand still; the window's state is read a
// few times a second. The first frame after it shows again steps the reels by the time that has
// passed (at most one tenth of a second, as any frame) and shows the switches and lamps as they are.
class ReelAnimation : private juce::Timer
{
public:
    // The editor's part of a frame: turn the reels by `seconds` (through `turn`) and repaint what
    // changed.
    using FrameStep = std::function<void (double seconds)>;
    using VisibilityProbe = std::function<WindowState()>;

    // Frames are counted for `editor`, whose window state decides whether they are shown.
    ReelAnimation (juce::Component& editor, FrameStep step);
    ~ReelAnimation() override;

    // Begins asking for frames (call once the editor is built) and stops again.
    void start();
    void stop();

    // Replaces the reading of the window's state (tests decide it themselves).
    void setVisibilityProbe (VisibilityProbe probe);

    float leftAngle() const noexcept { return left; }
    float rightAngle() const noexcept { return right; }
    void setAngles (float leftRadians, float rightRadians) noexcept;
    // The left reel turns clockwise, the right one back, each brought into one turn.
    void turn (double seconds) noexcept;

    // What one editor has shown: painted frames (any repaint) and steps of the reels. Written to the
    // file the environment variable OMBRELO_FRAME_COUNTS names (an absolute path), so a check can
    // tell an idle editor from a busy one from outside the process.
    struct Counts
    {
        std::uint64_t framesPainted = 0, reelTurns = 0;
        bool shown = false;
    };
    const Counts& counts() const noexcept { return shownCounts; }
    void notePainted() noexcept { ++shownCounts.framesPainted; }

    // The two ways a frame arrives, at `nowMs` on the millisecond counter.
    void timerFired (double nowMs);
    void refreshArrived (double nowMs);
    // Moves the clock's memory of the last frame shown and the last refresh callback.
    void setLastFrameMs (double ms) noexcept { lastFrameMs = ms; }
    void setLastRefreshMs (double ms) noexcept { lastRefreshMs = ms; }

    bool isShown() const noexcept { return shownCounts.shown; }
    bool followsRefresh() const noexcept { return refreshAttached; }
    int timerIntervalMs() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override;
    void showFrame (double nowMs);
    // Reads the window's state when the last reading is old enough; false while it cannot be seen.
    bool checkVisibility (double nowMs);
    void hide();
    void reveal();
    void setTimerInterval (int ms);
    void writeCounts();

    juce::Component& component;
    FrameStep frameStep;
    std::unique_ptr<EditorVisibility> windowState;
    VisibilityProbe visibility;

    float left = 0.0f, right = 0.0f;
    double lastFrameMs = 0.0, lastRefreshMs = 0.0, nextFrameMs = 0.0, lastCheckMs = -1.0e9;
    juce::VBlankAttachment refreshes;
    bool refreshAttached = false, running = false;

    Counts shownCounts;
    juce::File countsFile; // empty unless the environment names one
    Counts writtenCounts;
    bool countsWritten = false;

    JUCE_DECLARE_NON_COPYABLE (ReelAnimation)
};
} // namespace ombrelo
