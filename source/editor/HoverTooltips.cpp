/*
 * Tracks the component under the mouse and shows its tip after a one-shot delay. Enter and move
 * events both go to restOn, which acts only when the component changes. It then either starts the
 * timer or, if a tip was showing a moment ago, calls show at once.
 */
#include "HoverTooltips.h"

namespace ombrelo
{
namespace
{
    // A tip that went this recently counts as still showing when the mouse moves to the next control.
    constexpr juce::uint32 followOnMs = 500;

    juce::String tooltipOf (juce::Component* c)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            if (!c->isCurrentlyBlockedByAnotherModalComponent())
                return client->getTooltip();
        return {};
    }
} // namespace

HoverTooltips::Tip::Tip()
{
    setAlwaysOnTop (true);
    setOpaque (true);
    setAccessible (false);
    setInterceptsMouseClicks (false, false);
}

void HoverTooltips::Tip::paint (juce::Graphics& g)
{
    getLookAndFeel().drawTooltip (g, text, getWidth(), getHeight());
}

HoverTooltips::HoverTooltips (juce::Component& w, int delay) : window (w), delayMs (delay)
{
    window.addChildComponent (tip);
    // The true also delivers the events of nested children, so e.eventComponent may be a component
    // other than the window.
    window.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    window.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent& e)
{
    restOn (e);
}

void HoverTooltips::mouseMove (const juce::MouseEvent& e)
{
    restOn (e);
}

void HoverTooltips::mouseExit (const juce::MouseEvent& e)
{
    // An exit from a component that is no longer the tracked one is ignored, so it cannot cancel
    // the timer or tip of its successor.
    if (e.eventComponent == underMouse.getComponent())
    {
        underMouse = nullptr;
        stopTimer();
        hide();
    }
}

void HoverTooltips::mouseDown (const juce::MouseEvent&)
{
    // Stays set until restOn meets a different component, so moving on within the clicked control
    // does not bring its tip back.
    clickedSinceEntering = true;
    stopTimer();
    hide();
}

void HoverTooltips::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&)
{
    mouseDown (e);
}

void HoverTooltips::restOn (const juce::MouseEvent& e)
{
    // Updated before the early return, so the tip opens at the latest position while movement
    // within a control leaves the delay running.
    mousePosition = e.getEventRelativeTo (&window).getPosition();
    if (e.eventComponent == underMouse.getComponent())
        return;

    underMouse = e.eventComponent;
    clickedSinceEntering = false;
    // The unsigned difference stays right when the millisecond counter wraps round to zero.
    const bool tipJustShown = tip.isVisible() || juce::Time::getMillisecondCounter() - lastHiddenMs < followOnMs;
    hide();
    if (tipJustShown)
        show();
    else
        startTimer (delayMs);
}

void HoverTooltips::timerCallback()
{
    stopTimer();
    show();
}

void HoverTooltips::show()
{
    // The control may be deleted during the delay. The safe pointer then gives null, the cast in
    // tooltipOf fails, and no tip is shown.
    const auto text = clickedSinceEntering ? juce::String() : tooltipOf (underMouse.getComponent());
    if (text.isEmpty())
        return;

    tip.text = text;
    tip.setBounds (tip.getLookAndFeel().getTooltipBounds (text, mousePosition, window.getLocalBounds()));
    tip.setVisible (true);
    tip.toFront (false);
    tip.repaint();
}

void HoverTooltips::hide()
{
    if (!tip.isVisible())
        return;
    tip.setVisible (false);
    lastHiddenMs = juce::Time::getMillisecondCounter();
}
} // namespace ombrelo
