/*
 * Maps steps to and from raw values, progress and names, and finds their neighbours. The
 * neighbours come from positions in kAllOnboardingSteps, not from adding to raw values, because
 * those have a gap.
 */
#include "onboarding/onboarding_step.h"

#include <algorithm>

namespace zelm {

// Looks through the known steps instead of casting, so 8 gives notifications and 10 gives ready,
// while 9 gives nullopt.
std::optional<OnboardingStep> onboardingStepFromRawValue(int raw)
{
    for (OnboardingStep step : kAllOnboardingSteps)
        if (rawValue(step) == raw)
            return step;
    return std::nullopt;
}

double onboardingProgress(OnboardingStep step)
{
    return double(rawValue(step)) / 10.0;
}

std::optional<OnboardingStep> nextOnboardingStep(OnboardingStep step)
{
    const auto it = std::find(kAllOnboardingSteps.begin(), kAllOnboardingSteps.end(), step);
    // The test for a missing step comes first, since it + 1 may not be formed from end().
    if (it == kAllOnboardingSteps.end() || it + 1 == kAllOnboardingSteps.end())
        return std::nullopt;
    return *(it + 1);
}

std::optional<OnboardingStep> previousOnboardingStep(OnboardingStep step)
{
    const auto it = std::find(kAllOnboardingSteps.begin(), kAllOnboardingSteps.end(), step);
    if (it == kAllOnboardingSteps.end() || it == kAllOnboardingSteps.begin())
        return std::nullopt;
    return *(it - 1);
}

const char* onboardingStepName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return "welcome";
    case OnboardingStep::keyboard:
        return "keyboard";
    case OnboardingStep::privacy:
        return "privacy";
    case OnboardingStep::test:
        return "test";
    case OnboardingStep::language:
        return "language";
    case OnboardingStep::style:
        return "style";
    case OnboardingStep::features:
        return "features";
    case OnboardingStep::account:
        return "account";
    case OnboardingStep::notifications:
        return "notifications";
    case OnboardingStep::ready:
        return "ready";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // about a new step that has no name.
    return "";
}

} // namespace zelm
