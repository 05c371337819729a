/*
 * Watches the application's native X events for selection requests and reports those for CLIPBOARD
 * or PRIMARY to a handler. Setup is deferred to the event loop, where a second connection is
 * opened to look up atoms before the event filter is installed. The filter only observes: it
 * queues each report on m_reports and lets the event continue to Qt.
 */
#include "platform/clipboard/x11_selection_requests.h"

#include "platform/logging/logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QGuiApplication>
#include <QTimer>

#include <iterator>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>

namespace zelm::x11 {

SelectionRequestWatch::SelectionRequestWatch(Handler handler)
    : m_handler(std::move(handler))
{
    // On other platforms nothing is connected: display() stays null and the handler is never
    // called.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Connected once the event loop runs, off a start's way to the armed key: nothing of ours is
    // on a selection before then.
    QTimer::singleShot(0, &m_reports, [this] { connectToServer(); });
}

void SelectionRequestWatch::connectToServer()
{
    m_display = openDisplay();
    if (!m_display)
        return;
    // The formats a text travels in; MULTIPLE fetches several of them at once.
    const char* names[] = {"CLIPBOARD", "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain",
                           "text/plain;charset=utf-8", "MULTIPLE"};
    constexpr int kCount = int(std::size(names));
    Atom atoms[kCount] = {};
    // Atom numbers belong to the server, not to a connection, so those looked up here match the
    // ones in events on Qt's connection.
    if (!XInternAtoms(m_display.get(), const_cast<char**>(names), kCount, False, atoms)) {
        // A non-null m_display also means that the filter is installed, which the destructor
        // relies on.
        m_display.reset();
        return;
    }
    m_clipboard = atoms[0];
    m_primary = XA_PRIMARY;
    // Starts at 1 because entry 0 is the selection's name, not a text format.
    for (int i = 1; i < kCount; ++i)
        m_textTargets.append(atoms[i]);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SelectionRequestWatch::~SelectionRequestWatch()
{
    if (m_display && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void SelectionRequestWatch::logRequest(unsigned long selection, unsigned long target, unsigned long time,
                                       unsigned long requestor) const
{
    // Looking up atom names can cost server round trips, so it is done only when the debug
    // category is on.
    if (!lcClipboard().isDebugEnabled())
        return;
    const auto name = [this](unsigned long atom) {
        char* text = XGetAtomName(m_display.get(), atom);
        const QByteArray result(text ? text : "?");
        if (text)
            XFree(text);
        return result;
    };
    qCDebug(lcClipboard).nospace() << "request for " << name(selection) << " as " << name(target) << " at " << time
                                  << " by window 0x" << Qt::hex << requestor;
}

bool SelectionRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; masking it makes 0x9e match as 0x1e, the
    // selection request.
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    logRequest(request->selection, request->target, request->time, request->requestor);
    const bool forText = m_textTargets.contains(request->target);
    RequestedSelection selection = RequestedSelection::clipboard;
    if (request->selection == m_primary)
        selection = RequestedSelection::primary;
    else if (request->selection != m_clipboard)
        return false;
    // Qt serves it as before; the report comes after.
    QMetaObject::invokeMethod(
        &m_reports, [this, selection, requestor = request->requestor, forText] { m_handler(selection, requestor, forText); },
        Qt::QueuedConnection);
    return false;
}

} // namespace zelm::x11
