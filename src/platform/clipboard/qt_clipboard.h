#pragma once

#include "platform/clipboard/clipboard.h"

#include <array>
#include <functional>
#include <memory>

class QMimeData;

namespace zelm {

namespace x11 {
class SelectionOwnership;
class SelectionRequestWatch;
}

// The clipboard and the PRIMARY selection of the Qt platform (X11 selections under xcb; the
// offscreen platform has no PRIMARY). The application's event loop serves our content to other
// clients, and tells the loans who fetched them.
class QtClipboard : public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(QObject* parent = nullptr);
    ~QtClipboard() override;

    bool supportsPrimary() const override;

protected:
    ClipboardSnapshot snapshotOf(ClipboardMode mode) const override;
    QString textOf(ClipboardMode mode) const override;
    quint64 setTextOf(const QString& text, ClipboardMode mode) override;
    bool isCurrentOf(quint64 mark, ClipboardMode mode) const override;
    void restoreOf(const ClipboardSnapshot& snapshot, ClipboardMode mode) override;
    bool handOverToManager(std::chrono::milliseconds timeout) override;

private:
    // Puts what `content` makes on a selection (nothing: empties it). A write another client's
    // take beat is made again once Qt's server time has caught up; a later write to the same
    // selection replaces one still waiting.
    void write(ClipboardMode mode, std::function<QMimeData*()> content, bool ours, int attempt = 0);

    // What we put on one selection, and whether it is still there.
    struct Ours {
        quint64 mark = 0;
        bool valid = false;
        const QMimeData* mime = nullptr;
    };
    std::array<Ours, 2> m_ours;
    std::array<quint64, 2> m_writes{};
    // Inside our own write: its change notice needs no asking who owns the selection.
    bool m_writing = false;
    // Who fetches what we lend (X11 only).
    std::unique_ptr<x11::SelectionRequestWatch> m_requests;
    std::unique_ptr<x11::SelectionOwnership> m_ownership;
};

} // namespace zelm
