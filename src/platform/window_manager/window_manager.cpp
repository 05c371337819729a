#include "platform/window_manager/window_manager.h"

#include "platform/keys/x11_display.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace zelm {

namespace {

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// The window ids or atoms of one property of `window`, empty when it is not set or the window is
// gone (the error comes back with the reply, never as an event).
std::vector<quint32> longsProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                   xcb_atom_t type)
{
    xcb_generic_error_t* error = nullptr;
    const Reply reply(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 4096),
                                             &error),
                      &std::free);
    std::free(error);
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return std::vector<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

bool supportsMoveResize(xcb_connection_t* connection, xcb_window_t root)
{
    const char* const names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_MOVERESIZE"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, uint16_t(std::strlen(names[i])), names[i]);
    xcb_atom_t atoms[3] = {};
    for (int i = 0; i < 3; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : 0;
        std::free(reply);
    }
    if (!atoms[0] || !atoms[1] || !atoms[2])
        return false;
    // A running EWMH window manager names its check window on the root and on itself.
    const auto check = longsProperty(connection, root, atoms[0], XCB_ATOM_WINDOW);
    if (check.empty())
        return false;
    const auto confirmed = longsProperty(connection, check.front(), atoms[0], XCB_ATOM_WINDOW);
    if (confirmed.empty() || confirmed.front() != check.front())
        return false;
    for (quint32 atom : longsProperty(connection, root, atoms[1], XCB_ATOM_ATOM))
        if (atom == atoms[2])
            return true;
    return false;
}

} // namespace

bool WindowManager::supportsUndecoratedWindows()
{
    if (x11::isWaylandSession())
        return false;
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    const bool named = xcb_parse_display(nullptr, &host, &number, &screen) != 0;
    std::free(host);
    if (!named)
        return false;
    const auto rootOf = [screen](xcb_connection_t* connection) -> xcb_window_t {
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screen && roots.rem > 0; ++i)
            xcb_screen_next(&roots);
        return roots.rem > 0 ? roots.data->root : 0;
    };
    // The application's own connection when it has one: a connection of our own costs a
    // start a millisecond or two.
    if (xcb_connection_t* connection = x11::applicationConnection()) {
        const xcb_window_t root = rootOf(connection);
        return root && supportsMoveResize(connection, root);
    }
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_connection_has_error(own) ? 0 : rootOf(own);
    const bool supported = root && supportsMoveResize(own, root);
    xcb_disconnect(own);
    return supported;
}

} // namespace zelm
