#include "ui/placeholder_text_edit.h"

#include "ui/placeholder_line_edit.h"

#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace zelm {

PlaceholderTextEdit::PlaceholderTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Only the changed lines are repainted as the text changes: the placeholder's area is asked
    // for when it comes or goes.
    connect(document(), &QTextDocument::contentsChanged, this, &PlaceholderTextEdit::updateWhenShowingChanges);
}

void PlaceholderTextEdit::setPlaceholder(const QString& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    describeByPlaceholder(*this, m_placeholder, placeholder);
    m_placeholder = placeholder;
    m_laidOutWidth = -1;
    m_shown = placeholderShows();
    viewport()->update();
}

bool PlaceholderTextEdit::placeholderShows() const
{
    // As QPlainTextEdit's own: hidden by any text, and by text being composed.
    const QTextBlock first = firstVisibleBlock();
    return !m_placeholder.isEmpty() && document()->isEmpty()
        && (!first.isValid() || !first.layout() || first.layout()->preeditAreaText().isEmpty());
}

void PlaceholderTextEdit::updateWhenShowingChanges()
{
    if (placeholderShows() == m_shown)
        return;
    m_shown = !m_shown;
    viewport()->update();
}

void PlaceholderTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    QPlainTextEdit::inputMethodEvent(event);
    updateWhenShowingChanges();
}

void PlaceholderTextEdit::layOut(const QFont& font, qreal width)
{
    if (width == m_laidOutWidth && font == m_laidOutFont)
        return;
    m_laidOutWidth = width;
    m_laidOutFont = font;
    m_lines.clear();
    // Broken and placed as drawText(rect, Qt::AlignTop | Qt::TextWordWrap) does: the leading
    // above each line, each line's top on a whole pixel.
    QString text = m_placeholder;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font).leading();
    const qreal ascent = QFontMetricsF(font).ascent();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // A shaped line puts its baseline the font's ascent below its top; the line's own ascent
        // is taller where a fallback font's glyph is.
        m_lines.append({text.mid(line.textStart(), line.textLength()), QPointF(line.x(), line.y() + line.ascent() - ascent), {}});
    }
}

void PlaceholderTextEdit::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!placeholderShows())
        return;
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    painter.setPen(palette().placeholderText().color());
    const int margin = int(document()->documentMargin());
    const QRectF area = QRectF(viewport()->rect()).adjusted(margin, margin, 0, 0);
    layOut(painter.font(), area.width());
    for (Line& line : m_lines) {
        line.shaped.prepare(painter.font(), line.text);
        line.shaped.drawPrepared(painter, area.topLeft() + line.topLeft);
    }
}

} // namespace zelm
