/*
 * Renders a shape once into an off-screen image, then copies the pixmap that Qt's cache holds for
 * the same key, size and pixel ratio.
 */
#include "ui/cached_shape.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

namespace zelm {

void drawCachedShape(QPainter& painter, const QPoint& topLeft, const QSize& size, const QString& key,
                     const std::function<void(QPainter&)>& paint)
{
    if (size.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString fullKey = QStringLiteral("zelm.shape|%1|%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(fullKey, &pixmap)) {
        // Sized in device pixels: 10x10 at a ratio of 1.5 gives a 15x15 image, in which paint
        // still draws in logical units.
        QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            // Scoped so that the painter ends before the image is moved from.
            QPainter imagePainter(&image);
            paint(imagePainter);
        }
        pixmap = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(fullKey, pixmap);
    }
    painter.drawPixmap(topLeft, pixmap);
}

} // namespace zelm
