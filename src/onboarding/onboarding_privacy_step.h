#pragma once

#include "onboarding/onboarding_step_screen.h"

namespace zelm {

class OnboardingColumn;
class OnboardingScrollArea;

// What happens to the user's voice and text: a dark promise card, three explanatory rows and a
// footnote, scrolling above a fixed "Continue" button when the window is too low for them.
class OnboardingPrivacyStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingPrivacyStep(OnboardingScene& scene, Action onContinue, QGraphicsItem* parent = nullptr);

    OnboardingPrimaryButton* continueButton() const { return m_button; }
    qreal scrollOffset() const;
    qreal maximumScrollOffset() const;
    void scrollTo(qreal offset);

protected:
    void layoutChildren() override;

private:
    OnboardingColumn* m_content;
    OnboardingScrollArea* m_scroll;
    OnboardingPrimaryButton* m_button;
};

} // namespace zelm
