#pragma once

#include <QFont>
#include <QStaticText>
#include <QString>

class QPainter;
class QPointF;
class QRectF;

namespace zelm {

// One line of text shaped once and drawn where QPainter::drawText(rect, alignment, text) puts it,
// in the painter's font: a widget painted again with the same text no longer shapes (and elides)
// it at every paint.
class ShapedLine {
public:
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);
    // The text elided at its end to the rect's whole width, as QFontMetrics::elidedText does.
    void drawElided(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);
    // The text elided at its end to `width`, as QFontMetricsF::elidedText does.
    void drawElided(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, qreal width);
    // Shapes `text` in `font` unless it already is, elided to `elideWidth` unless that is
    // negative; the advance of what is shown.
    qreal prepare(const QFont& font, const QString& text, qreal elideWidth = -1);
    // The prepared line with its top at `topLeft`, unclipped, where drawText would put it with
    // its baseline the font's ascent below.
    void drawPrepared(QPainter& painter, const QPointF& topLeft) const;

private:
    void paint(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text, qreal elideWidth);

    QString m_source;
    QFont m_font;
    qreal m_elideWidth = -1;
    bool m_shaped = false;
    QStaticText m_text;
    qreal m_advance = 0;
};

} // namespace zelm
