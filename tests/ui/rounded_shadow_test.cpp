#include "common/image_difference.h"
#include "ui/blur.h"
#include "ui/rounded_shadow.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

namespace zelm {
namespace {

// What a shadow is: the shape filled black, blurred whole, drawn at its alpha.
QImage blurredWhole(QSizeF size, qreal corner, qreal blurRadius, QPointF at, QSize canvas, qreal alpha)
{
    const qreal sigma = blurRadius / 2;
    const int margin = Blur::margin(sigma);
    QImage shape(size.toSize() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal r = std::min({corner, size.width() / 2, size.height() / 2});
        path.addRoundedRect(QRectF(QPointF(margin, margin), size), r, r);
        p.fillPath(path, Qt::black);
    }
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    QPainter p(&out);
    p.setOpacity(alpha);
    p.drawImage(at - QPointF(margin, margin), Blur::gaussian(shape, sigma));
    return out;
}

// A long card, a tall one, one long only one way, and one too small to stretch: each looks as if
// it had been blurred whole, though large ones are drawn from a small blur stretched.
TEST(RoundedShadowTest, LooksTheSameAsTheWholeShapeBlurredAtAnySize)
{
    struct Case {
        QSizeF size;
        qreal corner;
        qreal blur;
    };
    for (const Case& c : {Case{{420, 160}, 16, 24}, Case{{90, 380}, 12, 10}, Case{{300, 40}, 20, 8}, Case{{40, 30}, 8, 12}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()).toStdString());
        const QSize canvas = (c.size + QSizeF(120, 120)).toSize();
        const QPointF at(50, 44);
        QImage drawn(canvas, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            RoundedShadow::paint(p, QRectF(at, c.size), c.corner, c.blur, QPointF(0, 6), QColor(0, 0, 0, 90));
        }
        EXPECT_LE(test::largestDifference(drawn, blurredWhole(c.size, c.corner, c.blur, at + QPointF(0, 6), canvas, 90 / 255.0)), 1);
    }
}

} // namespace
} // namespace zelm
