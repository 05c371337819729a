#include "platform/input_synthesis/selection_copy.h"

#include <QCoroTimer>
#include <QPointer>

namespace zelm {

namespace {

// How much longer a copy that has not landed after the wait is given: a busy application answers
// the keystroke late, and without its copy the selection would be taken for empty.
constexpr int kLateCopyChecks = 60;
constexpr std::chrono::milliseconds kLateCopyInterval{25};
// How long the shortcut's key may still be held before the copy goes anyway (a key stuck down).
constexpr int kKeyReleaseChecks = 100;
constexpr std::chrono::milliseconds kKeyReleaseInterval{10};

} // namespace

QCoro::Task<void> untilNoKeyIsHeld(const SyntheticKeys& keys)
{
    for (int check = 0; check < kKeyReleaseChecks && keys.isKeyHeld(); ++check)
        co_await QCoro::sleepFor(kKeyReleaseInterval);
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
    if (!keys.send(*keystroke)) {
        clipboard.restore(copy.previous);
        co_return copy;
    }
    co_await QCoro::sleepFor(wait);
    for (int late = 0; late < kLateCopyChecks && guard && guard->isCurrent(mark); ++late)
        co_await QCoro::sleepFor(kLateCopyInterval);
    if (!guard)
        co_return SelectionCopy();
    if (!clipboard.isCurrent(mark))
        copy.text = clipboard.text();
    if (copy.text.isEmpty())
        clipboard.restore(copy.previous);
    co_return copy;
}

} // namespace zelm
