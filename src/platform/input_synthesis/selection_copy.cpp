#include "platform/input_synthesis/selection_copy.h"

#include "platform/clock/completion.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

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

// Hears whether an application asks about the clipboard we just took, for the clipboard to
// remember, and tells a waiter. It listens until the question or the limit, and, when nobody
// waits, only until the clipboard changes again: the fetch of a paste that follows is no
// question about the change, while a watching application seen not to ask in time once (a slow
// one) is heard again here.
class ClipboardQuestion : public QObject {
public:
    ClipboardQuestion(Clipboard& clipboard, ClipboardFetcher application, std::chrono::milliseconds limit,
                      std::shared_ptr<Completion> waiter)
        : QObject(&clipboard)
        , m_clipboard(clipboard)
        , m_application(application)
        , m_waiter(std::move(waiter))
    {
        connect(&clipboard, &Clipboard::asked, this, [this](const ClipboardAsker& asker) {
            if (asker.is(m_application))
                end(true);
        });
        if (!m_waiter)
            connect(&clipboard, &Clipboard::changed, this, [this] { end(false); });
        QTimer::singleShot(limit, this, [this] { end(false); });
    }

    void end(bool asked)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_clipboard.noteAsksWhenTaken(m_application, asked);
        if (asked && m_waiter) {
            m_waiter->done = true;
            // From the event loop: not from inside the clipboard's handling of the request.
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter = m_waiter] { waiter->resume(); });
        }
        deleteLater();
    }

private:
    Clipboard& m_clipboard;
    ClipboardFetcher m_application;
    std::shared_ptr<Completion> m_waiter;
    bool m_ended = false;
};

} // namespace

QCoro::Task<void> untilNoKeyIsHeld(const SyntheticKeys& keys)
{
    for (int check = 0; check < kKeyReleaseChecks && keys.isKeyHeld(); ++check)
        co_await QCoro::sleepFor(kKeyReleaseInterval);
}

QCoro::Task<bool> untilClipboardAsked(Clipboard& clipboard, ClipboardFetcher application,
                                      std::chrono::milliseconds limit)
{
    const auto completion = std::make_shared<Completion>();
    const bool waits = clipboard.asksWhenTaken(application) != false;
    QPointer<ClipboardQuestion> question =
        new ClipboardQuestion(clipboard, application, limit, waits ? completion : nullptr);
    if (!waits)
        co_return false;
    co_await CompletionAwaiter(completion, QCoreApplication::instance(), CompletionAwaiter::Clock::now() + limit);
    const bool asked = completion->done.load();
    // Our deadline may come just before the question's own.
    if (question)
        question->end(asked);
    co_return asked;
}

QCoro::Task<SelectionCopy> copySelectionByKeystroke(Clipboard& clipboard, SyntheticKeys& keys,
                                                    KeystrokeConvention convention, ClipboardFetcher application,
                                                    std::chrono::milliseconds wait)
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
    co_await untilClipboardAsked(clipboard, application);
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
