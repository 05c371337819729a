#pragma once

#include "ui/color.h"

namespace zelm {

// The two text colours every onboarding screen is written in.
class OnboardingPalette {
public:
    OnboardingPalette() = delete;
    static const AdaptiveColor& ink();          // dark #FFFDFC, light #131311
    static const AdaptiveColor& inkSecondary(); // dark #9C958D, light #8A827A
};

} // namespace zelm
