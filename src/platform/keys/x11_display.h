#pragma once

#include <memory>

struct _XDisplay;
struct xcb_connection_t;

namespace zelm::x11 {

struct DisplayCloser {
    void operator()(_XDisplay* display) const;
};
using UniqueDisplay = std::unique_ptr<_XDisplay, DisplayCloser>;

// A connection of its own to the X server named by $DISPLAY, nullptr when there is none. Our
// error handler is installed first, so an X error (a window that vanished) never ends the
// process.
UniqueDisplay openDisplay();

// The application's own X connection under Qt's xcb platform; nullptr under any other (offscreen,
// Wayland) or before the application exists. Asking on it costs no connection of our own.
xcb_connection_t* applicationConnection();

// Collects the X errors of one connection while it lives; errors outside any trap are ignored.
class ErrorTrap {
public:
    explicit ErrorTrap(_XDisplay* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer every request so far, then gives the first error code
    // (0 for none).
    int sync();
    // The first error code seen so far, without a round trip.
    int errorCode() const;

private:
    _XDisplay* m_display;
};

// The X client a window belongs to: its connection's resource base and, where the server knows
// it (a local client), its process. Zeros when the window is gone or the server lacks X-Resource.
struct ClientOfWindow {
    unsigned long client = 0;
    long long processId = 0;
};
ClientOfWindow clientOfWindow(_XDisplay* display, unsigned long window);

// True in a Wayland session, where X11 sees only X11 clients.
bool isWaylandSession();

} // namespace zelm::x11
