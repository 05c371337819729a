#pragma once

#include "platform/clipboard/clipboard.h"

#include <array>
#include <optional>

namespace zelm {

// The clipboard and PRIMARY in memory for tests; userCopies() stands for another application
// copying (or selecting, for PRIMARY).
class MemoryClipboard : public Clipboard {
    Q_OBJECT
public:
    using Clipboard::Clipboard;

    bool supportsPrimary() const override { return true; }

    // Another application takes the selection.
    void userCopies(const ClipboardSnapshot& content, ClipboardMode mode = ClipboardMode::clipboard);
    // Another application takes the text of a selection (pastes it); `by` says which.
    void fetch(const ClipboardFetcher& by, ClipboardMode mode = ClipboardMode::clipboard)
    {
        noteFetch(mode, ClipboardAsker::of(by));
    }
    // Whether a clipboard manager runs and what it saved at quit.
    void setHasManager(bool hasManager) { m_hasManager = hasManager; }
    const std::optional<ClipboardSnapshot>& savedByManager() const { return m_saved; }

protected:
    ClipboardSnapshot snapshotOf(ClipboardMode mode) const override { return slot(mode).content; }
    QString textOf(ClipboardMode mode) const override;
    quint64 setTextOf(const QString& text, ClipboardMode mode) override;
    bool isCurrentOf(quint64 mark, ClipboardMode mode) const override { return mark == slot(mode).mark; }
    void restoreOf(const ClipboardSnapshot& snapshot, ClipboardMode mode) override;
    bool handOverToManager(std::chrono::milliseconds timeout) override;

private:
    struct Slot {
        ClipboardSnapshot content;
        quint64 mark = 0;
        bool ours = false; // last written by this process
    };
    const Slot& slot(ClipboardMode mode) const { return m_slots[mode == ClipboardMode::primary ? 1 : 0]; }
    Slot& slot(ClipboardMode mode) { return m_slots[mode == ClipboardMode::primary ? 1 : 0]; }
    void replace(const ClipboardSnapshot& content, ClipboardMode mode, bool ours);
    std::array<Slot, 2> m_slots;
    bool m_hasManager = false;
    std::optional<ClipboardSnapshot> m_saved;
};

} // namespace zelm
