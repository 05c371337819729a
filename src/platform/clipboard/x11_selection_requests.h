#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

#include <functional>

#include "platform/keys/x11_display.h"

namespace zelm::x11 {

// Which of the two text selections a request is for.
enum class RequestedSelection { clipboard, primary };

// Sees each request of another client for the text of a selection this process owns and reports
// it once the application's clipboard has served it, so the requestor never waits for the report
// (xcb platform only). `forText` is false for a query of the formats and for anything but text.
class SelectionRequestWatch : public QAbstractNativeEventFilter {
public:
    // `requestor` is the window the text is delivered to.
    using Handler = std::function<void(RequestedSelection selection, unsigned long requestor, bool forText)>;

    explicit SelectionRequestWatch(Handler handler);
    ~SelectionRequestWatch() override;
    SelectionRequestWatch(const SelectionRequestWatch&) = delete;
    SelectionRequestWatch& operator=(const SelectionRequestWatch&) = delete;

    // Our own connection, for asking about the requestor.
    _XDisplay* display() const { return m_display.get(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void connectToServer();
    void logRequest(unsigned long selection, unsigned long target, unsigned long time, unsigned long requestor) const;

    Handler m_handler;
    UniqueDisplay m_display;
    unsigned long m_clipboard = 0;
    unsigned long m_primary = 0;
    QList<unsigned long> m_textTargets;
    // Reports queued on it die with the watch.
    QObject m_reports;
};

} // namespace zelm::x11
