#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace zelm {

// The soft drop shadow of a rounded rectangle, as the screens give it: a colour, a blur radius
// and an offset. The blurred silhouette is cached per size, so drawing it costs one image blit.
class RoundedShadow {
public:
    // Paints the shadow of `rect` (corner radius `cornerRadius`); it spreads about `blurRadius`
    // past the rectangle, so a widget keeps margins() free around its shape.
    static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal blurRadius, QPointF offset,
                      const QColor& color);
    // How far the shadow spreads past the rectangle on each side before the offset moves it.
    static int spread(qreal blurRadius);
};

} // namespace zelm
