/*
 * Sends SAVE_TARGETS to the clipboard manager over a separate X connection, then polls that
 * connection for the SelectionNotify reply. Between polls it runs the caller's serve function, and
 * the calling thread stays blocked until a reply or the timeout.
 */
#include "platform/clipboard/x11_clipboard_manager.h"

#include "platform/keys/x11_display.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>

namespace zelm::x11 {

bool saveClipboardWithManager(const std::function<void()>& serve, std::chrono::milliseconds timeout)
{
    UniqueDisplay display = openDisplay();
    if (!display)
        return false;
    Display* dpy = display.get();
    const Atom manager = XInternAtom(dpy, "CLIPBOARD_MANAGER", False);
    if (XGetSelectionOwner(dpy, manager) == None)
        return false;
    const Atom saveTargets = XInternAtom(dpy, "SAVE_TARGETS", False);
    const Atom property = XInternAtom(dpy, "ZELM_SAVE_TARGETS", False);
    const Window requestor = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    // No list of targets on the property: the manager saves every target the owner offers.
    XDeleteProperty(dpy, requestor, property);
    XConvertSelection(dpy, manager, saveTargets, property, requestor, CurrentTime);
    // Sends the request out before the first serve() call, which could otherwise run with the
    // request still in Xlib's buffer.
    XFlush(dpy);

    bool answered = false;
    bool saved = false;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!answered && elapsed.elapsed() < timeout.count()) {
        // The manager reads the clipboard from its owner before it replies; if that is this
        // process, not serving here would stall the save until the timeout.
        serve();
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == SelectionNotify && event.xselection.requestor == requestor
                && event.xselection.selection == manager) {
                answered = true;
                // A reply with property None is a refusal: it ends the wait but returns false.
                saved = event.xselection.property != None;
            }
        }
        if (!answered)
            QThread::msleep(5);
    }
    XDestroyWindow(dpy, requestor);
    XSync(dpy, False);
    return saved;
}

} // namespace zelm::x11
