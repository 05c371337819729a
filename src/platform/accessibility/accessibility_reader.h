#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zelm {

// The texts another application exposes to assistive technologies. Each list holds, in this
// order and when not empty: the name (title), the description, the value (text) and the help.
struct AccessibilityTexts {
    QStringList application;
    QStringList focusedWindow;
    QStringList focusedElement;
    QStringList focusedElementParent;

    // Every text in the order above, one space between them.
    QString joined() const;
    bool isEmpty() const;
    friend bool operator==(const AccessibilityTexts&, const AccessibilityTexts&) = default;
};

// Reads other applications through the accessibility bus. A read never blocks the caller's
// thread and gives what came within its budget.
class AccessibilityReader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBudget{200};

    using QObject::QObject;
    ~AccessibilityReader() override = default;

    // The texts of the application with this process id, its focused window, its focused element
    // and that element's parent.
    virtual QCoro::Task<AccessibilityTexts> texts(qint64 processId) = 0;
    // The selected text of that application's focused element; nothing when none was found.
    virtual QCoro::Task<std::optional<QString>> selectedText(qint64 processId) = 0;
    // The end of the text before the caret (before the selection, when there is one) in that
    // application's focused element, up to a few characters: empty at the start of the text,
    // nothing when it cannot be read within the budget. A read made ahead of need, that nobody
    // waits on yet, may be given more.
    virtual QCoro::Task<std::optional<QString>> textBeforeCaret(qint64 processId,
                                                                std::chrono::milliseconds budget = kBudget) = 0;

    // The reader of this session (AT-SPI), built on first use.
    static AccessibilityReader& shared();
};

} // namespace zelm
