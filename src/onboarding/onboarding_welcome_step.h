#pragma once

#include "onboarding/onboarding_step_screen.h"

namespace zelm {

class OnboardingColumn;

// The first screen: the warm orb, "Let's set up" with the product name in shimmering dots, a
// two-line promise and the "Set up" button.
class OnboardingWelcomeStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingWelcomeStep(OnboardingScene& scene, Action onContinue, QGraphicsItem* parent = nullptr);

    OnboardingPrimaryButton* continueButton() const { return m_button; }

protected:
    void layoutChildren() override;

private:
    OnboardingColumn* m_group;
    OnboardingPrimaryButton* m_button;
};

} // namespace zelm
