#include "platform/frontmost/x11_frontmost_application.h"

#include "platform/frontmost/application_identifier.h"
#include "platform/frontmost/terminal_windows.h"
#include "platform/keys/x11_display.h"

#include <QByteArray>

#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelm {

struct X11FrontmostApplication::Private {
    x11::UniqueDisplay display;
    bool triedOpen = false;
    struct Last {
        FrontmostApp app;
        QString wmClassInstance;
        QString wmClassClass;
    };
    std::optional<Last> last;

    Display* connection()
    {
        if (!triedOpen) {
            triedOpen = true;
            display = x11::openDisplay();
        }
        return display.get();
    }

    Atom atom(const char* name) { return XInternAtom(display.get(), name, False); }

    // The raw bytes of a property, empty when absent (or the window is gone). The request has a
    // reply, so an error (a window gone meanwhile) has reached the handler, and the status, by the
    // time it returns: no round trip to wait for errors.
    QByteArray property(Window window, Atom name, Atom type, int* format = nullptr)
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display.get(), window, name, 0, 65536, False, type,
                                              &actualType, &actualFormat, &count, &after, &data);
        QByteArray result;
        if (status == Success && data && actualType != 0) {
            const int unit = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
            result = QByteArray(reinterpret_cast<const char*>(data), int(count) * unit);
            if (format)
                *format = actualFormat;
        }
        if (data)
            XFree(data);
        return result;
    }

    QString utf8Property(Window window, const char* name)
    {
        return QString::fromUtf8(property(window, atom(name), atom("UTF8_STRING")));
    }

    unsigned long cardinal(Window window, Atom name, Atom type)
    {
        int format = 0;
        const QByteArray bytes = property(window, name, type, &format);
        if (format != 32 || bytes.size() < int(sizeof(long)))
            return 0;
        return *reinterpret_cast<const unsigned long*>(bytes.constData());
    }

    Window activeWindow()
    {
        Display* dpy = display.get();
        const Window root = DefaultRootWindow(dpy);
        Window window = cardinal(root, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
        if (window)
            return window;
        // No window manager: the input focus, walked up to its top-level window.
        x11::ErrorTrap trap(dpy);
        int revert = 0;
        XGetInputFocus(dpy, &window, &revert);
        if (window == None || window == PointerRoot || window == root)
            return 0;
        const Atom wmState = atom("WM_STATE");
        for (int depth = 0; depth < 32 && window && window != root; ++depth) {
            if (!property(window, wmState, AnyPropertyType).isEmpty()
                || !property(window, XA_WM_CLASS, XA_STRING).isEmpty())
                return window;
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(dpy, window, &rootReturn, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            window = parent;
        }
        return trap.sync() == 0 ? window : 0;
    }

    QString title(Window window)
    {
        QString name = utf8Property(window, "_NET_WM_NAME");
        if (!name.isEmpty())
            return name;
        XTextProperty text{};
        if (!XGetWMName(display.get(), window, &text) || !text.value) {
            if (text.value)
                XFree(text.value);
            return {};
        }
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display.get(), &text, &list, &count) >= Success && list
            && count > 0)
            name = QString::fromUtf8(list[0]);
        else
            name = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
        if (list)
            XFreeStringList(list);
        XFree(text.value);
        return name;
    }
};

X11FrontmostApplication::X11FrontmostApplication()
    : d(std::make_unique<Private>())
{
}

X11FrontmostApplication::~X11FrontmostApplication() = default;

std::optional<FrontmostApp> X11FrontmostApplication::frontmost()
{
    if (!d->connection())
        return std::nullopt;
    const Window window = d->activeWindow();
    if (!window)
        return std::nullopt;

    // One trap for every read: a window gone halfway is told by the reads' own answers.
    x11::ErrorTrap trap(d->display.get());
    const qint64 processId = qint64(d->cardinal(window, d->atom("_NET_WM_PID"), XA_CARDINAL));
    WindowIdentity identity;
    {
        XClassHint hint{};
        const Status ok = XGetClassHint(d->display.get(), window, &hint);
        if (trap.errorCode() != 0 || !ok) {
            // Gone between the two reads: there is no frontmost window after all.
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
            if (trap.errorCode() != 0)
                return std::nullopt;
        } else {
            identity.wmClassInstance = QString::fromLocal8Bit(hint.res_name);
            identity.wmClassClass = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    // The window read last time, of the same process and class (an office suite's window changes
    // its class with the document it shows): its application stays (a paste reads the window the
    // dictation started in again), only the title is read anew.
    if (d->last && d->last->app.windowId == window && processId > 0 && d->last->app.processId == processId
        && d->last->wmClassInstance == identity.wmClassInstance && d->last->wmClassClass == identity.wmClassClass) {
        FrontmostApp app = d->last->app;
        app.windowTitle = d->title(window);
        return app;
    }
    identity.gtkApplicationId = d->utf8Property(window, "_GTK_APPLICATION_ID");
    identity.kdeDesktopFile = d->utf8Property(window, "_KDE_NET_WM_DESKTOP_FILE");

    FrontmostApp app;
    app.windowId = window;
    app.windowClass = identity.wmClassClass;
    app.keystrokes = keystrokeConventionOfWindowClass(identity.wmClassInstance, identity.wmClassClass);
    app.windowTitle = d->title(window);
    app.processId = processId;
    app.bundleIdentifier =
        ApplicationIdentifier::identify(identity, ApplicationIdentifier::dataDirectories());
    d->last = Private::Last{app, identity.wmClassInstance, identity.wmClassClass};
    return app;
}

QString X11FrontmostApplication::windowTitle(quint64 windowId)
{
    if (!d->connection() || windowId == 0)
        return {};
    return d->title(Window(windowId));
}

FrontmostApplication& FrontmostApplication::shared()
{
    static X11FrontmostApplication application;
    return application;
}

} // namespace zelm
