#include "platform/input_synthesis/selection_copy.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QPointer>

#include <memory>

namespace zelm {

namespace {

// How much longer than the wait a copy is given: a busy application answers the keystroke late,
// and without its copy the selection would be taken for empty.
constexpr std::chrono::milliseconds kLateCopyLimit{1500};
// How long the shortcut's key may still be held before the copy goes anyway (a key stuck down).
constexpr int kKeyReleaseChecks = 100;
constexpr std::chrono::milliseconds kKeyReleaseInterval{10};
constexpr std::chrono::milliseconds kCopyPollInterval{5};

} // namespace

QCoro::Task<void> untilNoKeyIsHeld(const SyntheticKeys& keys)
{
    for (int check = 0; check < kKeyReleaseChecks && keys.isKeyHeld(); ++check)
        co_await QCoro::sleepFor(kKeyReleaseInterval);
}

QCoro::Task<bool> untilClipboardAsked(Clipboard& clipboard, std::chrono::milliseconds limit)
{
    QPointer<Clipboard> guard(&clipboard);
    const auto asked = std::make_shared<bool>(false);
    const QMetaObject::Connection asks = QObject::connect(&clipboard, &Clipboard::asked, [asked] { *asked = true; });
    // Polled, as the copy's wait below.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (guard && !*asked && std::chrono::steady_clock::now() < deadline)
        co_await QCoro::sleepFor(kCopyPollInterval);
    QObject::disconnect(asks);
    co_return *asked;
}

QCoro::Task<SelectionCopy> copySelectionByKeystroke(Clipboard& clipboard, SyntheticKeys& keys,
                                                    KeystrokeConvention convention, std::chrono::milliseconds wait)
{
    SelectionCopy copy;
    const std::optional<ClipboardKeystroke> keystroke = copyKeystroke(convention);
    if (!keystroke)
        co_return copy;
    QPointer<Clipboard> guard(&clipboard);
    // The shortcut that asked for the copy is often still held.
    co_await untilNoKeyIsHeld(keys);
    if (!guard)
        co_return copy;
    copy.previous = clipboard.snapshot();
    const quint64 mark = clipboard.setText(QString());
    co_await untilClipboardAsked(clipboard);
    if (!guard)
        co_return copy;
    // The server may tell of the application's copy before the clipboard has heard of it, and
    // what is read then is stale: the copy counts once its change notice came.
    const auto noticed = std::make_shared<bool>(false);
    const QMetaObject::Connection notices =
        QObject::connect(&clipboard, &Clipboard::changed, [noticed] { *noticed = true; });
    if (!keys.send(*keystroke)) {
        QObject::disconnect(notices);
        clipboard.restore(copy.previous);
        co_return copy;
    }
    // Taken as soon as the application's copy replaces our empty text. Polled: a wait on the
    // change signal with a time-out is not safe against a signal that comes after it.
    const auto deadline = std::chrono::steady_clock::now() + wait + kLateCopyLimit;
    while (guard && std::chrono::steady_clock::now() < deadline) {
        if (*noticed && !guard->isCurrent(mark)) {
            copy.text = guard->text();
            // An application that owned the clipboard before may empty it first and copy a
            // moment later (Writer's second copy did): only text ends the wait.
            if (!copy.text.isEmpty())
                break;
            *noticed = false;
        }
        co_await QCoro::sleepFor(kCopyPollInterval);
    }
    QObject::disconnect(notices);
    if (!guard)
        co_return SelectionCopy();
    if (copy.text.isEmpty())
        clipboard.restore(copy.previous);
    co_return copy;
}

} // namespace zelm
