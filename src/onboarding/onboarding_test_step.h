#pragma once

#include "onboarding/onboarding_step_screen.h"

#include <memory>

namespace zelm {

class OnboardingColumn;
class OnboardingDictationDemo;
class OnboardingStatusChip;
class OnboardingText;
class TestOrbButton;
class TranscriptCard;
struct OnboardingServices;

// The first live dictation: tap the orb, speak, watch the words come, tap again and see them
// polished. "Continue" opens once a dictation has ended with text. Leaving the step stops the
// microphone and the recogniser.
class OnboardingTestStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingTestStep(OnboardingScene& scene, const OnboardingServices& services, Action onContinue,
                       QGraphicsItem* parent = nullptr);
    ~OnboardingTestStep() override;

    OnboardingDictationDemo& demo() const { return *m_demo; }
    bool hasTested() const { return m_hasTested; }
    QString statusText() const;
    QString placeholderText() const;
    // A tap on the orb: stops and polishes while listening, starts otherwise.
    void tapOrb();

protected:
    void layoutChildren() override;
    void left() override;

private:
    void refresh();
    void markTestedIfDone();

    OnboardingDictationDemo* m_demo;
    bool m_hasTested = false;
    OnboardingColumn* m_top;
    TranscriptCard* m_card;
    OnboardingColumn* m_middle;
    TestOrbButton* m_orb;
    OnboardingText* m_status = nullptr;
    OnboardingText* m_error;
    OnboardingColumn* m_bottom;
    OnboardingStatusChip* m_chip;
    OnboardingPrimaryButton* m_continue;
    std::unique_ptr<AnimatedValue> m_statusFade;
};

} // namespace zelm
