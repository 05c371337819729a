#include "platform/input_synthesis/selection_copy.h"

#include "platform/clipboard/clipboard.h"

#include <QCoroTimer>
#include <QPointer>

namespace zelm {

QCoro::Task<QString> copySelectionByKeystroke(Clipboard& clipboard, SyntheticKeys& keys, KeystrokeConvention convention,
                                              std::chrono::milliseconds wait)
{
    const std::optional<ClipboardKeystroke> keystroke = copyKeystroke(convention);
    if (!keystroke)
        co_return clipboard.text(ClipboardMode::primary);
    QPointer<Clipboard> guard(&clipboard);
    const ClipboardSnapshot previous = clipboard.snapshot();
    clipboard.restore({});
    if (!keys.send(*keystroke)) {
        clipboard.restore(previous);
        co_return QString();
    }
    co_await QCoro::sleepFor(wait);
    if (!guard)
        co_return QString();
    const QString text = clipboard.text();
    if (text.isEmpty() && !previous.isEmpty())
        clipboard.restore(previous);
    co_return text;
}

} // namespace zelm
