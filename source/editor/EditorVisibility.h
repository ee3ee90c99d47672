#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ombrelo
{
// What the framework and the window system say about whether a component's window can be seen.
struct WindowState
{
    bool componentsVisible = false; // the component and every component above it are set visible
    bool hasWindow = false;         // it sits in a native window
    bool minimised = false;         // that window is minimised (iconic)
    bool viewable = false;          // the window and every window above it are mapped
    bool fullyObscured = false;     // the display reported the window wholly covered by others

    // Whether any pixel of the component can reach the screen.
    bool canBeSeen() const noexcept
    {
        return componentsVisible && hasWindow && viewable && !minimised && !fullyObscured;
    }
};

// Reads a component's WindowState. Meant to be asked a few times a second: each query is one
// window-attributes request to the X server. Covers by other windows and changes of the
// window-manager state arrive as notifications on a connection of its own (one for the process),
// and the state is asked for only after it has changed.
class EditorVisibility
{
public:
    explicit EditorVisibility (juce::Component& watched);
    ~EditorVisibility();

    WindowState query();

private:
    class WindowWatch;

    juce::Component& component;
    std::unique_ptr<WindowWatch> watch;

    JUCE_DECLARE_NON_COPYABLE (EditorVisibility)
};
} // namespace ombrelo
