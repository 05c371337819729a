/*
 * Opens X connections and keeps X errors from ending the process by routing them to traps. Xlib
 * has one error handler for the whole process, so the handler and the traps meet in a map keyed by
 * connection and guarded by a mutex. A trap pushes a zero, the handler writes an error code over
 * the innermost one, and the trap's destructor pops it. The window lookup below relies on such a
 * trap.
 */
#include "platform/keys/x11_display.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace zelm::x11 {

namespace {

Q_LOGGING_CATEGORY(lcX11, "app.Zelm.x11")

std::mutex& trapMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Per connection, the error codes of the traps open on it, innermost last.
std::map<Display*, std::vector<int>>& traps()
{
    static std::map<Display*, std::vector<int>> map;
    return map;
}

int handleError(Display* display, XErrorEvent* event)
{
    std::lock_guard lock(trapMutex());
    auto it = traps().find(display);
    if (it != traps().end() && !it->second.empty()) {
        // Only the first error is kept, so one that follows from it does not hide the cause.
        if (it->second.back() == 0)
            it->second.back() = event->error_code;
        return 0;
    }
    qCDebug(lcX11) << "ignored X error" << int(event->error_code) << "of request"
                   << int(event->request_code);
    return 0;
}

void installHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(&handleError);
    });
}

} // namespace

void DisplayCloser::operator()(_XDisplay* display) const
{
    if (display)
        XCloseDisplay(display);
}

UniqueDisplay openDisplay()
{
    installHandler();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    return UniqueDisplay(XOpenDisplay(nullptr));
}

ErrorTrap::ErrorTrap(_XDisplay* display)
    : m_display(display)
{
    std::lock_guard lock(trapMutex());
    traps()[m_display].push_back(0);
}

ErrorTrap::~ErrorTrap()
{
    // Errors of requests still unanswered must reach this trap, not the next handler; when the
    // server has answered the last request already there is nothing to wait for.
    if (XNextRequest(m_display) - 1 != LastKnownRequestProcessed(m_display))
        XSync(m_display, False);
    // Locked only after XSync, which may run handleError on this thread: that takes the same
    // mutex, and it is not recursive.
    std::lock_guard lock(trapMutex());
    auto it = traps().find(m_display);
    if (it != traps().end()) {
        // Traps on one connection nest, so the last one built must be the first destroyed.
        it->second.pop_back();
        if (it->second.empty())
            traps().erase(it);
    }
}

int ErrorTrap::sync()
{
    XSync(m_display, False);
    return errorCode();
}

int ErrorTrap::errorCode() const
{
    std::lock_guard lock(trapMutex());
    auto it = traps().find(m_display);
    return it != traps().end() && !it->second.empty() ? it->second.back() : 0;
}

xcb_connection_t* applicationConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

ClientOfWindow clientOfWindow(_XDisplay* display, unsigned long window)
{
    int event = 0, error = 0;
    if (!display || window == 0 || !XResQueryExtension(display, &event, &error))
        return {};
    XResClientIdSpec spec{window, XRES_CLIENT_ID_XID_MASK | XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    ClientOfWindow result;
    ErrorTrap trap(display);
    if (XResQueryClientIds(display, 1, &spec, &count, &values) == Success) {
        for (long i = 0; i < count; ++i) {
            result.client = values[i].spec.client;
            // The reply can hold a value for each kind of id asked for. XResGetClientPid gives -1
            // for one that carries no process id, which leaves processId as it was.
            if (const pid_t pid = XResGetClientPid(&values[i]); pid > 0)
                result.processId = pid;
        }
    }
    if (values)
        XResClientIdsDestroy(count, values);
    // An error during the query discards whatever was collected, so the caller gets zeros and not
    // a half-filled result.
    return trap.sync() == 0 ? result : ClientOfWindow{};
}

bool isWaylandSession()
{
    // Either sign is enough: with WAYLAND_DISPLAY set, the session counts as Wayland even if
    // XDG_SESSION_TYPE says x11.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
}

} // namespace zelm::x11
