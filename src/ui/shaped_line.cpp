/*
 * Draws one line of text from a cached QStaticText. The three public draw calls end in paint,
 * which has prepare shape the line, works out its top-left corner from the alignment and hands
 * over to drawPrepared. A caller that places lines itself calls prepare and then drawPrepared. The
 * cache holds a single entry, so an object switched between two texts shapes again at each switch.
 */
#include "ui/shaped_line.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace zelm {

void ShapedLine::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    paint(painter, rect, alignment, text, -1);
}

void ShapedLine::drawElided(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    // Cut down to whole pixels: a rect 80.7 wide elides to 80.
    paint(painter, rect, alignment, text, int(rect.width()));
}

void ShapedLine::drawElided(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, qreal width)
{
    // Clamped because a negative width means no elision: leftover space of -3 would otherwise show
    // the text whole.
    paint(painter, rect, alignment, text, std::max<qreal>(0, width));
}

qreal ShapedLine::prepare(const QFont& font, const QString& text, qreal elideWidth)
{
    // Compared with the source text, not the shown one, which differs once elided.
    if (!m_shaped || text != m_source || elideWidth != m_elideWidth || font != m_font) {
        m_source = text;
        m_font = font;
        m_elideWidth = elideWidth;
        const QString shown = elideWidth < 0 ? text : QFontMetricsF(font).elidedText(text, Qt::ElideRight, elideWidth);
        m_text = QStaticText(shown);
        m_text.setTextFormat(Qt::PlainText);
        m_text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out for an untransformed painter in this font; the painter given to drawPrepared
        // needs the same font, or Qt lays the text out again.
        m_text.prepare(QTransform(), font);
        m_advance = QFontMetricsF(font).horizontalAdvance(shown);
        m_shaped = true;
    }
    return m_advance;
}

void ShapedLine::drawPrepared(QPainter& painter, const QPointF& topLeft) const
{
    painter.drawStaticText(topLeft, m_text);
}

void ShapedLine::paint(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, qreal elideWidth)
{
    const QFont& font = painter.font();
    prepare(font, text, elideWidth);
    const QFontMetricsF metrics(font);
    qreal x = rect.left();
    // Neither flag means left. Centred, an advance of 40 in a rect 100 wide starting at 10 gives x
    // = 10 + 30 = 40.
    if (alignment & Qt::AlignHCenter)
        x += (rect.width() - m_advance) / 2;
    else if (alignment & Qt::AlignRight)
        x += rect.width() - m_advance;
    qreal y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y += (rect.height() - metrics.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        y += rect.height() - metrics.height();
    // Placed by its top: the baseline lies the font's ascent below, as for drawText, which also
    // clips what overflows the rect.
    const bool overflows = !rect.contains(QRectF(x, y, m_advance, metrics.height()));
    if (overflows) {
        // The clip costs a save and restore, so a line that fits goes without; intersecting keeps
        // the clip the caller had set.
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    drawPrepared(painter, QPointF(x, y));
    if (overflows)
        painter.restore();
}

} // namespace zelm
