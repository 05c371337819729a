#pragma once

#include <QMetaType>

#include <array>
#include <optional>

namespace zelm {

// The onboarding steps in the order the flow shows them. The raw values are stored nowhere but
// drive the progress; ready is 10, not 9, so the last move jumps by 0.2.
enum class OnboardingStep {
    welcome = 0,
    keyboard = 1,
    privacy = 2,
    test = 3,
    language = 4,
    style = 5,
    features = 6,
    account = 7,
    notifications = 8,
    ready = 10,
};

inline constexpr std::array<OnboardingStep, 10> kAllOnboardingSteps{
    OnboardingStep::welcome,  OnboardingStep::keyboard, OnboardingStep::privacy,       OnboardingStep::test,
    OnboardingStep::language, OnboardingStep::style,    OnboardingStep::features,      OnboardingStep::account,
    OnboardingStep::notifications, OnboardingStep::ready,
};

constexpr int rawValue(OnboardingStep step)
{
    return static_cast<int>(step);
}

// The step with exactly this raw value.
std::optional<OnboardingStep> onboardingStepFromRawValue(int raw);
// Raw value / 10: 0 on welcome, 0.8 on notifications, 1.0 on ready.
double onboardingProgress(OnboardingStep step);
// The neighbours in the flow's order; nothing past either end.
std::optional<OnboardingStep> nextOnboardingStep(OnboardingStep step);
std::optional<OnboardingStep> previousOnboardingStep(OnboardingStep step);
// The step's name as the code spells it ("welcome", "notifications"...).
const char* onboardingStepName(OnboardingStep step);

} // namespace zelm

Q_DECLARE_METATYPE(zelm::OnboardingStep)
