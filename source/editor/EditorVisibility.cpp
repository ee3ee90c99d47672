// The framework's X11 declarations (its window system and the Xlib entry points it loads).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorVisibility.h"

#include <map>
#include <utility>

namespace ombrelo
{
namespace
{
    bool visibleUpToTheTop (const juce::Component& component)
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (!c->isVisible())
                return false;
        return true;
    }
} // namespace

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Notifications about the editors' windows, on one X connection of our own shared by every editor
    // of the process: the framework's connection does not pass on cover changes, and another client's
    // event selection leaves its own untouched. Nothing is asked of the server after a window is first
    // watched; the events are only read from what has already arrived.
    class WindowNotifications
    {
    public:
        WindowNotifications() : x (juce::X11Symbols::getInstance()), display (x->xOpenDisplay (nullptr))
        {
            if (display != nullptr)
                wmState = x->xInternAtom (display, "WM_STATE", False);
        }

        ~WindowNotifications()
        {
            if (display != nullptr)
                x->xCloseDisplay (display);
        }

        bool isOpen() const noexcept { return display != nullptr; }

        struct Notes
        {
            bool fullyObscured = false; // uncovered until the display says otherwise
            bool stateChanged = true;   // the window-manager state is to be read again
            bool minimised = false;     // as it was last read
            int watchers = 0;
        };

        void watch (::Window window)
        {
            auto& notes = windows[window];
            if (notes.watchers++ > 0)
                return;
            x->xSelectInput (display, window, VisibilityChangeMask | PropertyChangeMask);
            x->xFlush (display);
        }

        // A window no longer watched is left as it is on the server (it may be gone already, and an
        // error on this connection would reach whatever error handler the host has set); its events
        // are skipped.
        void forget (::Window window)
        {
            if (auto it = windows.find (window); it != windows.end() && --it->second.watchers <= 0)
                windows.erase (it);
        }

        // The notes on `window` with what has arrived since the last call.
        Notes& notesFor (::Window window)
        {
            while (x->xPending (display) > 0)
            {
                XEvent event;
                x->xNextEvent (display, &event);
                auto it = windows.find (event.xany.window);
                if (it == windows.end())
                    continue;
                if (event.type == VisibilityNotify)
                    it->second.fullyObscured = event.xvisibility.state == VisibilityFullyObscured;
                else if (event.type == PropertyNotify && event.xproperty.atom == wmState)
                    it->second.stateChanged = true;
            }
            return windows[window];
        }

    private:
        juce::X11Symbols* x;
        ::Display* display;
        Atom wmState = None;
        std::map<::Window, Notes> windows;

        JUCE_DECLARE_NON_COPYABLE (WindowNotifications)
    };
} // namespace

class EditorVisibility::Covering
{
public:
    bool isOpen() const noexcept { return notifications->isOpen(); }

    // The notes on `window`, watched from now on if it is not the one watched already.
    WindowNotifications::Notes& notesFor (::Window window)
    {
        if (window != watched)
        {
            if (watched != 0)
                notifications->forget (watched);
            watched = window;
            notifications->watch (window);
        }
        return notifications->notesFor (window);
    }

    ~Covering()
    {
        if (watched != 0)
            notifications->forget (watched);
    }

private:
    juce::SharedResourcePointer<WindowNotifications> notifications;
    ::Window watched = 0;
};
#else
class EditorVisibility::Covering
{
};
#endif

EditorVisibility::EditorVisibility (juce::Component& watched) : component (watched) {}

EditorVisibility::~EditorVisibility() = default;

WindowState EditorVisibility::query()
{
    WindowState state;
    state.componentsVisible = visibleUpToTheTop (component);
    auto* peer = component.getPeer();
    state.hasWindow = peer != nullptr;
    if (!state.componentsVisible || !state.hasWindow)
        return state;

#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem != nullptr && windowSystem->isX11Available())
    {
        const auto window = (::Window)peer->getNativeHandle();
        XWindowAttributes attributes{};
        bool answered = false;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            answered = juce::X11Symbols::getInstance()->xGetWindowAttributes (windowSystem->getDisplay(), window,
                                                                              &attributes) != 0;
        }
        // IsViewable: this window and every ancestor mapped
        state.viewable = answered && attributes.map_state == IsViewable;
        if (!state.viewable)
            return state;

        if (covering == nullptr)
            covering = std::make_unique<Covering>();
        if (!covering->isOpen())
        {
            state.minimised = peer->isMinimised();
            return state;
        }

        auto& notes = covering->notesFor (window);
        if (std::exchange (notes.stateChanged, false))
            notes.minimised = peer->isMinimised();
        state.minimised = notes.minimised;
        state.fullyObscured = notes.fullyObscured;
        return state;
    }
#endif

    state.viewable = true;
    state.minimised = peer->isMinimised();
    return state;
}
} // namespace ombrelo
