#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace zelm {

// The two X11 selections that carry text between applications: CLIPBOARD (Control+C/V) and
// PRIMARY (the text last selected, which terminals paste on Shift+Insert).
enum class ClipboardMode { clipboard, primary };

// Every format a selection held at one moment, copied out of it.
struct ClipboardSnapshot {
    // MIME type and bytes, in the order the owner offered them.
    QList<QPair<QString, QByteArray>> formats;
    // An image, kept as an image as well so it can be offered in every image format again.
    QImage image;

    bool isEmpty() const { return formats.isEmpty() && image.isNull(); }
    QByteArray data(const QString& format) const;
};

// The application a lent text is meant for. Giving the selections back waits for its fetch of the
// text; a fetch by another client (a clipboard history tool) does not count. Empty: any does.
struct ClipboardFetcher {
    qint64 processId = 0;
    quint64 windowId = 0;

    bool isAnyone() const { return processId <= 0 && windowId == 0; }
};

// How long a lent text stays on the selections: at least `minimum` after the keystroke, then
// until the target has fetched it (applications that answer the keystroke slowly fetch late),
// and never longer than `limit`.
struct ClipboardGiveBack {
    std::chrono::milliseconds minimum{600};
    std::chrono::milliseconds limit{4000};
};

// What lending the selections to a text needs to give them back.
struct ClipboardLoan {
    quint64 id = 0;
    ClipboardSnapshot previous;
    quint64 mark = 0;
    // PRIMARY is lent only where the platform has it; then its mark is not 0.
    ClipboardSnapshot previousPrimary;
    quint64 primaryMark = 0;
    // The clipboard held nothing and keeps our text afterwards (PRIMARY is given back still).
    bool clipboardKeepsText = false;
    ClipboardFetcher fetcher;
};

// What a loan of an empty clipboard leaves on it when given back.
enum class EmptyClipboard { emptiedAgain, keepsText };

// The selections a text is lent on. Taking PRIMARY from an application that shows a selection
// makes it drop that selection (a GTK text view collapses it onto the cursor), so a paste that
// should replace it would be inserted beside it instead: PRIMARY is lent only where the paste
// reads it.
enum class LentSelections { clipboardOnly, clipboardAndPrimary };

// The system clipboard (the other platform's general pasteboard) and the PRIMARY selection beside
// it. Main thread only; the event loop must keep running while another application fetches what
// we put on them.
class Clipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clipboard() override = default;

    ClipboardSnapshot snapshot(ClipboardMode mode = ClipboardMode::clipboard) const { return snapshotOf(mode); }
    QString text(ClipboardMode mode = ClipboardMode::clipboard) const { return textOf(mode); }
    // Replaces the whole content by a plain text. The mark stays current until anyone (the user
    // included) changes that selection again.
    quint64 setText(const QString& text, ClipboardMode mode = ClipboardMode::clipboard) { return setTextOf(text, mode); }
    bool isCurrent(quint64 mark, ClipboardMode mode = ClipboardMode::clipboard) const { return isCurrentOf(mark, mode); }
    // Puts a snapshot back, every format of it; an empty snapshot empties the selection.
    void restore(const ClipboardSnapshot& snapshot, ClipboardMode mode = ClipboardMode::clipboard)
    {
        restoreOf(snapshot, mode);
    }
    virtual bool supportsPrimary() const = 0;

    // Reads both selections now, so that a loan made soon after needs no time to: the paste at
    // the end of a dictation is not kept waiting by an owner that answers slowly. What was read
    // serves only while neither selection changes (any change, by anyone, drops it), and one
    // loan only.
    void readAhead();
    void forgetReadAhead() { m_readAhead = {}; }

    // Snapshots of the selections lent (or what was read ahead of them), then our text on them.
    ClipboardLoan lendForText(const QString& text, EmptyClipboard empty = EmptyClipboard::emptiedAgain,
                              ClipboardFetcher fetcher = {},
                              LentSelections selections = LentSelections::clipboardAndPrimary);
    // Puts each selection's previous content back only while it still holds our text, so what
    // the user copied or selected in the meantime stays. Returns whether the clipboard was given
    // back. A loan is given back once.
    bool giveBack(const ClipboardLoan& which);
    // Gives the loan back once its fetcher has taken our text from either selection, but not
    // before the minimum, and at the limit whether or not it was fetched.
    void giveBackWhenFetched(const ClipboardLoan& loan, ClipboardGiveBack timing = {});
    // Whether the loan's fetcher has taken our text from either selection so far.
    bool wasFetched(const ClipboardLoan& loan) const;
    // Gives back every loan still out, at once.
    void giveBackAll();
    // Our text stays where it is: the loan is never given back.
    void keep(const ClipboardLoan& loan);
    int outstandingLoans() const { return int(m_loans.size()); }

    // At quit: gives back what is lent, then hands what we hold on the user's behalf to the
    // desktop's clipboard manager, so the user's copy outlives the process. Without a manager
    // the content goes with the process, as with any X11 application. Returns whether a manager
    // took it.
    bool handOverAtQuit(std::chrono::milliseconds timeout = std::chrono::seconds(3));

    // The clipboard of this session, built on first use.
    static Clipboard& shared();

Q_SIGNALS:
    // The clipboard (not PRIMARY) changed.
    void changed();
    // Another application asked us for the clipboard (not PRIMARY): its formats or its content.
    void asked();

protected:
    virtual ClipboardSnapshot snapshotOf(ClipboardMode mode) const = 0;
    virtual QString textOf(ClipboardMode mode) const = 0;
    virtual quint64 setTextOf(const QString& text, ClipboardMode mode) = 0;
    virtual bool isCurrentOf(quint64 mark, ClipboardMode mode) const = 0;
    virtual void restoreOf(const ClipboardSnapshot& snapshot, ClipboardMode mode) = 0;
    // False when there is no manager, or we hold nothing.
    virtual bool handOverToManager(std::chrono::milliseconds timeout) = 0;
    // Another client took the text of a selection we own (a query of the formats alone is no
    // fetch); `isRequestor` tells whether a loan's fetcher made the request.
    void noteFetch(ClipboardMode mode, const std::function<bool(const ClipboardFetcher&)>& isRequestor);
    static int modeIndex(ClipboardMode mode) { return mode == ClipboardMode::primary ? 1 : 0; }
    // A selection changed, by us or by another client.
    void selectionChanged(ClipboardMode mode) { m_readAhead[modeIndex(mode)].reset(); }

private:
    struct Outstanding {
        ClipboardLoan loan;
        bool fetched = false;
        // The minimum has passed: the fetch gives it back.
        bool due = false;
    };
    Outstanding* outstanding(quint64 id);
    const Outstanding* outstanding(quint64 id) const;
    void giveBackSoon(quint64 id);
    ClipboardSnapshot takeSnapshot(ClipboardMode mode);
    QList<Outstanding> m_loans;
    std::array<std::optional<ClipboardSnapshot>, 2> m_readAhead;
    quint64 m_nextLoan = 0;
};

} // namespace zelm
