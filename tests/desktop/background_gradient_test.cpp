#include "desktop/background_gradient.h"
#include "desktop/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

namespace zelm {
namespace {

// Copied from the kept image, the background gives the pixels the gradient filled in place
// gives, in either appearance, for the whole area or a part, at each pixel ratio; one size or
// appearance after another never shows an image kept for the one before.
TEST(BackgroundGradient, PaintsWhatTheGradientFillPaints)
{
    struct Case {
        const char* name;
        QSize size;
        bool dark;
        QRegion region;
        qreal dpr = 1;
    };
    const QSize window(744, 720);
    const Case cases[] = {
        {"light, whole", window, false, QRect(QPoint(), window)},
        {"dark, whole", window, true, QRect(QPoint(), window)},
        {"light again, two parts", window, false, QRegion(10, 20, 100, 300) + QRegion(400, 600, 344, 120)},
        {"another size", {600, 400}, false, QRect(0, 0, 600, 400)},
        {"pixel ratio 2, a part", {300, 200}, true, QRect(20, 30, 100, 120), 2},
        {"pixel ratio 2, whole", {300, 200}, true, QRect(0, 0, 300, 200), 2},
    };
    for (const Case& c : cases) {
        auto canvas = [&] {
            QImage image(c.size * c.dpr, QImage::Format_RGB32);
            image.setDevicePixelRatio(c.dpr);
            image.fill(Qt::magenta);
            return image;
        };
        QImage expected = canvas();
        {
            QPainter p(&expected);
            const QRectF area(QPointF(), c.size);
            p.setClipRegion(c.region);
            p.fillRect(area, Theme::backgroundGradient().resolved(area, c.dark));
        }
        for (int paint = 0; paint < 2; ++paint) {
            QImage actual = canvas();
            {
                QPainter p(&actual);
                paintBackgroundGradient(p, c.size, c.dark, c.region);
            }
            EXPECT_EQ(actual, expected) << c.name << ", paint " << paint;
        }
    }
}

} // namespace
} // namespace zelm
