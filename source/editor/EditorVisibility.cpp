#include "EditorVisibility.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
#include <xcb/xcb.h>
#endif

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
    // The editors' windows as the X server sees them, on one connection of our own shared by every
    // editor of the process: the framework's connection does not pass on cover changes, and another
    // client's event selection leaves its own untouched. A failed request (a window that is gone)
    // comes back here as an error reply, not to the error handler the host or the framework has set.
    class WindowNotifications
    {
    public:
        WindowNotifications() : connection (xcb_connect (nullptr, nullptr))
        {
            if (xcb_connection_has_error (connection) != 0)
                return;
            open = true;
            constexpr std::string_view name{"WM_STATE"};
            if (auto* reply = xcb_intern_atom_reply (
                    connection, xcb_intern_atom (connection, 0, (std::uint16_t)name.size(), name.data()), nullptr))
            {
                wmState = reply->atom;
                std::free (reply);
            }
        }

        ~WindowNotifications() { xcb_disconnect (connection); }

        bool isOpen() const noexcept { return open; }

        struct Notes
        {
            bool fullyObscured = false; // uncovered until the display says otherwise
            bool stateChanged = true;   // the window-manager state is to be read again
            bool minimised = false;     // as it was last read
            int watchers = 0;
        };

        void watch (xcb_window_t window)
        {
            auto& notes = windows[window];
            if (notes.watchers++ > 0)
                return;
            const std::uint32_t events = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes (connection, window, XCB_CW_EVENT_MASK, &events);
            xcb_flush (connection);
        }

        // A window no longer watched is left as it is on the server (it may be gone already); its
        // events are skipped.
        void forget (xcb_window_t window)
        {
            if (auto it = windows.find (window); it != windows.end() && --it->second.watchers <= 0)
                windows.erase (it);
        }

        // Whether the window and every window above it are mapped: one request and its reply.
        bool isViewable (xcb_window_t window)
        {
            auto* reply =
                xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr);
            const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free (reply);
            return viewable;
        }

        // The notes on `window` with what has arrived since the last call (read from what is already
        // there, nothing is asked of the server).
        Notes& notesFor (xcb_window_t window)
        {
            while (auto* event = xcb_poll_for_event (connection))
            {
                const auto type = event->response_type & 0x7f;
                if (type == XCB_VISIBILITY_NOTIFY)
                {
                    const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*> (event);
                    if (auto it = windows.find (visibility->window); it != windows.end())
                        it->second.fullyObscured = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
                }
                else if (type == XCB_PROPERTY_NOTIFY)
                {
                    const auto* property = reinterpret_cast<const xcb_property_notify_event_t*> (event);
                    if (auto it = windows.find (property->window); it != windows.end() && property->atom == wmState)
                        it->second.stateChanged = true;
                }
                std::free (event);
            }
            return windows[window];
        }

    private:
        xcb_connection_t* connection;
        bool open = false;
        xcb_atom_t wmState = XCB_ATOM_NONE;
        std::map<xcb_window_t, Notes> windows;

        JUCE_DECLARE_NON_COPYABLE (WindowNotifications)
    };
} // namespace

class EditorVisibility::WindowWatch
{
public:
    WindowNotifications& connection() noexcept { return *notifications; }

    // The notes on `window`, watched from now on if it is not the one watched already.
    WindowNotifications::Notes& notesFor (xcb_window_t window)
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

    ~WindowWatch()
    {
        if (watched != 0)
            notifications->forget (watched);
    }

private:
    juce::SharedResourcePointer<WindowNotifications> notifications;
    xcb_window_t watched = 0;
};
#else
class EditorVisibility::WindowWatch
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
    if (watch == nullptr)
        watch = std::make_unique<WindowWatch>();
    if (auto& server = watch->connection(); server.isOpen())
    {
        // the peer's native handle is its X window
        const auto window = (xcb_window_t)(std::uintptr_t)peer->getNativeHandle();
        state.viewable = server.isViewable (window);
        if (!state.viewable)
            return state;

        auto& notes = watch->notesFor (window);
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
