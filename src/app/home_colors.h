/*
 * Holds two text colours, each built from its pair of hex strings on first call and returned by
 * reference to a function-local static, so callers share one instance.
 */
#pragma once

#include "ui/color.h"

namespace zelm {

// The text colours of the home screen.
struct HomeColors {
    static const AdaptiveColor& ink();
    static const AdaptiveColor& inkSoft();
};

inline const AdaptiveColor& HomeColors::ink()
{
    static const AdaptiveColor color = adaptiveHexColor(QStringLiteral("FFFDFC"), QStringLiteral("131311"));
    return color;
}

inline const AdaptiveColor& HomeColors::inkSoft()
{
    static const AdaptiveColor color = adaptiveHexColor(QStringLiteral("9C958D"), QStringLiteral("8A827A"));
    return color;
}

} // namespace zelm
