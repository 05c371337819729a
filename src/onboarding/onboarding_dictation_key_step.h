#pragma once

#include "onboarding/onboarding_scrolling_step.h"
#include "settings/settings_enums.h"

#include <map>

namespace zelm {

class AccessibilityTrust;
class AccessibilityTrustPoll;
class AppSettings;
class OnboardingChoiceRow;
class OnboardingStatusChip;
class OnboardingText;
struct OnboardingServices;

// The dictation key and the one permission: the three keys as rows (a tap stores the key at
// once), and the Accessibility card whose trust is polled once a second while the step is on
// screen; when it turns on, push-to-talk starts so dictation works at once.
class OnboardingDictationKeyStep : public OnboardingScrollingStep {
    Q_OBJECT
public:
    OnboardingDictationKeyStep(OnboardingScene& scene, const OnboardingServices& services, Action onContinue,
                               QGraphicsItem* parent = nullptr);
    ~OnboardingDictationKeyStep() override;

    bool accessibilityGranted() const { return m_granted; }
    OnboardingChoiceRow* row(MacDictationKey key) const { return m_rows.at(key); }
    // The physical keys that stand for fn here, as the tip names them.
    static QString fnKeysText();

    // A tap on a key row.
    void select(MacDictationKey key);
    // One look at the trust (the poll's step).
    void pollAccessibility();

protected:
    void left() override;

protected:
    void layoutChildren() override;

private:
    static constexpr qreal kHeaderTop = 18;

    void syncSelection(bool animated);
    void setGranted(bool granted, bool animated);

    AppSettings* m_settings;
    AccessibilityTrust* m_trust;
    std::function<void()> m_startPushToTalk;
    std::function<void()> m_requestAccessibility;
    bool m_granted = false;
    std::map<MacDictationKey, OnboardingChoiceRow*> m_rows;
    OnboardingText* m_tip;
    OnboardingText* m_why;
    OnboardingText* m_request;
    OnboardingStatusChip* m_chip;
    OnboardingBlock* m_card;
    OnboardingPrimaryButton* m_continue;
    OnboardingPrimaryButton* m_allow;
    OnboardingSecondaryButton* m_skip;
    std::unique_ptr<AnimatedValue> m_tipOpacity;
    AccessibilityTrustPoll* m_poll = nullptr;
};

} // namespace zelm
