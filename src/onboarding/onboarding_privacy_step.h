#pragma once

#include "onboarding/onboarding_scrolling_step.h"

namespace zelm {

class OnboardingColumn;

// What happens to the user's voice and text: a dark promise card, three explanatory rows and a
// footnote, scrolling above a fixed "Continue" button when the window is too low for them.
class OnboardingPrivacyStep : public OnboardingScrollingStep {
    Q_OBJECT
public:
    OnboardingPrivacyStep(OnboardingScene& scene, Action onContinue, QGraphicsItem* parent = nullptr);

    OnboardingPrimaryButton* continueButton() const { return m_button; }

private:
    OnboardingColumn* m_content;
    OnboardingPrimaryButton* m_button;
};

} // namespace zelm
