/*
 * Compares ShapedLine with QPainter::drawText pixel for pixel. Each case is drawn once by drawText
 * into a small transparent image, then twice by a single ShapedLine into images set up the same
 * way, and the results must be equal. That one ShapedLine lives through the whole table, so what
 * it keeps from one case meets the different text, font or rect of the next.
 */
#include "ui/fonts.h"
#include "ui/shaped_line.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

namespace zelm {
namespace {

QImage painted(const std::function<void(QPainter&)>& draw)
{
    // Large enough for every rect in the table; the widest ends at x = 220 and the tallest at y =
    // 48. Both sides share this size, the pen and the render hints, so a difference can come only
    // from the drawing call.
    QImage image(220, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(20, 30, 40));
    draw(painter);
    return image;
}

// Drawn from its kept shape, a line lands on the pixels drawText gives it, elided or not, and a
// change of text, font or width after a paint shows the new one.
TEST(ShapedLine, PaintsWhatDrawTextPaints)
{
    ASSERT_TRUE(Fonts::load());
    struct Case {
        const char* name;
        QFont font;
        QRectF rect;
        Qt::Alignment alignment;
        QString text;
        bool elide;
        qreal elideWidth = -1; // elided to this width rather than the rect's
    };
    const QString label = QStringLiteral("Dictionary of personal words");
    const Case cases[] = {
        {"left, centred vertically", Fonts::text(14.5, QFont::Medium), {12.5, 3, 180, 40}, Qt::AlignLeft | Qt::AlignVCenter, label, false},
        {"overflowing, clipped", Fonts::text(14.5, QFont::Medium), {12.5, 3, 120, 12}, Qt::AlignLeft | Qt::AlignVCenter, label, false},
        {"centred", Fonts::text(13, QFont::DemiBold), {0, 0, 220, 37}, Qt::AlignCenter, QStringLiteral("Add word"), false},
        {"elided", Fonts::text(14.5, QFont::DemiBold), {30.25, 0, 96, 48}, Qt::AlignLeft | Qt::AlignVCenter, label, true},
        {"not elided when it fits", Fonts::text(14.5), {30, 0, 190, 48}, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Notes"), true},
        {"a symbol", Fonts::symbol(15), {10, 0, 24, 40}, Qt::AlignCenter, QStringLiteral("\ue8b8"), false},
        {"right, bottom", Fonts::text(12), {0, 0, 200, 44}, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("12 words"), false},
        {"elided to a fraction of a point", Fonts::text(15), {10.5, 0, 150.6, 48}, Qt::AlignRight | Qt::AlignVCenter, label, true, 121.7},
    };
    // Must stay outside the loop: a fresh object per case would never have an outdated shape to
    // replace.
    ShapedLine reused;
    for (const Case& c : cases) {
        QString shown = c.text;
        // drawText gets text that is already shortened, while drawElided below gets the full text
        // and has to reach the same cut itself. A width such as 121.7 needs the floating-point
        // metrics, as the integer ones would measure against 121.
        if (c.elideWidth >= 0)
            shown = QFontMetricsF(c.font).elidedText(c.text, Qt::ElideRight, c.elideWidth);
        else if (c.elide)
            shown = QFontMetrics(c.font).elidedText(c.text, Qt::ElideRight, int(c.rect.width()));
        const QImage expected = painted([&](QPainter& p) {
            p.setFont(c.font);
            p.drawText(c.rect, int(c.alignment), shown);
        });
        // The first pass follows a different case, the second repeats the same input.
        for (int paint = 0; paint < 2; ++paint) {
            const QImage actual = painted([&](QPainter& p) {
                p.setFont(c.font);
                if (c.elideWidth >= 0)
                    reused.drawElided(p, c.rect, c.alignment, c.text, c.elideWidth);
                else if (c.elide)
                    reused.drawElided(p, c.rect, c.alignment, c.text);
                else
                    reused.draw(p, c.rect, c.alignment, c.text);
            });
            EXPECT_EQ(actual, expected) << c.name << ", paint " << paint;
        }
    }
}

} // namespace
} // namespace zelm
