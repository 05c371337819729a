#pragma once

#include "onboarding/onboarding_step_screen.h"

namespace zelm {

class OnboardingColumn;
class TwinkleField;

// The last screen: the orb in a field of twinkling stars, "You're ready!", a hint and the button
// that completes the onboarding.
class OnboardingReadyStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingReadyStep(OnboardingScene& scene, Action onFinish, QGraphicsItem* parent = nullptr);

    OnboardingPrimaryButton* finishButton() const { return m_button; }
    TwinkleField* twinkleField() const { return m_twinkle; }

protected:
    void layoutChildren() override;

private:
    OnboardingColumn* m_group;
    TwinkleField* m_twinkle = nullptr;
    OnboardingPrimaryButton* m_button;
};

} // namespace zelm
