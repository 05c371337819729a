/*
 * Draws a key's label centred in its cap, first reducing the point size in proportion when the
 * label is wider than the room between the insets.
 */
#include "desktop/dictation_key_glyph.h"

#include "desktop/key_labels.h"
#include "ui/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace zelm {

namespace {

// Room left on either side of the label inside its cap.
constexpr qreal kCapInset = 5;

} // namespace

qreal fittingPointSize(const QString& text, qreal width, qreal pointSize, QFont::Weight weight)
{
    const qreal natural = QFontMetricsF(Fonts::text(pointSize, weight)).horizontalAdvance(text);
    // A text without width, such as an empty one, returns early and is never divided by.
    if (natural <= width || natural <= 0)
        return pointSize;
    // A text 40 wide at 12 points gets 9 points for a width of 30. The floor of 1 keeps the size
    // valid even when the insets leave no width.
    return std::max(1.0, pointSize * width / natural);
}

void paintDictationKeyGlyph(QPainter& painter, const QRectF& rect, MacDictationKey key, qreal pointSize,
                            QFont::Weight weight, const QColor& color)
{
    const QString cap = dictationKeyCap(key);
    painter.save();
    painter.setPen(color);
    painter.setFont(Fonts::text(fittingPointSize(cap, rect.width() - 2 * kCapInset, pointSize, weight), weight));
    painter.drawText(rect, Qt::AlignCenter, cap);
    painter.restore();
}

} // namespace zelm
