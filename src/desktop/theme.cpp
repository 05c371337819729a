/*
 * Holds the palette as functions that build their colour on first use and return a reference to it
 * from then on. Adaptive colours carry a dark and a light value and are resolved when painting,
 * while plain ones look the same in both modes. Gradients are kept in unit coordinates, and
 * resolved() fits them to a rectangle.
 */
#include "desktop/theme.h"

#include "ui/color.h"

namespace zelm {

QLinearGradient ThemeGradient::resolved(const QRectF& rect, bool dark) const
{
    // Maps the unit square onto the rectangle: with left 10 and width 200, x 0.5 becomes 110.
    const auto at = [&rect](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(at(startPoint), at(endPoint));
    gradient.setColorAt(0, start.resolved(dark));
    gradient.setColorAt(1, end.resolved(dark));
    return gradient;
}

namespace {
// Gives both modes the same colour, for gradient ends that ignore the dark flag.
AdaptiveColor fixed(const QColor& color)
{
    return {color, color};
}
} // namespace

// The dark value comes first, the light one second; swapping them still compiles. The local static
// lives until exit, so callers may keep the reference.
#define ZELM_ADAPTIVE(name, darkHex, lightHex)                                                                         \
    const AdaptiveColor& Theme::name()                                                                                 \
    {                                                                                                                  \
        static const AdaptiveColor color = adaptiveHexColor(QStringLiteral(darkHex), QStringLiteral(lightHex));     \
        return color;                                                                                                  \
    }

ZELM_ADAPTIVE(background, "131311", "EEEAE7")
ZELM_ADAPTIVE(surface, "1D1C1A", "FFFDFC")
ZELM_ADAPTIVE(surfaceMuted, "262421", "F6F3F0")
ZELM_ADAPTIVE(card, "201F1D", "FFFFFF")
ZELM_ADAPTIVE(hairline, "1FFFFFFF", "14131311")
ZELM_ADAPTIVE(hairlineSoft, "14FFFFFF", "0A131311")
ZELM_ADAPTIVE(ink, "FFFDFC", "131311")
ZELM_ADAPTIVE(inkSecondary, "B3ACA5", "6B6560")
ZELM_ADAPTIVE(inkTertiary, "6E6862", "A29B93")
ZELM_ADAPTIVE(accent, "E86A44", "E45B33")
#undef ZELM_ADAPTIVE

const AdaptiveColor& Theme::tint()
{
    // Returns the same object as accent(), so a change there reaches both.
    return accent();
}

const QColor& Theme::danger()
{
    static const QColor color = colorFromHex(QStringLiteral("D4453B"));
    return color;
}

const QColor& Theme::success()
{
    static const QColor color = colorFromHex(QStringLiteral("2E8B5F"));
    return color;
}

const QColor& Theme::shadow()
{
    // A fixed, mostly transparent near-black, used unchanged in dark mode.
    static const QColor color = withOpacity(colorFromHex(QStringLiteral("131311")), 0.07);
    return color;
}

const QColor& Theme::warmLight()
{
    // Components run from 0 to 1, unlike the hex colours above.
    static const QColor color = QColor::fromRgbF(0.96f, 0.80f, 0.65f, 1.0f);
    return color;
}

const QColor& Theme::warm()
{
    static const QColor color = QColor::fromRgbF(0.94f, 0.72f, 0.55f, 1.0f);
    return color;
}

const QColor& Theme::warmDeep()
{
    static const QColor color = QColor::fromRgbF(0.76f, 0.42f, 0.24f, 1.0f);
    return color;
}

const ThemeGradient& Theme::backgroundGradient()
{
    // Runs straight down the middle: a 400 by 260 area at the origin gets a line from (200, 0) to
    // (200, 260).
    static const ThemeGradient gradient{adaptiveHexColor(QStringLiteral("161513"), QStringLiteral("FFFDFC")),
                                        adaptiveHexColor(QStringLiteral("111010"), QStringLiteral("EEEAE7")),
                                        QPointF(0.5, 0), QPointF(0.5, 1)};
    return gradient;
}

const ThemeGradient& Theme::accentGradient()
{
    // Runs from the top left to the bottom right corner, so its angle follows the shape of the
    // rectangle.
    static const ThemeGradient gradient{fixed(colorFromHex(QStringLiteral("EC6A3F"))),
                                        fixed(colorFromHex(QStringLiteral("D94E27"))), QPointF(0, 0), QPointF(1, 1)};
    return gradient;
}

} // namespace zelm
