/*
 * Answers accessibility reads from values stored beforehand, noting the process id first, so reads
 * that find nothing are recorded too. Only the caret read waits.
 */
#include "platform/accessibility/fake_accessibility_reader.h"

#include <QCoroTimer>

#include <algorithm>

namespace zelm {

QCoro::Task<AccessibilityTexts> FakeAccessibilityReader::texts(qint64 processId)
{
    m_requested.append(processId);
    // A copy: co_return would move a member out, and the next read would find it empty.
    AccessibilityTexts texts = m_texts;
    co_return texts;
}

QCoro::Task<std::optional<QString>> FakeAccessibilityReader::selectedText(qint64 processId)
{
    m_requested.append(processId);
    std::optional<QString> selected = m_selected;
    co_return selected;
}

QCoro::Task<std::optional<QString>> FakeAccessibilityReader::textBeforeCaret(qint64 processId,
                                                                              std::chrono::milliseconds budget)
{
    m_requested.append(processId);
    // Text and delay are copied before the wait, so a setter called meanwhile affects the next
    // read, not this one.
    std::optional<QString> before = m_beforeCaret;
    const std::chrono::milliseconds delay = m_beforeCaretDelay;
    if (delay > std::chrono::milliseconds::zero()) {
        // Sleeps for the shorter time: delay 300 with budget 100 waits 100 ms and answers nothing,
        // while a delay equal to the budget still gives the text.
        co_await QCoro::sleepFor(std::min(delay, budget));
        if (delay > budget)
            co_return std::nullopt;
    }
    co_return before;
}

} // namespace zelm
