#pragma once

#include "ui/color.h"

#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>

namespace zelm {

// A two-colour linear gradient between unit points of the rectangle it fills.
struct ThemeGradient {
    AdaptiveColor start;
    AdaptiveColor end;
    QPointF startPoint; // (0, 0) is the top leading corner, (1, 1) the bottom trailing one
    QPointF endPoint;

    QLinearGradient resolved(const QRectF& rect, bool dark) const;
};

// The one palette of the application: warm neutrals and an orange accent, each adaptive colour a
// pair of a dark and a light value, plus a few fixed colours and two gradients. Members are made
// on first use and shared.
class Theme {
public:
    Theme() = delete;

    static const AdaptiveColor& background();
    static const AdaptiveColor& surface();
    static const AdaptiveColor& surfaceMuted();
    static const AdaptiveColor& card();
    static const AdaptiveColor& hairline();
    static const AdaptiveColor& hairlineSoft();
    static const AdaptiveColor& ink();
    static const AdaptiveColor& inkSecondary();
    static const AdaptiveColor& inkTertiary();
    static const AdaptiveColor& accent();
    // Another name for accent(): the very same object.
    static const AdaptiveColor& tint();

    static const QColor& danger();
    static const QColor& success();
    static const QColor& shadow();
    static const QColor& warmLight();
    static const QColor& warm();
    static const QColor& warmDeep();

    static const ThemeGradient& backgroundGradient();
    static const ThemeGradient& accentGradient();
};

} // namespace zelm
