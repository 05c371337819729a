#pragma once

#include "platform/clipboard/clipboard.h"

#include <QPointer>

class QMimeData;

namespace zelm {

// The clipboard of the Qt platform (the X11 CLIPBOARD selection under xcb). The application's
// event loop serves our content to other clients.
class QtClipboard : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject* parent = nullptr);

    ClipboardSnapshot snapshot() const override;
    QString text() const override;
    quint64 setText(const QString& text) override;
    bool isCurrent(quint64 mark) const override;
    void restore(const ClipboardSnapshot& snapshot) override;

private:
    quint64 m_mark = 0;
    bool m_markValid = false;
    const QMimeData* m_ours = nullptr;
};

} // namespace zelm
