#include "editor/ReelAnimation.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using ombrelo::ReelAnimation;
using ombrelo::WindowState;

const WindowState onScreen{true, true, false, true, false};

WindowState with (bool WindowState::*field, bool value)
{
    auto state = onScreen;
    state.*field = value;
    return state;
}

// An animation of a plain component whose window state the test decides, on a clock the test
// moves; it counts the frames it is asked for.
class ReelAnimationTest : public ::testing::Test
{
protected:
    ReelAnimationTest()
    {
        animation->setVisibilityProbe (
            [this]
            {
                ++stateReadings;
                return state;
            });
        animation->start();
        animation->setLastFrameMs (clockMs);
    }

    // Ticks the timer `count` times, `intervalMs` apart.
    void tick (int count = 1, double intervalMs = 33.0)
    {
        for (int i = 0; i < count; ++i)
        {
            clockMs += intervalMs;
            animation->timerFired (clockMs);
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    WindowState state = onScreen;
    int frames = 0, stateReadings = 0;
    double clockMs = 1.0e6;
    std::unique_ptr<ReelAnimation> animation = std::make_unique<ReelAnimation> (editor,
                                                                                [this] (double seconds)
                                                                                {
                                                                                    ++frames;
                                                                                    animation->turn (seconds);
                                                                                });
};

// Each thing the framework or the display reports on its own keeps the editor from drawing.
TEST_F (ReelAnimationTest, DrawsOnlyWhileTheWindowCanBeSeen)
{
    struct Case
    {
        const char* what;
        WindowState state;
        bool draws;
    };
    const Case cases[] = {
        {"shown", onScreen, true},
        {"the editor or a parent component hidden", with (&WindowState::componentsVisible, false), false},
        {"not in a window", with (&WindowState::hasWindow, false), false},
        {"minimised", with (&WindowState::minimised, true), false},
        {"its window or one above it unmapped", with (&WindowState::viewable, false), false},
        {"wholly covered", with (&WindowState::fullyObscured, true), false},
        {"nothing at all", WindowState{}, false},
    };

    for (const auto& c : cases)
    {
        state = c.state;
        animation->setVisibilityProbe ([this] { return state; });
        animation->setAngles (0.0f, 0.0f);
        frames = 0;
        tick (10);

        EXPECT_EQ (frames > 0, c.draws) << c.what;
        EXPECT_EQ (animation->leftAngle() != 0.0f, c.draws) << c.what;
        EXPECT_EQ (animation->isShown(), c.draws) << c.what;
        EXPECT_EQ (animation->followsRefresh(), c.draws) << c.what;
        // hidden: only the slow check of the window's state
        EXPECT_EQ (animation->timerIntervalMs(), c.draws ? 33 : 250) << c.what;
    }
}

TEST_F (ReelAnimationTest, HiddenNeitherDrawsNorTurnsNorTakesRefreshes)
{
    tick (5);
    state.viewable = false;
    tick();
    const int framesBefore = frames;
    const float leftBefore = animation->leftAngle();

    tick (40, 250.0);
    animation->refreshArrived (clockMs); // one already on its way
    EXPECT_EQ (frames, framesBefore);
    EXPECT_EQ (animation->leftAngle(), leftBefore);
    EXPECT_FALSE (animation->followsRefresh());
}

// Shown again after ten seconds: the very next tick or refresh shows a frame, the reels stepped by
// the longest step and no more, and the refreshes drive the frames again.
TEST_F (ReelAnimationTest, FirstFrameAfterShowingAgainStepsByTheElapsedTime)
{
    for (const bool byRefresh : {false, true})
    {
        tick (5);
        state.viewable = false;
        tick();
        tick (40, 250.0);

        state.viewable = true;
        animation->setAngles (0.0f, 0.0f);
        frames = 0;
        clockMs += 250.0;
        if (byRefresh)
            animation->refreshArrived (clockMs);
        else
            animation->timerFired (clockMs);

        EXPECT_EQ (frames, 1) << byRefresh;
        EXPECT_NEAR (animation->leftAngle(), 1.2f * 0.1f, 1.0e-6f) << byRefresh;
        EXPECT_NEAR (animation->rightAngle(), -0.92f * 0.1f, 1.0e-6f) << byRefresh;
        EXPECT_TRUE (animation->followsRefresh()) << byRefresh;
        EXPECT_EQ (animation->timerIntervalMs(), byRefresh ? 500 : 33) << byRefresh;
    }
}

// The state is read a few times a second, whether frames come thirty times a second or not.
TEST_F (ReelAnimationTest, ReadsTheWindowStateAFewTimesASecond)
{
    for (const bool visible : {true, false})
    {
        state.viewable = visible;
        tick(); // settles into the state
        stateReadings = 0;
        tick (visible ? 60 : 8, visible ? 33.3 : 250.0); // two seconds
        EXPECT_GE (stateReadings, 4) << visible;
        EXPECT_LE (stateReadings, 8) << visible;
    }
}

TEST (ReelAnimationCounts, AreWrittenToTheNamedFileWhenTheyChange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::test::ScratchFolder folder;
    const auto file = folder.dir.getChildFile ("counts.txt");
    ::setenv ("OMBRELO_FRAME_COUNTS", file.getFullPathName().toRawUTF8(), 1);

    juce::Component editor;
    WindowState state = onScreen;
    ReelAnimation* self = nullptr;
    auto animation = std::make_unique<ReelAnimation> (editor, [&self] (double seconds) { self->turn (seconds); });
    self = animation.get();
    ::unsetenv ("OMBRELO_FRAME_COUNTS");
    animation->setVisibilityProbe ([&state] { return state; });
    animation->start();

    double now = 1.0e6;
    animation->setLastFrameMs (now);
    for (int i = 0; i < 20; ++i)
    {
        now += 33.0;
        animation->timerFired (now);
        animation->notePainted();
    }
    state.viewable = false;
    now += 250.0;
    animation->timerFired (now);

    const auto& counts = animation->counts();
    EXPECT_EQ (counts.reelTurns, 20u);
    EXPECT_EQ (file.loadFileAsString().toStdString(), "frames 20\nturns 20\nshown 0\n");
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file left";
}
} // namespace
