#include "ui/rounded_shadow.h"

#include "ui/blur.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {
// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
qreal sigmaOf(qreal blurRadius)
{
    return blurRadius / 2;
}

// The blurred black silhouette, cached by its size in device pixels, corner radius and blur.
QImage silhouette(QSize size, qreal cornerRadius, qreal sigma, qreal dpr)
{
    static QCache<QString, QImage> cache(32);
    const QString key = QStringLiteral("%1x%2r%3s%4@%5").arg(size.width()).arg(size.height()).arg(cornerRadius).arg(sigma).arg(dpr);
    if (QImage* hit = cache.object(key))
        return *hit;
    const int margin = Blur::margin(sigma * dpr);
    QImage image(qCeil(size.width() * dpr) + 2 * margin, qCeil(size.height() * dpr) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(margin, margin, size.width() * dpr, size.height() * dpr);
        const qreal r = std::min({cornerRadius * dpr, shape.width() / 2, shape.height() / 2});
        QPainterPath path;
        path.addRoundedRect(shape, r, r);
        p.fillPath(path, Qt::black);
    }
    image = Blur::gaussian(image, sigma * dpr);
    image.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(image));
    return image;
}
} // namespace

void RoundedShadow::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal blurRadius, QPointF offset,
                          const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0 || color.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = sigmaOf(blurRadius);
    const QSize size = rect.size().toSize().expandedTo(QSize(1, 1));
    QImage shadow = silhouette(size, cornerRadius, sigma, dpr);
    if (color.rgb() != qRgb(0, 0, 0)) {
        // Tinted copies are kept too: a shadow under something that moves by itself (the orb's
        // glow) is repainted with each of its frames.
        static QCache<QString, QImage> tinted(16);
        const QString key = QStringLiteral("%1x%2r%3s%4@%5#%6")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(cornerRadius)
                                .arg(sigma)
                                .arg(dpr)
                                .arg(color.rgb());
        if (QImage* hit = tinted.object(key)) {
            shadow = *hit;
        } else {
            shadow = shadow.copy();
            {
                QPainter tint(&shadow);
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(shadow.rect(), QColor(color.rgb()));
            }
            tinted.insert(key, new QImage(shadow));
        }
    }
    const qreal margin = Blur::margin(sigma * dpr) / dpr;
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.drawImage(QPointF(rect.left() - margin + offset.x(), rect.top() - margin + offset.y()), shadow);
    painter.restore();
}

int RoundedShadow::spread(qreal blurRadius)
{
    // Two sigmas hold all of a soft shadow that shows.
    return qCeil(2 * sigmaOf(blurRadius));
}

} // namespace zelm
