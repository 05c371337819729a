#pragma once

#include "ui/shaped_line.h"

#include <QLineEdit>

namespace zelm {

// A screen reader reads QLineEdit's placeholder as the field's description: a field drawing its
// own placeholder gives it the new one, unless a description of another kind was set.
void describeByPlaceholder(QWidget& field, const QString& oldPlaceholder, const QString& placeholder);

// A line edit whose placeholder is drawn from a line shaped once, where QLineEdit draws its own:
// QLineEdit measures, elides and lays out its placeholder again at every paint.
class PlaceholderLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PlaceholderLineEdit(QWidget* parent = nullptr);

    // Shown while the text is empty, as QLineEdit::placeholderText is; that one stays empty.
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    QString m_placeholder;
    bool m_composing = false;
    ShapedLine m_shaped;
    // The placeholder's measured height in `m_measuredFont`.
    QFont m_measuredFont;
    int m_measuredHeight = -1;
};

} // namespace zelm
