#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace zelm {

// The round mark of a choosable row: an empty circle in `offColor` that gives way to a filled
// check in `onColor`, which grows in as `progress` goes from 0 to 1. `font` is the symbol font.
void paintSelectionMark(QPainter& painter, const QRectF& rect, const QFont& font, qreal progress,
                        const QColor& onColor, const QColor& offColor);

} // namespace zelm
