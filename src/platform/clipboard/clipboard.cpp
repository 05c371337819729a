/*
 * Puts a text on the clipboard for a while and afterwards brings back what was there. A loan keeps
 * the earlier content and the mark of its own write; giving it back restores a selection only
 * while that mark is current, so a later copy by the user is not overwritten. Requests for the
 * text and timers decide when a loan ends. QtClipboard does this on the system's selections and
 * repeats a write that another application beat, while MemoryClipboard holds everything in memory.
 */
#include "platform/clipboard/clipboard.h"

#include "platform/clipboard/memory_clipboard.h"
#include "platform/clipboard/qt_clipboard.h"
#include "platform/clipboard/x11_clipboard_manager.h"
#include "platform/clipboard/x11_selection_ownership.h"
#include "platform/clipboard/x11_selection_requests.h"
#include "platform/logging/logging.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace zelm {

namespace {

const QString kPlainText = QStringLiteral("text/plain");
// Qt's in-process image format: its bytes are empty, the image travels as `image`.
const QString kQtImage = QStringLiteral("application/x-qt-image");

QClipboard::Mode qtMode(ClipboardMode mode)
{
    return mode == ClipboardMode::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

constexpr std::chrono::milliseconds kFetchSettling{150};
// Each retry follows a take by another client that came after our server time was refreshed:
// an application copying in several steps, never for long.
constexpr int kWriteAttempts = 4;

const char* nameOf(ClipboardMode mode)
{
    return mode == ClipboardMode::primary ? "PRIMARY" : "CLIPBOARD";
}

} // namespace

// The first entry of that name wins. An absent format and one with empty bytes look the same to
// the caller.
QByteArray ClipboardSnapshot::data(const QString& format) const
{
    for (const auto& [name, bytes] : formats) {
        if (name == format)
            return bytes;
    }
    return {};
}

void Clipboard::readAhead()
{
    // Stored until takeSnapshot() uses it, so that lending need not read the selection at that
    // moment. A further call replaces what was stored.
    m_readAhead[modeIndex(ClipboardMode::clipboard)] = snapshot();
    if (supportsPrimary())
        m_readAhead[modeIndex(ClipboardMode::primary)] = snapshot(ClipboardMode::primary);
}

ClipboardSnapshot Clipboard::takeSnapshot(ClipboardMode mode)
{
    std::optional<ClipboardSnapshot>& ahead = m_readAhead[modeIndex(mode)];
    ClipboardSnapshot result = ahead ? std::move(*ahead) : snapshot(mode);
    // Moving out of the optional leaves it engaged; without the reset the next call would return
    // the emptied snapshot instead of reading the selection.
    ahead.reset();
    return result;
}

ClipboardLoan Clipboard::lendForText(const QString& text, EmptyClipboard empty, ClipboardFetcher fetcher,
                                     LentSelections selections)
{
    ClipboardLoan loan;
    loan.id = ++m_nextLoan;
    loan.fetcher = fetcher;
    // Has to come before setText(), or the loan would save its own text as the earlier content.
    loan.previous = takeSnapshot(ClipboardMode::clipboard);
    loan.clipboardKeepsText = empty == EmptyClipboard::keepsText && loan.previous.isEmpty();
    // When PRIMARY is not lent, its read-ahead snapshot is dropped, so a later loan cannot restore
    // content that has since grown old.
    const bool primary = selections == LentSelections::clipboardAndPrimary && supportsPrimary();
    if (primary)
        loan.previousPrimary = takeSnapshot(ClipboardMode::primary);
    else
        m_readAhead[modeIndex(ClipboardMode::primary)].reset();
    loan.mark = setText(text);
    if (primary)
        loan.primaryMark = setText(text, ClipboardMode::primary);
    m_loans.append({loan});
    qCDebug(lcClipboard) << "lent" << (primary ? "CLIPBOARD and PRIMARY" : "CLIPBOARD") << "as loan" << loan.id;
    return loan;
}

Clipboard::Outstanding* Clipboard::outstanding(quint64 id)
{
    for (Outstanding& out : m_loans) {
        if (out.loan.id == id)
            return &out;
    }
    return nullptr;
}

const Clipboard::Outstanding* Clipboard::outstanding(quint64 id) const
{
    return const_cast<Clipboard*>(this)->outstanding(id);
}

// Returns true only when the clipboard itself was restored. It is false for a loan already closed,
// for a text that is to stay and for a clipboard that has since changed; what happens to PRIMARY
// does not show in the result.
bool Clipboard::giveBack(const ClipboardLoan& which)
{
    const auto it = std::find_if(m_loans.begin(), m_loans.end(),
                                 [&which](const Outstanding& out) { return out.loan.id == which.id; });
    if (it == m_loans.end())
        return false;
    // A copy: `which` may be the one in the list.
    const ClipboardLoan loan = it->loan;
    qCDebug(lcClipboard) << "giving back loan" << loan.id << (it->fetched ? "after its fetch" : "unfetched");
    // Removed before restoring, because a restore can emit changed(): a listener that gives back
    // the same loan then finds nothing to do.
    m_loans.erase(it);
    // Each selection is judged by its own mark, so a change to one does not keep the other from
    // being restored. A mark of 0 means PRIMARY was not lent.
    if (loan.primaryMark != 0 && isCurrent(loan.primaryMark, ClipboardMode::primary))
        restore(loan.previousPrimary, ClipboardMode::primary);
    if (loan.clipboardKeepsText || !isCurrent(loan.mark))
        return false;
    restore(loan.previous);
    return true;
}

// Ends the loan after the minimum once it was fetched, and at the limit in any case. With a
// minimum of 300 ms and a limit of 2000 ms, a fetch at 100 ms gives back at 300, one at 500 gives
// back at 650 (kFetchSettling later), and none gives back at 2000. The timers carry the id, not a
// pointer, since the loan may be gone or moved within the list by then.
void Clipboard::giveBackWhenFetched(const ClipboardLoan& loan, ClipboardGiveBack timing)
{
    const quint64 id = loan.id;
    QTimer::singleShot(timing.minimum, Qt::PreciseTimer, this, [this, id] {
        Outstanding* out = outstanding(id);
        if (!out)
            return;
        out->due = true;
        if (out->fetched)
            giveBack(out->loan);
    });
    // A limit below the minimum is raised to it, so the minimum holds in every case.
    QTimer::singleShot(std::max(timing.limit, timing.minimum), Qt::PreciseTimer, this, [this, id] {
        if (const Outstanding* out = outstanding(id))
            giveBack(out->loan);
    });
}

bool Clipboard::wasFetched(const ClipboardLoan& loan) const
{
    // Also false once the loan has been given back or kept, since its record is gone; ask before
    // closing it.
    const Outstanding* out = outstanding(loan.id);
    return out && out->fetched;
}

void Clipboard::noteFetch(ClipboardMode mode, const std::function<bool(const ClipboardFetcher&)>& isRequestor)
{
    for (Outstanding& out : m_loans) {
        const quint64 mark = mode == ClipboardMode::primary ? out.loan.primaryMark : out.loan.mark;
        // A request counts only for the loan whose text is on that selection now, and only the
        // first one matters.
        if (out.fetched || mark == 0 || !isCurrent(mark, mode))
            continue;
        if (!out.loan.fetcher.isAnyone() && !isRequestor(out.loan.fetcher))
            continue;
        out.fetched = true;
        // Before the minimum has passed, its timer does the giving back. The call here only starts
        // another timer; giving back directly would erase from m_loans during the loop.
        if (out.due)
            giveBackSoon(out.loan.id);
    }
}

void Clipboard::giveBackSoon(quint64 id)
{
    // The request that counted as the fetch is still to be served, and a target often asks for
    // a second format right after the first.
    QTimer::singleShot(kFetchSettling, Qt::PreciseTimer, this, [this, id] {
        if (const Outstanding* out = outstanding(id))
            giveBack(out->loan);
    });
}

// Drops the record without restoring, so the text stays. Timers still pending for the loan find no
// record and do nothing.
void Clipboard::keep(const ClipboardLoan& loan)
{
    m_loans.removeIf([&loan](const Outstanding& out) { return out.loan.id == loan.id; });
}

void Clipboard::giveBackAll()
{
    // Latest first, so each selection ends with what it held before the first loan.
    while (!m_loans.isEmpty())
        giveBack(m_loans.constLast().loan);
}

bool Clipboard::handOverAtQuit(std::chrono::milliseconds timeout)
{
    // Loans end first, so that the manager is offered the restored content and not a text that was
    // only lent.
    giveBackAll();
    return handOverToManager(timeout);
}

Clipboard& Clipboard::shared()
{
    // The constructor connects to QGuiApplication's clipboard, so the first call must come after
    // the application object exists.
    static QtClipboard* clipboard = new QtClipboard(qApp);
    return *clipboard;
}

// --- QtClipboard ---

QtClipboard::QtClipboard(QObject* parent)
    : Clipboard(parent)
{
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        const ClipboardMode ours = mode == QClipboard::Selection ? ClipboardMode::primary : ClipboardMode::clipboard;
        if (mode == QClipboard::FindBuffer)
            return;
        selectionChanged(ours);
        Ours& slot = m_ours[modeIndex(ours)];
        // During our own write the slot already describes the new content, so the notice must not
        // invalidate it. At other times a different mime object means the selection was taken
        // over.
        if (!m_writing && QGuiApplication::clipboard()->mimeData(mode) != slot.mime)
            slot.valid = false;
        if (ours == ClipboardMode::clipboard)
            Q_EMIT changed();
    });
    m_requests = std::make_unique<x11::SelectionRequestWatch>(
        [this](x11::RequestedSelection selection, unsigned long requestor, bool forText) {
            const ClipboardMode mode = selection == x11::RequestedSelection::primary ? ClipboardMode::primary
                                                                                      : ClipboardMode::clipboard;
            if (mode == ClipboardMode::clipboard)
                Q_EMIT asked();
            // Requests for other formats, such as the list of what is on offer, do not show that
            // the text was read.
            if (!forText)
                return;
            // Asked of the server only when a loan names its fetcher, and then once per request.
            std::optional<x11::ClientOfWindow> asker;
            noteFetch(mode, [&](const ClipboardFetcher& fetcher) {
                if (!asker)
                    asker = x11::clientOfWindow(m_requests->display(), requestor);
                // An unknown process id must not match another unknown one, hence the test for a
                // positive value.
                if (fetcher.processId > 0 && asker->processId == fetcher.processId)
                    return true;
                // The same connection, where the process is not known alike (a sandboxed one).
                return fetcher.windowId != 0 && asker->client != 0
                    && x11::clientOfWindow(m_requests->display(), fetcher.windowId).client == asker->client;
            });
        });
}

QtClipboard::~QtClipboard() = default;

bool QtClipboard::supportsPrimary() const
{
    return QGuiApplication::clipboard()->supportsSelection();
}

ClipboardSnapshot QtClipboard::snapshotOf(ClipboardMode mode) const
{
    ClipboardSnapshot result;
    // The object belongs to the clipboard and may vanish with the next change, so the bytes are
    // copied out below.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(qtMode(mode));
    if (!mime)
        return result;
    for (const QString& format : mime->formats()) {
        if (format == kQtImage)
            continue;
        result.formats.append({format, mime->data(format)});
    }
    if (mime->hasImage())
        result.image = qvariant_cast<QImage>(mime->imageData());
    return result;
}

QString QtClipboard::textOf(ClipboardMode mode) const
{
    return QGuiApplication::clipboard()->text(qtMode(mode));
}

quint64 QtClipboard::setTextOf(const QString& text, ClipboardMode mode)
{
    // Raised before writing, so marks of earlier texts stop being current. Retries in write()
    // leave it alone, which keeps the returned mark valid for them.
    ++m_ours[modeIndex(mode)].mark;
    write(
        mode,
        [text] {
            auto* mime = new QMimeData;
            mime->setText(text);
            return mime;
        },
        true);
    return m_ours[modeIndex(mode)].mark;
}

bool QtClipboard::isCurrentOf(quint64 mark, ClipboardMode mode) const
{
    const Ours& slot = m_ours[modeIndex(mode)];
    // The pointer is only compared, never followed, as the object may be gone. The comparison also
    // catches a change whose notice has not arrived; the other two tests cover an address that was
    // used again.
    return slot.valid && mark == slot.mark && QGuiApplication::clipboard()->mimeData(qtMode(mode)) == slot.mime;
}

void QtClipboard::restoreOf(const ClipboardSnapshot& snapshot, ClipboardMode mode)
{
    // Written as not ours, so no mark is current afterwards. An empty snapshot yields a null
    // object, which makes write() clear the selection.
    write(
        mode,
        [snapshot]() -> QMimeData* {
            if (snapshot.isEmpty())
                return nullptr;
            auto* mime = new QMimeData;
            for (const auto& [format, bytes] : snapshot.formats)
                mime->setData(format, bytes);
            if (!snapshot.image.isNull())
                mime->setImageData(snapshot.image);
            return mime;
        },
        false);
}

// Takes a function instead of a finished object because the clipboard owns what it is given, so
// each attempt needs a new one.
void QtClipboard::write(ClipboardMode mode, std::function<QMimeData*()> content, bool ours, int attempt)
{
    const quint64 serial = ++m_writes[modeIndex(mode)];
    QMimeData* mime = content();
    Ours& slot = m_ours[modeIndex(mode)];
    // Set before the call: the change notice comes from inside setMimeData.
    slot.mime = ours ? mime : nullptr;
    slot.valid = ours;
    {
        const QScopedValueRollback writing(m_writing, true);
        if (mime)
            QGuiApplication::clipboard()->setMimeData(mime, qtMode(mode));
        else
            QGuiApplication::clipboard()->clear(qtMode(mode));
    }
    if (!m_ownership)
        m_ownership = std::make_unique<x11::SelectionOwnership>();
    if (m_ownership->isAsWritten(mode == ClipboardMode::primary, mime != nullptr)) {
        if (attempt > 0)
            qCInfo(lcClipboard) << nameOf(mode) << "written at attempt" << attempt + 1;
        return;
    }
    // Attempts count from 0: with kWriteAttempts at 4, attempt 3 is the last.
    if (attempt + 1 >= kWriteAttempts) {
        qCWarning(lcClipboard) << nameOf(mode) << "could not be written after" << kWriteAttempts
                               << "attempts: it keeps what another application put on it";
        return;
    }
    qCWarning(lcClipboard) << nameOf(mode)
                           << "was taken by another application just before our write; writing it again";
    // The X server ignores a claim on a selection whose time is older than the last change of
    // owner, so the retry needs a fresh server time.
    m_ownership->refreshServerTime([this, mode, serial, content = std::move(content), ours, attempt] {
        // A newer write to the same selection has raised the serial, and repeating this one would
        // overwrite it.
        if (m_writes[modeIndex(mode)] == serial)
            write(mode, content, ours, attempt + 1);
    });
}

bool QtClipboard::handOverToManager(std::chrono::milliseconds timeout)
{
    // Under X11 the owner serves a selection's content, so it is lost when that application quits.
    // Content owned by another application does not depend on us.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !QGuiApplication::clipboard()->ownsClipboard())
        return false;
    // The manager fetches the content from this process, so events must keep running while we
    // wait.
    return x11::saveClipboardWithManager([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }, timeout);
}

// --- MemoryClipboard ---

QString MemoryClipboard::textOf(ClipboardMode mode) const
{
    return QString::fromUtf8(slot(mode).content.data(kPlainText));
}

quint64 MemoryClipboard::setTextOf(const QString& text, ClipboardMode mode)
{
    ClipboardSnapshot content;
    content.formats.append({kPlainText, text.toUtf8()});
    replace(content, mode, true);
    return slot(mode).mark;
}

void MemoryClipboard::restoreOf(const ClipboardSnapshot& snapshot, ClipboardMode mode)
{
    // Counts as ours, unlike in QtClipboard's slot, so that handOverToManager() accepts content
    // restored just before quitting.
    replace(snapshot, mode, true);
}

void MemoryClipboard::userCopies(const ClipboardSnapshot& content, ClipboardMode mode)
{
    // Stands for a copy by another application: the mark moves on and the content is not ours to
    // hand over.
    replace(content, mode, false);
}

bool MemoryClipboard::handOverToManager(std::chrono::milliseconds)
{
    const Slot& clipboard = slot(ClipboardMode::clipboard);
    if (!m_hasManager || !clipboard.ours || clipboard.content.isEmpty())
        return false;
    m_saved = clipboard.content;
    return true;
}

void MemoryClipboard::replace(const ClipboardSnapshot& content, ClipboardMode mode, bool ours)
{
    Slot& target = slot(mode);
    target.content = content;
    target.ours = ours;
    ++target.mark;
    // Announced only after the slot is complete, so listeners that read it see the new content and
    // mark.
    selectionChanged(mode);
    if (mode == ClipboardMode::clipboard)
        Q_EMIT changed();
}

} // namespace zelm
