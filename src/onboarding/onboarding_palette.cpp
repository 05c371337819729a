/*
 * Builds each text colour once, on first use, and returns a reference to that static; the dark
 * value is passed first.
 */
#include "onboarding/onboarding_palette.h"

namespace zelm {

const AdaptiveColor& OnboardingPalette::ink()
{
    static const AdaptiveColor color = adaptiveHexColor(QStringLiteral("FFFDFC"), QStringLiteral("131311"));
    return color;
}

const AdaptiveColor& OnboardingPalette::inkSecondary()
{
    static const AdaptiveColor color = adaptiveHexColor(QStringLiteral("9C958D"), QStringLiteral("8A827A"));
    return color;
}

} // namespace zelm
