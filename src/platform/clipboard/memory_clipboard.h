#pragma once

#include "platform/clipboard/clipboard.h"

namespace zelm {

// A clipboard in memory for tests; userCopies() stands for another application copying.
class MemoryClipboard : public Clipboard {
    Q_OBJECT
public:
    using Clipboard::Clipboard;

    ClipboardSnapshot snapshot() const override { return m_content; }
    QString text() const override;
    quint64 setText(const QString& text) override;
    bool isCurrent(quint64 mark) const override { return mark == m_mark; }
    void restore(const ClipboardSnapshot& snapshot) override;

    // Another application takes the clipboard.
    void userCopies(const ClipboardSnapshot& content);

private:
    void replace(const ClipboardSnapshot& content);
    ClipboardSnapshot m_content;
    quint64 m_mark = 0;
};

} // namespace zelm
