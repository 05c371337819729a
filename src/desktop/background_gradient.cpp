#include "desktop/background_gradient.h"

#include "desktop/theme.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>

#include <array>

namespace zelm {

namespace {
struct KeptGradient {
    QImage image;
    bool dark = false;
};

// The two images painted last: a window's tab area and its screens, or both appearances while
// they change over.
const QImage& keptGradient(const QSize& size, bool dark, qreal dpr)
{
    static std::array<KeptGradient, 2> kept;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const KeptGradient& entry = kept[i];
        if (!entry.image.isNull() && entry.dark == dark && entry.image.size() == size * dpr && entry.image.devicePixelRatio() == dpr) {
            if (i > 0)
                std::swap(kept[0], kept[i]);
            return kept[0].image;
        }
    }
    std::swap(kept[0], kept[1]);
    // Opaque, so a copy of it is a plain blit, with no blending.
    QImage image(size * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    {
        QPainter p(&image);
        const QRectF area(QPointF(), size);
        p.fillRect(area, Theme::backgroundGradient().resolved(area, dark));
    }
    kept[0] = {std::move(image), dark};
    return kept[0].image;
}
} // namespace

void paintBackgroundGradient(QPainter& painter, const QSize& size, bool dark, const QRegion& region)
{
    if (size.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& image = keptGradient(size, dark, dpr);
    // Rectangle by rectangle, each its own clip: a copy of what is asked for, never a fill.
    painter.save();
    for (const QRect& area : region) {
        painter.setClipRect(area);
        painter.drawImage(area.topLeft(), image, QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr));
    }
    painter.restore();
}

} // namespace zelm
