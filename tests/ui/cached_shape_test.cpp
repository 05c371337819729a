/*
 * Paints translucent ellipses through drawCachedShape and again directly with a QPainter, and
 * expects identical images. The cases run in order within one process, so each meets the drawings
 * kept from earlier ones.
 */
#include "ui/cached_shape.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace zelm {
namespace {

QImage drawn(const QString& key, const QSize& size, const QColor& colour)
{
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    // The callback draws from the origin and the point (5, 5) places the result, matching the
    // translate(5, 5) of the in-place drawing.
    drawCachedShape(painter, QPoint(5, 5), size, key, [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(QPointF(), size));
    });
    return target;
}

// A kept drawing is reused only for the same key and size; each is what drawing in place gives.
TEST(CachedShape, EachKeyAndSizeKeepsItsOwnDrawing)
{
    struct Case {
        QString key;
        QSize size;
        QColor colour;
    };
    // The third case differs from the first only in size, and the last repeats the first after two
    // others have come between.
    const Case cases[] = {
        {QStringLiteral("disc|red"), {20, 20}, QColor(255, 0, 0, 120)},
        {QStringLiteral("disc|blue"), {20, 20}, QColor(0, 0, 255, 200)},
        {QStringLiteral("disc|red"), {30, 12}, QColor(255, 0, 0, 120)},
        {QStringLiteral("disc|red"), {20, 20}, QColor(255, 0, 0, 120)},
    };
    for (const Case& c : cases) {
        QImage inPlace(40, 40, QImage::Format_ARGB32_Premultiplied);
        inPlace.fill(Qt::white);
        {
            QPainter p(&inPlace);
            p.translate(5, 5);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(c.colour);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(QPointF(), c.size));
        }
        EXPECT_EQ(drawn(c.key, c.size, c.colour), inPlace) << qPrintable(c.key) << " " << c.size.width();
    }
}

} // namespace
} // namespace zelm
