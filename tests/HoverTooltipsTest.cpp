#include "editor/HoverTooltips.h"

#include <gtest/gtest.h>

struct HoverTooltipsTestAccess
{
    // The delay running out.
    static void wait (ombrelo::HoverTooltips& t) { t.timerCallback(); }
    static bool waiting (ombrelo::HoverTooltips& t) { return t.isTimerRunning(); }
};

namespace
{
struct Control : juce::Component, juce::SettableTooltipClient
{
};

// A window with two controls that have tips and one that has none; the mouse events are handed to
// the tooltips as the framework hands them to a listener on the window.
class HoverTooltipsTest : public ::testing::Test
{
protected:
    HoverTooltipsTest()
    {
        window.setSize (400, 300);
        for (auto* c : {&time, &feedback, &plain})
            window.addAndMakeVisible (c);
        time.setBounds (10, 10, 50, 50);
        feedback.setBounds (100, 10, 50, 50);
        plain.setBounds (200, 10, 50, 50);
        time.setTooltip ("Time \xe2\x80\x93 how far back");
        feedback.setTooltip ("Feedback");
    }

    juce::MouseEvent at (juce::Component& c, juce::Point<float> local = {20.0f, 20.0f}) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &c, &c, now, local, now, 1, false);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window;
    Control time, feedback, plain;
    ombrelo::HoverTooltips tooltips{window, 500};
};
} // namespace

TEST_F (HoverTooltipsTest, TipShowsOnceTheDelayHasPassedOverTheControl)
{
    tooltips.mouseEnter (at (time));
    tooltips.mouseMove (at (time, {25.0f, 30.0f}));
    EXPECT_TRUE (tooltips.shownTip().isEmpty());
    EXPECT_TRUE (HoverTooltipsTestAccess::waiting (tooltips));

    HoverTooltipsTestAccess::wait (tooltips);
    EXPECT_EQ (tooltips.shownTip(), time.getTooltip());
    // placed by the look and feel at the last mouse position, inside the window
    EXPECT_EQ (tooltips.shownTipBounds(),
               window.getLookAndFeel().getTooltipBounds (time.getTooltip(), {35, 40}, window.getLocalBounds()));
    EXPECT_FALSE (HoverTooltipsTestAccess::waiting (tooltips));
}

TEST_F (HoverTooltipsTest, WhileATipShowsTheNextControlShowsItsOwnAtOnce)
{
    tooltips.mouseEnter (at (time));
    HoverTooltipsTestAccess::wait (tooltips);

    tooltips.mouseExit (at (time));
    tooltips.mouseEnter (at (feedback));
    EXPECT_EQ (tooltips.shownTip(), "Feedback");

    // a control without a tip shows none
    tooltips.mouseExit (at (feedback));
    tooltips.mouseEnter (at (plain));
    EXPECT_TRUE (tooltips.shownTip().isEmpty());
}

TEST_F (HoverTooltipsTest, ClicksWheelAndLeavingTakeTheTipAway)
{
    struct Case
    {
        const char* what;
        std::function<void (ombrelo::HoverTooltips&, const juce::MouseEvent&)> act;
        bool mouseStaysOnTheControl;
    };
    const Case cases[] = {
        {"click", [] (auto& t, const auto& e) { t.mouseDown (e); }, true},
        {"wheel", [] (auto& t, const auto& e) { t.mouseWheelMove (e, {}); }, true},
        {"leave", [] (auto& t, const auto& e) { t.mouseExit (e); }, false},
    };
    for (const auto& c : cases)
    {
        tooltips.mouseEnter (at (time));
        HoverTooltipsTestAccess::wait (tooltips);
        ASSERT_FALSE (tooltips.shownTip().isEmpty()) << c.what;

        c.act (tooltips, at (time));
        EXPECT_TRUE (tooltips.shownTip().isEmpty()) << c.what;
        if (c.mouseStaysOnTheControl)
        {
            // it stays away while the mouse stays on the control
            tooltips.mouseMove (at (time, {30.0f, 30.0f}));
            HoverTooltipsTestAccess::wait (tooltips);
            EXPECT_TRUE (tooltips.shownTip().isEmpty()) << c.what;
            tooltips.mouseExit (at (time));
        }
        tooltips.mouseEnter (at (plain)); // a fresh start for the next case
        HoverTooltipsTestAccess::wait (tooltips);
    }
}
