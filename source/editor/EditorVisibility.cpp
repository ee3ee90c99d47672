// The framework's X11 declarations (its window system and the Xlib entry points it loads).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorVisibility.h"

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
// Notifications about one window on an X connection of our own: the framework's connection does
// not pass on cover changes, and another client's event selection leaves its own untouched.
// Nothing is asked of the server here; the events are only read from what has already arrived.
class EditorVisibility::Covering
{
public:
    Covering() : x (juce::X11Symbols::getInstance()), display (x->xOpenDisplay (nullptr))
    {
        if (display != nullptr)
            wmState = x->xInternAtom (display, "WM_STATE", False);
    }

    ~Covering()
    {
        if (display != nullptr)
            x->xCloseDisplay (display);
    }

    bool isOpen() const noexcept { return display != nullptr; }

    // Starts listening to `window` if it is not the one listened to already. A window just
    // listened to counts as uncovered until the display says otherwise, and its window-manager
    // state as changed.
    void watch (::Window window)
    {
        if (window == watched)
            return;
        // The previous window is left as it is (it may be gone already, and an error on this
        // connection would reach whatever error handler the host has set); its events are skipped.
        watched = window;
        obscured = false;
        stateChanged = true;
        x->xSelectInput (display, window, VisibilityChangeMask | PropertyChangeMask);
        x->xFlush (display);
    }

    // Reads what has arrived since the last call.
    void takeNotifications()
    {
        while (x->xPending (display) > 0)
        {
            XEvent event;
            x->xNextEvent (display, &event);
            if (event.xany.window != watched)
                continue;
            if (event.type == VisibilityNotify)
                obscured = event.xvisibility.state == VisibilityFullyObscured;
            else if (event.type == PropertyNotify && event.xproperty.atom == wmState)
                stateChanged = true;
        }
    }

    bool fullyObscured() const noexcept { return obscured; }

    // True once after every change of the window-manager state (minimised or not).
    bool takeStateChange() noexcept { return std::exchange (stateChanged, false); }

private:
    juce::X11Symbols* x;
    ::Display* display;
    Atom wmState = None;
    ::Window watched = 0;
    bool obscured = false, stateChanged = true;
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

        covering->watch (window);
        covering->takeNotifications();
        if (covering->takeStateChange())
            lastMinimised = peer->isMinimised();
        state.minimised = lastMinimised;
        state.fullyObscured = covering->fullyObscured();
        return state;
    }
#endif

    state.viewable = true;
    state.minimised = peer->isMinimised();
    return state;
}
} // namespace ombrelo
