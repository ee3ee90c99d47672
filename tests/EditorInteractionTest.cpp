/*
 * Feeds synthetic clicks, wheel moves, button presses and timer ticks to the plug-in editor, then
 * checks the parameters, host gestures, preset choice and reel angles that result. A test sets the
 * starting state, calls a handler of the editor directly, and reads the effect back through the
 * processor or through Access. The processor outlives the editors opened in a table loop, so a row
 * has to state its full starting values. Effects that travel through the message queue become
 * visible after deliverPendingMessages.
 */
#include "support/EditorFixture.h"
#include "support/HostLog.h"

#include "presets/FactoryPresets.h"
#include "processor/ParameterIds.h"

#include <cmath>

using ombrelo::test::deliverPendingMessages;
using ombrelo::test::EditorFixture;
using ombrelo::test::HostLog;

namespace
{
// The target serves as both event component and originator, so the position is read in the
// target's own coordinates. The press position equals the current one and the drag flag is false,
// which makes it a plain single click without modifiers.
juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &target, &target, now, position, now, 1, false);
}

// Value initialisation also clears the reversed, smooth and inertial flags, so the two deltas
// alone decide what the handler does.
juce::MouseWheelDetails wheel (float deltaX, float deltaY)
{
    juce::MouseWheelDetails details{};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    return details;
}

// Plain parameter values, not normalised ones: division is a lamp index from 0 to 5, dotted and
// sync are 0 or 1.
struct LampValues
{
    float division, dotted, sync;
};

} // namespace

class EditorInteraction : public EditorFixture
{
protected:
    // Writes all three parameters, because a value left over from an earlier row of a table would
    // otherwise leak into the next one.
    void setLamps (LampValues v)
    {
        setPlain (ombrelo::ids::division, v.division);
        setPlain (ombrelo::ids::dotted, v.dotted);
        setPlain (ombrelo::ids::sync, v.sync);
    }

    // The rows of a table share these three lines, so the text in where is what identifies the
    // failing row.
    void expectLamps (LampValues expected, const std::string& where)
    {
        EXPECT_FLOAT_EQ (plain (ombrelo::ids::division), expected.division) << where;
        EXPECT_FLOAT_EQ (plain (ombrelo::ids::dotted), expected.dotted) << where;
        EXPECT_FLOAT_EQ (plain (ombrelo::ids::sync), expected.sync) << where;
    }
};

//==============================================================================
// Clicks and the wheel on the division lamp column

TEST_F (EditorInteraction, ClicksOnTheLampColumn)
{
    // The point is in editor pixels. The editor maps it back to the artwork by 1536 / width, so x
    // 1140 in a 1200 wide editor is 1140 * 1.28 = 1459.2.
    struct Case
    {
        int width, height;
        juce::Point<float> editorPoint;
        LampValues before, after;
    };
    // Lamp centres (artwork y): 511, 548, 584, 625, 658, 695; hits reach 21 either side.
    const Case cases[] = {
        {1200, 800, {1140.0f, 399.0f}, {3, 0, 0}, {0, 0, 1}},  // artwork (1459.2, 510.7)
        {1200, 800, {1140.0f, 412.0f}, {3, 0, 0}, {0, 0, 1}},  // y 527.4: in both bands, the upper wins
        {1536, 1024, {1389.0f, 584.0f}, {3, 1, 0}, {3, 1, 0}}, // left of the column
        {1536, 1024, {1534.0f, 584.0f}, {3, 1, 0}, {2, 0, 1}}, // right edge still hits
        {1536, 1024, {1535.0f, 584.0f}, {3, 1, 0}, {3, 1, 0}},
        {1536, 1024, {1477.0f, 716.0f}, {0, 0, 0}, {5, 0, 1}}, // 21 below the last centre
        {1536, 1024, {1477.0f, 717.0f}, {0, 1, 1}, {0, 1, 1}}, // 22 below: nothing
        {1536, 1024, {1477.0f, 584.0f}, {2, 0, 1}, {2, 1, 1}}, // lit lamp, synced: dotted on
        {1536, 1024, {1477.0f, 584.0f}, {2, 1, 1}, {2, 0, 1}}, // and off again
        {1536, 1024, {1477.0f, 625.0f}, {2, 1, 1}, {3, 0, 1}}, // another lamp clears dotted
        {1536, 1024, {1477.0f, 584.0f}, {2, 1, 0}, {2, 0, 1}}, // lit lamp, not synced: no flip
        {900, 600, {1477.0f * 900.0f / 1536.0f, 658.0f * 600.0f / 1024.0f}, {0, 0, 0}, {4, 0, 1}},
    };

    for (const auto& c : cases)
    {
        auto editor = openEditor (c.width, c.height);
        setLamps (c.before);
        // Calling the handler directly skips JUCE's hit testing, so a child lying over the point
        // cannot take the click. The next test covers that overlap.
        editor->mouseDown (mouseAt (*editor, c.editorPoint));
        expectLamps (c.after, "click at " + c.editorPoint.toString().toStdString() + " in " + std::to_string (c.width));
    }
}

TEST_F (EditorInteraction, TheSyncSwitchCoversTheTopOfTheFirstLamp)
{
    auto editor = openEditor (1536, 1024);
    editor->setVisible (true); // hit tests only see shown components
    // At artwork size the switch spans y 386 to 503 and the band of the first lamp starts at 511 -
    // 21 = 490. So y 495 lies in both and goes to the switch, while 510 reaches the editor itself.
    EXPECT_EQ (editor->getComponentAt (1420, 495), &Access::syncToggle (*editor));
    EXPECT_EQ (editor->getComponentAt (1420, 510), editor.get());

    setLamps ({3, 0, 0});
    editor->mouseDown (mouseAt (*editor, {1420.0f, 510.0f}));
    expectLamps ({0, 0, 1}, "below the switch");
}

TEST_F (EditorInteraction, EveryDivisionChangeReportsThreeGesturesInOrder)
{
    auto editor = openEditor();
    setLamps ({2, 0, 1});
    HostLog log;
    // Registered after setLamps, so the writes of the setup do not appear in the log.
    processor.addListener (&log);

    editor->setDivision (2, false); // nothing changes, and still all three are reported
    // Division 9 lies past the last lamp and is held to 5, which the final check reads back.
    editor->setDivision (9, true);

    // The log is a local object and the processor lives longer, so the listener has to be taken
    // off before the test ends.
    processor.removeListener (&log);
    // Two calls times three parameters times begin, set and end give 18 entries, compared in
    // order.
    juce::StringArray expected;
    for (int call = 0; call < 2; ++call)
        for (const char* id : {"division", "dotted", "sync"})
            expected.addArray ({juce::String ("begin ") + id, juce::String ("set ") + id, juce::String ("end ") + id});

    EXPECT_EQ (log.events, expected);
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::division), 5.0f);
}

TEST_F (EditorInteraction, WheelOverTheLampColumn)
{
    // Points are in artwork pixels here and are scaled in the loop. The column covers x 1390 to
    // 1534 and y 492 to 718 with the limits included, and one wheel event moves one lamp whether
    // the delta is 0.3 or 0.4.
    struct Case
    {
        juce::Point<float> artworkPoint;
        float deltaX, deltaY;
        LampValues before, after;
    };
    const Case cases[] = {
        {{1477.0f, 600.0f}, 0.0f, 0.3f, {0, 1, 0}, {0, 0, 1}},  // up past the first lamp: dotted off, sync on
        {{1477.0f, 600.0f}, 0.0f, -0.3f, {0, 1, 0}, {1, 0, 1}}, // down
        {{1477.0f, 600.0f}, 0.4f, 0.0f, {3, 0, 1}, {2, 0, 1}},  // sideways counts as up
        {{1477.0f, 600.0f}, 0.0f, -0.3f, {5, 0, 1}, {5, 0, 1}}, // no wrap past the last lamp
        {{1390.0f, 492.0f}, 0.0f, -0.3f, {2, 0, 0}, {3, 0, 1}}, // corners of the column belong to it
        {{1534.0f, 718.0f}, 0.0f, 0.3f, {2, 0, 0}, {1, 0, 1}},
        {{1477.0f, 491.0f}, 0.0f, -0.3f, {2, 1, 0}, {2, 1, 0}}, // above it: nothing
        {{1477.0f, 719.0f}, 0.0f, -0.3f, {2, 1, 0}, {2, 1, 0}},
        {{1389.0f, 600.0f}, 0.0f, -0.3f, {2, 1, 0}, {2, 1, 0}},
    };

    for (const int width : {1536, 1200})
    {
        // 1200 / 1536 is exactly 0.78125, so a corner such as 1390 becomes 1085.9375 without
        // rounding and still tests the very edge of the column.
        const float scale = (float)width / 1536.0f;
        for (const auto& c : cases)
        {
            auto editor = openEditor (width, width * 2 / 3);
            setLamps (c.before);
            editor->mouseWheelMove (mouseAt (*editor, c.artworkPoint * scale), wheel (c.deltaX, c.deltaY));
            expectLamps (c.after,
                         "wheel at " + c.artworkPoint.toString().toStdString() + " in " + std::to_string (width));
        }
    }
}

TEST_F (EditorInteraction, WheelOutsideTheColumnGoesToTheParent)
{
    // JUCE's default mouseWheelMove passes the event to the parent component, so this count shows
    // whether the editor used the wheel or let it go.
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;

    auto editor = openEditor();
    parent.addAndMakeVisible (*editor);
    setLamps ({2, 1, 0});

    // The first event misses the column and raises the parent's count. The second is used up by
    // the lamps: division goes from 2 to 3, dotted is cleared and sync comes on.
    editor->mouseWheelMove (mouseAt (*editor, {700.0f, 600.0f}), wheel (0.0f, -0.3f));
    editor->mouseWheelMove (mouseAt (*editor, {1477.0f, 600.0f}), wheel (0.0f, -0.3f));

    EXPECT_EQ (parent.wheels, 1);
    expectLamps ({3, 0, 1}, "only the wheel inside the column acted");
    parent.removeChildComponent (editor.get());
}

//==============================================================================
// Switches

TEST_F (EditorInteraction, SwitchClicksFlipTheirParameterInOneGesture)
{
    auto editor = openEditor();
    HostLog log;
    processor.addListener (&log);

    // triggerClick posts a message instead of clicking at once, so the log must stay registered
    // until the pending messages have been delivered.
    Access::freezeToggle (*editor).triggerClick();
    Access::syncToggle (*editor).triggerClick();
    deliverPendingMessages();

    processor.removeListener (&log);
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::freeze), 1.0f);
    EXPECT_FLOAT_EQ (plain (ombrelo::ids::sync), 1.0f);
    // The exact comparison also shows that switching sync this way reports nothing for division or
    // dotted.
    EXPECT_EQ (log.events,
               juce::StringArray ({"begin freeze", "set freeze", "end freeze", "begin sync", "set sync", "end sync"}));
}

//==============================================================================
// "<" and ">"

TEST_F (EditorInteraction, PreviousAndNextWrapAroundTheList)
{
    // The fields are combo box ids: factory presets use 1 to 29, user presets count from 1001, and
    // 0 means nothing is selected.
    struct Case
    {
        int userPresets, selected, previous, next;
    };
    const Case cases[] = {
        {3, 0, 1003, 1}, // nothing chosen: last and first
        {3, 1, 1003, 2}, // wraps backwards into the user presets
        {3, 29, 28, 1001}, {3, 1003, 1002, 1}, {0, 29, 28, 1}, {0, 0, 29, 1},
    };

    for (const auto& c : cases)
    {
        // The files are replaced before an editor opens, as the test never asks an open editor to
        // read the folder again.
        presetFolder.deleteRecursively();
        for (int i = 0; i < c.userPresets; ++i)
            writePreset ("User " + juce::String (i + 1) + ".ombrelopreset", "<PARAMETERS/>");

        for (const bool forward : {false, true})
        {
            // A new editor per direction lets the forward step start from the row's selection and
            // not from the result of the backward step.
            auto editor = openEditor();
            auto& box = Access::presetBox (*editor);
            // Silent selection loads no preset, so the record checked below can only come from the
            // button.
            box.setSelectedId (c.selected, juce::dontSendNotification);

            auto& button = forward ? Access::nextButton (*editor) : Access::previousButton (*editor);
            button.onClick();
            const int expected = forward ? c.next : c.previous;
            EXPECT_EQ (box.getSelectedId(), expected) << c.selected << (forward ? " >" : " <");

            // The box delivers the change later, and the preset it shows is then loaded.
            deliverPendingMessages();
            // Id 1003 stands for \"User 3\", while id 28 is entry 27 of the factory table, whose
            // index starts at 0.
            const juce::String kind = expected > 1000 ? "user" : "factory";
            const juce::String name = expected > 1000 ? "User " + juce::String (expected - 1000)
                                                      : juce::String (ombrelo::factoryPresets[expected - 1].name);
            EXPECT_EQ (record(), std::make_pair (kind, name)) << c.selected << (forward ? " >" : " <");
        }
    }
}

//==============================================================================
// Timer

TEST_F (EditorInteraction, ReelsTurnByTheClampedTimeStep)
{
    struct Case
    {
        double elapsedMs;
        float leftBefore, rightBefore, leftAfter, rightAfter;
    };
    // The reels turn at 1.2 and -0.92 radians per second, so the longest step of 0.1 s gives 0.12
    // and -0.092. In the last row 6.2 + 0.12 = 6.32 passes a full turn and comes back to about
    // 0.037.
    const float twoPi = juce::MathConstants<float>::twoPi;
    const Case cases[] = {
        {2000.0, 0.0f, 0.0f, 0.12f, -0.092f},                  // a 2 s stall counts as 0.1 s
        {-500.0, 1.0f, -1.0f, 1.0f, -1.0f},                    // the clock stepped back: no movement
        {2000.0, 6.2f, -6.2f, 6.32f - twoPi, -6.292f + twoPi}, // past a full turn: brought back once
    };

    for (const auto& c : cases)
    {
        auto editor = openEditor();
        editor->setReelAngles (c.leftBefore, c.rightBefore);
        // Moving the last frame's time sets the step without waiting. An elapsed time of -500 puts
        // that frame half a second into the future, which leaves room for the test's own running
        // time.
        Access::setLastFrameMs (*editor, juce::Time::getMillisecondCounterHiRes() - c.elapsedMs);
        Access::tick (*editor);
        EXPECT_NEAR (Access::leftReelAngle (*editor), c.leftAfter, 1.0e-5f) << c.elapsedMs;
        EXPECT_NEAR (Access::rightReelAngle (*editor), c.rightAfter, 1.0e-5f) << c.elapsedMs;
    }
}

// While the window's refresh callbacks arrive they alone show the frames, one per frame time;
// the timer wakes rarely then, and takes over at the frame rate once they stop.
TEST_F (EditorInteraction, RefreshCallbacksDriveTheFramesAndTheTimerStandsInWithoutThem)
{
    using Step = void (*) (Editor&);
    // The rows run in order on one editor and depend on each other: the second and third need the
    // refresh that the first one delivered.
    struct Case
    {
        const char* what;
        Step step;
        bool turns;
        int timerIntervalAfter;
    };
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    const Case cases[] = {
        {"first refresh shows a frame", [] (Editor& e) { Access::vBlank (e); }, true, 500},
        {"the timer leaves it to the refreshes", [] (Editor& e) { Access::tick (e); }, false, 500},
        {"a refresh before the next frame time", [] (Editor& e) { Access::vBlank (e); }, false, 500},
        {"no refresh for a second: the timer shows the frame",
         [] (Editor& e)
         {
             // Dating the last refresh a second back makes the editor treat the callbacks as
             // stopped, so the timer interval falls from 500 to 33 ms.
             Access::setLastVBlankMs (e, juce::Time::getMillisecondCounterHiRes() - 1000.0);
             Access::tick (e);
         },
         true, 33},
    };

    auto editor = openEditor();
    for (const auto& c : cases)
    {
        editor->setReelAngles (0.0f, 0.0f);
        // 40 ms is longer than one 33 ms frame, so a step that shows a frame must turn the reels.
        // The third row has the same 40 ms and must not, so more than this value paces the
        // refreshes.
        Access::setLastFrameMs (*editor, now() - 40.0);
        c.step (*editor);
        EXPECT_EQ (Access::leftReelAngle (*editor) != 0.0f, c.turns) << c.what;
        EXPECT_EQ (Access::timerInterval (*editor), c.timerIntervalAfter) << c.what;
    }
}

TEST_F (EditorInteraction, ShortTickTurnsTheReelsByTheRealElapsedTime)
{
    auto editor = openEditor();
    editor->setReelAngles (0.0f, 0.0f);
    const double start = juce::Time::getMillisecondCounterHiRes();
    Access::setLastFrameMs (*editor, start - 50.0);
    Access::tick (*editor);
    // The tick reads the clock somewhere between start and this moment, so its time step lies
    // between 50 ms and this value. The limit of 0.1 s can only make the turn smaller, so the
    // upper bound holds on a slow machine too.
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - start + 50.0) * 0.001;

    // between 50 ms and the time the tick really took
    EXPECT_GE (Access::leftReelAngle (*editor), 1.2f * 0.05f - 1.0e-6f);
    EXPECT_LE (Access::leftReelAngle (*editor), (float)(1.2 * elapsed) + 1.0e-6f);
    // Both reels use the same time step, so their ratio does not depend on how long the tick took.
    EXPECT_NEAR (Access::rightReelAngle (*editor) / Access::leftReelAngle (*editor), -0.92f / 1.2f, 1.0e-4f);
}
