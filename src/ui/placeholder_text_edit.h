#pragma once

#include "ui/shaped_line.h"

#include <QList>
#include <QPlainTextEdit>

namespace zelm {

// A plain-text editor whose placeholder is wrapped and shaped once per width and font, and drawn
// where QPlainTextEdit draws its own: that one lays out its placeholder again at every paint.
class PlaceholderTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlaceholderTextEdit(QWidget* parent = nullptr);

    // Shown while the document is empty, as QPlainTextEdit::placeholderText is; that one stays
    // empty.
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool placeholderShows() const;
    void updateWhenShowingChanges();
    // Wraps the placeholder as QPainter::drawText wraps it in `width`, unless it already is.
    void layOut(const QFont& font, qreal width);

    QString m_placeholder;
    bool m_shown = false;
    QFont m_laidOutFont;
    qreal m_laidOutWidth = -1;
    struct Line {
        QString text;
        QPointF topLeft; // where its shaped line goes, from the text area's top left
        ShapedLine shaped;
    };
    QList<Line> m_lines;
};

} // namespace zelm
