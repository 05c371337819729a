#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QWindow;

namespace zelm::x11 {

// Qt's X11 clipboard takes a selection with the last server time its connection has handled. An
// application that took the selection later, before Qt handled the notice of it (it copies a
// moment after our copy keystroke gave up), makes that take fail, and the server keeps the
// application's content. This tells whether a take held, and brings Qt's time up to the
// server's so that it can be made again (xcb platform only; elsewhere every take holds).
class SelectionOwnership : public QAbstractNativeEventFilter {
public:
    SelectionOwnership();
    ~SelectionOwnership() override;
    SelectionOwnership(const SelectionOwnership&) = delete;
    SelectionOwnership& operator=(const SelectionOwnership&) = delete;

    // Whether this process holds the selection (`held`), or nobody does (`!held`), as a write
    // that took or emptied it leaves it.
    bool isAsWritten(bool primary, bool held) const;
    // `done` runs once Qt has handled a server time later than this call (or, should that notice
    // never come, after a short limit): a zero-length change of a property of a window of ours,
    // whose notice Qt takes its time from.
    void refreshServerTime(std::function<void()> done);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Waiting {
        quint64 serial = 0;
        std::function<void()> done;
    };
    void finishUpTo(quint64 serial);

    std::unique_ptr<QWindow> m_window;
    quint32 m_stampAtom = 0;
    quint32 m_clipboardAtom = 0;
    // In the order of the changes; their notices come in the same order.
    QList<Waiting> m_waiting;
    quint64 m_nextSerial = 0;
    // Calls queued on it die with this object.
    QObject m_calls;
};

} // namespace zelm::x11
