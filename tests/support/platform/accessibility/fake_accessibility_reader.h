#pragma once

#include "platform/accessibility/accessibility_reader.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zelm {

// Answers what the test put in, optionally after a delay.
class FakeAccessibilityReader : public AccessibilityReader {
    Q_OBJECT
public:
    using AccessibilityReader::AccessibilityReader;

    QCoro::Task<AccessibilityTexts> texts(qint64 processId) override;
    QCoro::Task<std::optional<QString>> selectedText(qint64 processId) override;
    QCoro::Task<std::optional<QString>> textBeforeCaret(qint64 processId, std::chrono::milliseconds budget) override;

    void setTexts(AccessibilityTexts texts) { m_texts = std::move(texts); }
    void setSelectedText(std::optional<QString> text) { m_selected = std::move(text); }
    // The text before the caret, answered after `delay`, or nothing at the end of a shorter budget.
    void setTextBeforeCaret(std::optional<QString> text, std::chrono::milliseconds delay = {})
    {
        m_beforeCaret = std::move(text);
        m_beforeCaretDelay = delay;
    }
    QList<qint64> requestedProcesses() const { return m_requested; }

private:
    AccessibilityTexts m_texts;
    std::optional<QString> m_selected;
    std::optional<QString> m_beforeCaret;
    std::chrono::milliseconds m_beforeCaretDelay{};
    QList<qint64> m_requested;
};

} // namespace zelm
