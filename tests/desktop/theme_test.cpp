/*
 * Pins the app's palette to exact values, so a change of colour has to be made here as well.
 * Adaptive colours are resolved for dark and for light, fixed ones are read directly, and
 * gradients are resolved against a rectangle, which gives their end points along with their
 * colours.
 */
#include "desktop/theme.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(Theme, AdaptiveColoursInBothAppearances)
{
    // Values are written 0xAARRGGBB, so the hairlines are translucent: 0x1F is 31 of 255, about 12
    // percent.
    struct Case {
        const char* name;
        const AdaptiveColor& color;
        QRgb dark;
        QRgb light;
    };
    const Case cases[] = {
        {"background", Theme::background(), 0xFF131311, 0xFFEEEAE7},
        {"surface", Theme::surface(), 0xFF1D1C1A, 0xFFFFFDFC},
        {"surfaceMuted", Theme::surfaceMuted(), 0xFF262421, 0xFFF6F3F0},
        {"card", Theme::card(), 0xFF201F1D, 0xFFFFFFFF},
        {"hairline", Theme::hairline(), 0x1FFFFFFF, 0x14131311},
        {"hairlineSoft", Theme::hairlineSoft(), 0x14FFFFFF, 0x0A131311},
        {"ink", Theme::ink(), 0xFFFFFDFC, 0xFF131311},
        {"inkSecondary", Theme::inkSecondary(), 0xFFB3ACA5, 0xFF6B6560},
        {"inkTertiary", Theme::inkTertiary(), 0xFF6E6862, 0xFFA29B93},
        {"accent", Theme::accent(), 0xFFE86A44, 0xFFE45B33},
        {"tint", Theme::tint(), 0xFFE86A44, 0xFFE45B33},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.resolved(true).rgba(), c.dark) << c.name;
        EXPECT_EQ(c.color.resolved(false).rgba(), c.light) << c.name;
    }
    // Comparing addresses shows that tint is the same object as accent, not a copy with equal
    // values.
    EXPECT_EQ(&Theme::tint(), &Theme::accent());
}

TEST(Theme, FixedColours)
{
    EXPECT_EQ(Theme::danger().rgba(), 0xFFD4453Bu);
    EXPECT_EQ(Theme::success().rgba(), 0xFF2E8B5Fu);
    // rgb() reports full opacity whatever the alpha is, so the alpha is checked apart.
    EXPECT_EQ(Theme::shadow().rgb(), 0xFF131311u);
    EXPECT_NEAR(Theme::shadow().alphaF(), 0.07, 0.003);
    // An 8-bit channel moves in steps of about 0.0039, so rounding is off by at most about 0.002,
    // within the 0.003 allowed.
    const auto near = [](const QColor& c, double r, double g, double b) {
        return std::abs(c.redF() - r) < 0.003 && std::abs(c.greenF() - g) < 0.003 && std::abs(c.blueF() - b) < 0.003
            && c.alpha() == 255;
    };
    EXPECT_TRUE(near(Theme::warmLight(), 0.96, 0.80, 0.65));
    EXPECT_TRUE(near(Theme::warm(), 0.94, 0.72, 0.55));
    EXPECT_TRUE(near(Theme::warmDeep(), 0.76, 0.42, 0.24));
}

TEST(Theme, GradientsSpanTheirRectangle)
{
    const QRectF rect(10, 20, 100, 200);
    const QLinearGradient background = Theme::backgroundGradient().resolved(rect, true);
    // The background runs straight down the middle: x is 10 + 100 / 2 = 60, and y goes from 20 to
    // 20 + 200 = 220. The accent gradient below runs from corner to corner instead.
    EXPECT_EQ(background.start(), QPointF(60, 20));
    EXPECT_EQ(background.finalStop(), QPointF(60, 220));
    EXPECT_EQ(background.stops().front().second.rgba(), 0xFF161513u);
    EXPECT_EQ(background.stops().back().second.rgba(), 0xFF111010u);
    const QLinearGradient light = Theme::backgroundGradient().resolved(rect, false);
    EXPECT_EQ(light.stops().front().second.rgba(), 0xFFFFFDFCu);
    EXPECT_EQ(light.stops().back().second.rgba(), 0xFFEEEAE7u);

    for (bool dark : {false, true}) {
        const QLinearGradient accent = Theme::accentGradient().resolved(rect, dark);
        EXPECT_EQ(accent.start(), QPointF(10, 20));
        EXPECT_EQ(accent.finalStop(), QPointF(110, 220));
        EXPECT_EQ(accent.stops().front().second.rgba(), 0xFFEC6A3Fu);
        EXPECT_EQ(accent.stops().back().second.rgba(), 0xFFD94E27u);
    }
}

} // namespace
} // namespace zelm
