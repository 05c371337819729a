#pragma once

#include "platform/accessibility/accessibility_reader.h"

#include <memory>

namespace zelm {

// AT-SPI on a worker thread of its own, each read bounded by a deadline; the selected text falls
// back to the PRIMARY selection when the application that owns it is the one asked about.
class AtspiAccessibilityReader : public AccessibilityReader {
    Q_OBJECT
public:
    explicit AtspiAccessibilityReader(std::chrono::milliseconds budget = kBudget,
                                      QObject* parent = nullptr);
    ~AtspiAccessibilityReader() override;

    QCoro::Task<AccessibilityTexts> texts(qint64 processId) override;
    QCoro::Task<std::optional<QString>> selectedText(qint64 processId) override;
    QCoro::Task<std::optional<QString>> textBeforeCaret(qint64 processId, std::chrono::milliseconds budget) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelm
