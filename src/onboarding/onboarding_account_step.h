#pragma once

#include "onboarding/onboarding_scrolling_step.h"
#include "settings/account_store.h"

#include <QPointer>

namespace zelm {

class MacWebSignInButton;
class OnboardingColumn;
class OnboardingStatusChip;
class OnboardingText;

// The browser sign-in before the reminders: two rows on what an account keeps, then the sign-in
// button (or, signed in already, a chip naming the account). A success moves on by itself; a
// failure says so above the button; a cancel leaves the screen as it was. An answer that comes
// after the user left the step is stored by the account store but moves nothing.
class OnboardingAccountStep : public OnboardingScrollingStep {
    Q_OBJECT
public:
    OnboardingAccountStep(OnboardingScene& scene, AccountStore& account, Action onContinue,
                          QGraphicsItem* parent = nullptr);
    ~OnboardingAccountStep() override;

    bool isSigningIn() const { return m_signingIn; }
    bool signInFailed() const { return m_signInFailed; }
    MacWebSignInButton* signInButton() const { return m_button; }

    // The Apple ID button's action.
    void signIn();
    void handleSignInOutcome(SignInOutcome outcome);

private:
    QCoro::Task<void> runSignIn();
    void setSignInFailed(bool failed);
    void syncAccount();

    QPointer<AccountStore> m_account;
    Action m_onContinue;
    bool m_signingIn = false;
    bool m_signInFailed = false;
    OnboardingText* m_failure;
    MacWebSignInButton* m_button = nullptr;
    OnboardingBlock* m_buttonBlock;
    OnboardingSecondaryButton* m_withoutAccount;
    OnboardingStatusChip* m_chip = nullptr;
    OnboardingPrimaryButton* m_continue;
    std::unique_ptr<AnimatedValue> m_failureOpacity;
};

} // namespace zelm
