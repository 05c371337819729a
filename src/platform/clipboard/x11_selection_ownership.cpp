#include "platform/clipboard/x11_selection_ownership.h"

#include "platform/keys/x11_display.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace zelm::x11 {

namespace {

// A notice the server owes us comes within a round trip; this only keeps a lost one from
// holding a write back for ever.
constexpr std::chrono::milliseconds kNoticeLimit{250};

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

SelectionOwnership::SelectionOwnership()
{
    if (xcb_connection_t* connection = applicationConnection())
        m_clipboardAtom = internAtom(connection, "CLIPBOARD");
}

SelectionOwnership::~SelectionOwnership()
{
    if (m_window && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool SelectionOwnership::isAsWritten(bool primary, bool held) const
{
    xcb_connection_t* connection = applicationConnection();
    const xcb_atom_t selection = primary ? xcb_atom_t(XCB_ATOM_PRIMARY) : m_clipboardAtom;
    if (!connection || selection == XCB_ATOM_NONE)
        return true;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!reply)
        return true; // the connection is gone: nothing to write again
    const xcb_window_t owner = reply->owner;
    free(reply);
    if (!held)
        return owner == XCB_NONE;
    // Every window this connection makes carries its resource base.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return owner != XCB_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

void SelectionOwnership::refreshServerTime(std::function<void()> done)
{
    const quint64 serial = ++m_nextSerial;
    m_waiting.append({serial, std::move(done)});
    QTimer::singleShot(kNoticeLimit, &m_calls, [this, serial] { finishUpTo(serial); });
    xcb_connection_t* connection = applicationConnection();
    if (!connection) {
        finishUpTo(serial);
        return;
    }
    if (!m_window) {
        // Never shown: only a window Qt made takes the time of its property notices.
        m_window = std::make_unique<QWindow>();
        m_window->create();
        m_stampAtom = internAtom(connection, "_ZELM_SERVER_TIME");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(m_window->winId()), m_stampAtom,
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(connection);
}

bool SelectionOwnership::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_waiting.isEmpty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->atom != m_stampAtom || notify->window != xcb_window_t(m_window->winId()))
        return false;
    // Qt takes the time in once this filter has let the notice through.
    finishUpTo(m_waiting.constFirst().serial);
    return false;
}

void SelectionOwnership::finishUpTo(quint64 serial)
{
    while (!m_waiting.isEmpty() && m_waiting.constFirst().serial <= serial) {
        QMetaObject::invokeMethod(&m_calls, std::move(m_waiting.first().done), Qt::QueuedConnection);
        m_waiting.removeFirst();
    }
}

} // namespace zelm::x11
