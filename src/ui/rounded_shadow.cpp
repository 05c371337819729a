#include "ui/rounded_shadow.h"

#include "ui/blur.h"

#include <QCache>
#include <QHashFunctions>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {
// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
qreal sigmaOf(qreal blurRadius)
{
    return blurRadius / 2;
}

// A shadow image: its size, corner radius and blur in device pixels, and its colour.
struct ShadowKey {
    QSize size;
    qreal cornerRadius;
    qreal sigma;
    QRgb color;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.size.width(), key.size.height(), key.cornerRadius, key.sigma, key.color);
}

// The blurred black silhouette of a shape of `size` device pixels, with the blur's margin
// around it, cached by size, corner radius and blur (all in device pixels).
QImage silhouette(QSize size, qreal cornerRadius, qreal sigma)
{
    static QCache<ShadowKey, QImage> cache(32);
    const ShadowKey key{size, cornerRadius, sigma, qRgb(0, 0, 0)};
    if (QImage* hit = cache.object(key))
        return *hit;
    const int margin = Blur::margin(sigma);
    QImage image(size.width() + 2 * margin, size.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(margin, margin, size.width(), size.height());
        const qreal r = std::min({cornerRadius, shape.width() / 2, shape.height() / 2});
        QPainterPath path;
        path.addRoundedRect(shape, r, r);
        p.fillPath(path, Qt::black);
    }
    image = Blur::gaussian(image, sigma);
    cache.insert(key, new QImage(image));
    return image;
}

// Draws `image` (device pixels) with its top left at `origin` (logical), stretched to `target`
// device pixels: the row and the column through `middle` repeat, the rest is drawn as it is.
void drawStretched(QPainter& painter, QPointF origin, const QImage& image, QSize target, QPoint middle, qreal dpr)
{
    const int xs[] = {0, middle.x(), middle.x() + 1, image.width()};
    const int ys[] = {0, middle.y(), middle.y() + 1, image.height()};
    const int extraX = target.width() - image.width();
    const int extraY = target.height() - image.height();
    for (int row = 0; row < 3; ++row) {
        const int top = ys[row] + (row == 2 ? extraY : 0);
        const int height = ys[row + 1] - ys[row] + (row == 1 ? extraY : 0);
        for (int column = 0; column < 3; ++column) {
            const int left = xs[column] + (column == 2 ? extraX : 0);
            const int width = xs[column + 1] - xs[column] + (column == 1 ? extraX : 0);
            if (width <= 0 || height <= 0)
                continue;
            const QRectF to(origin.x() + left / dpr, origin.y() + top / dpr, width / dpr, height / dpr);
            painter.drawImage(to, image, QRectF(xs[column], ys[row], xs[column + 1] - xs[column], ys[row + 1] - ys[row]));
        }
    }
}
} // namespace

void RoundedShadow::paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal blurRadius, QPointF offset,
                          const QColor& color)
{
    if (rect.width() <= 0 || rect.height() <= 0 || color.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = sigmaOf(blurRadius) * dpr;
    const int margin = Blur::margin(sigma);
    const QSize size = rect.size().toSize().expandedTo(QSize(1, 1));
    const QSize device(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    // Along a straight side, beyond the corners and the blur's reach, a shadow is the same
    // however long the side: a large shadow is the smallest one with such a stretch, drawn with
    // its middle row and column repeated. The first paint of a screen of cards then blurs one
    // small image instead of one the size of each card.
    const int core = qCeil(cornerRadius * dpr) + margin;
    const int side = 2 * core + 1;
    const bool integral = qFuzzyCompare(dpr, std::round(dpr));
    const bool stretch = integral && (device.width() > side || device.height() > side);
    const QSize made(stretch && device.width() > side ? side : device.width(),
                     stretch && device.height() > side ? side : device.height());
    QImage shadow = silhouette(made, cornerRadius * dpr, sigma);
    if (color.rgb() != qRgb(0, 0, 0)) {
        // Tinted copies are kept too: a coloured glow is repainted with whatever lies on it.
        static QCache<ShadowKey, QImage> tinted(16);
        const ShadowKey key{made, cornerRadius * dpr, sigma, color.rgb()};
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
    const QPointF origin(rect.left() - margin / dpr + offset.x(), rect.top() - margin / dpr + offset.y());
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    if (made == device) {
        painter.drawImage(QRectF(origin, QSizeF(shadow.size()) / dpr), shadow);
    } else {
        const QPoint middle(margin + std::min(core, made.width() / 2), margin + std::min(core, made.height() / 2));
        drawStretched(painter, origin, shadow, device + QSize(2 * margin, 2 * margin), middle, dpr);
    }
    painter.restore();
}

int RoundedShadow::spread(qreal blurRadius)
{
    // Two sigmas hold all of a soft shadow that shows.
    return qCeil(2 * sigmaOf(blurRadius));
}

} // namespace zelm
