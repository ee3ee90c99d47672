#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct HoverTooltipsTestAccess;

namespace ombrelo
{
// Shows the tooltip of the control the mouse rests on, inside the window. It follows the mouse
// events of the window and of everything in it, so nothing runs while the mouse is still or
// elsewhere; the framework's tooltip window instead asks the display where the mouse is several
// times a second for as long as it exists.
//
// The tip appears once the mouse has been over a control for the delay, moves on at once to the
// next control while it shows (or has just gone), and goes on a click, the wheel, or when the
// mouse leaves the control.
class HoverTooltips : public juce::MouseListener, private juce::Timer
{
public:
    HoverTooltips (juce::Component& window, int delayMs);
    ~HoverTooltips() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The tip on show (empty when none) and where, in the window's coordinates.
    juce::String shownTip() const { return tip.isVisible() ? tip.text : juce::String(); }
    juce::Rectangle<int> shownTipBounds() const { return tip.getBounds(); }

private:
    // The tip itself: drawn by the look and feel as the framework's tooltip window draws it, and
    // transparent to the mouse, so the control below keeps its events.
    struct Tip : juce::Component
    {
        Tip();
        void paint (juce::Graphics&) override;
        juce::String text;
    };

    void timerCallback() override;
    void restOn (const juce::MouseEvent&);
    void show();
    void hide();

    juce::Component& window;
    const int delayMs;
    juce::Component::SafePointer<juce::Component> underMouse;
    juce::Point<int> mousePosition; // in the window
    bool clickedSinceEntering = false;
    juce::uint32 lastHiddenMs = 0;
    Tip tip;

    friend struct ::HoverTooltipsTestAccess;
    JUCE_DECLARE_NON_COPYABLE (HoverTooltips)
};
} // namespace ombrelo
