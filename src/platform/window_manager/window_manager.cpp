#include "platform/window_manager/window_manager.h"

#include "platform/keys/x11_display.h"

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zelm {

namespace {
// The window ids or atoms of one property of `window`, empty when it is not set.
std::vector<unsigned long> longsProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}
} // namespace

bool WindowManager::supportsUndecoratedWindows()
{
    if (x11::isWaylandSession())
        return false;
    x11::UniqueDisplay display = x11::openDisplay();
    if (!display)
        return false;
    Display* d = display.get();
    x11::ErrorTrap trap(d);
    const Window root = DefaultRootWindow(d);
    // A running EWMH window manager names its check window on the root and on itself.
    const auto check = longsProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    if (check.empty())
        return false;
    const auto confirmed = longsProperty(d, Window(check.front()), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    if (trap.sync() != 0 || confirmed.empty() || confirmed.front() != check.front())
        return false;
    const Atom moveResize = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
    for (unsigned long atom : longsProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM))
        if (Atom(atom) == moveResize)
            return true;
    return false;
}

} // namespace zelm
