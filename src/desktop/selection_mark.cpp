/*
 * Paints a selection mark by cross-fading two symbol glyphs, the circle alone at progress 0 and
 * the check alone at 1.
 */
#include "desktop/selection_mark.h"

#include "ui/symbols.h"

#include <QPainter>

namespace zelm {

void paintSelectionMark(QPainter& painter, const QRectF& rect, const QFont& font, qreal progress,
                        const QColor& onColor, const QColor& offColor)
{
    progress = std::clamp(progress, 0.0, 1.0);
    painter.save();
    const qreal base = painter.opacity();
    painter.setFont(font);
    if (progress < 1) {
        painter.setOpacity(base * (1 - progress));
        painter.setPen(offColor);
        painter.drawText(rect, Qt::AlignCenter, Symbols::text(u"circle"));
    }
    if (progress > 0) {
        painter.setOpacity(base * progress);
        // Halfway, the check has 0.8 of its size and half its opacity. Scaling works about the
        // origin, so the translations move the centre there and back.
        const qreal scale = 0.6 + 0.4 * progress;
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
        painter.setPen(onColor);
        painter.drawText(rect, Qt::AlignCenter, Symbols::text(u"checkmark.circle.fill"));
    }
    painter.restore();
}

} // namespace zelm
