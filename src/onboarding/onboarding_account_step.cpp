/*
 * Builds the account step and keeps its lower part in line with the account store and with the
 * running sign-in. Two flows meet here. A click on the sign-in button goes through signIn() and
 * the coroutine runSignIn() to handleSignInOutcome(), which either moves on or sets the failure
 * text. Separately, the store's change signals call syncAccount(), which chooses between the
 * signed-out controls and the chip with its Continue button. Both flows share m_signInFailed and
 * the visibility of m_failure, and both end in relayout() when that visibility has to change.
 */
#include "onboarding/onboarding_account_step.h"

#include "desktop/mac_web_sign_in_button.h"
#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "ui/animator.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QGraphicsProxyWidget>

namespace zelm {

namespace {

// The Apple ID button in the scene: 50 high, at most 340 wide, centred.
class SignInButtonBlock : public OnboardingBlock {
public:
    static constexpr qreal kHeight = 50;
    static constexpr qreal kMaxWidth = 340;

    SignInButtonBlock(MacWebSignInButton* button, QGraphicsItem* parent = nullptr)
        : OnboardingBlock(parent)
        , m_proxy(new QGraphicsProxyWidget(this))
    {
        button->setAttribute(Qt::WA_TranslucentBackground);
        button->setAutoFillBackground(false);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        // The proxy takes ownership of the button and deletes it with itself, so the step's own
        // pointer to the button is only borrowed.
        m_proxy->setWidget(button);
    }

    qreal heightForWidth(qreal) const override { return kHeight; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override
    {
        // At 400 wide the button is 340 wide and starts at x = 30; at 300 it fills the width and
        // starts at 0.
        const qreal width = std::min(kMaxWidth, size().width());
        m_proxy->setGeometry(QRectF((size().width() - width) / 2, 0, width, kHeight));
    }

private:
    QGraphicsProxyWidget* m_proxy;
};

struct Row {
    const char* icon;
    const char* title;
    const char* body;
};

constexpr Row kRows[] = {
    {"arrow.triangle.2.circlepath", "Your setup, everywhere", "Dictionary, snippets and style ready on every device."},
    {"hand.raised", "Nothing extra shared", "Apple lets you hide your e-mail. We never see your password."},
};

} // namespace

OnboardingAccountStep::OnboardingAccountStep(OnboardingScene& scene, AccountStore& account, Action onContinue,
                                             QGraphicsItem* parent)
    : OnboardingScrollingStep(OnboardingStep::account, scene, parent)
    , m_account(&account)
    , m_onContinue(std::move(onContinue))
    , m_continue(new OnboardingPrimaryButton(localized("Continue"), scene.animator()))
    , m_failureOpacity(std::make_unique<AnimatedValue>(scene.animator(), 0, [this](double o) {
        m_failure->setOpacity(std::clamp(o, 0.0, 1.0));
    }))
{
    Animator& a = scene.animator();
    top()->add(new OnboardingHeader(localized("Keep your setup"),
                                    localized("Sign in so your dictionary and snippets\nstay with you on every device."), a),
               QMarginsF(28, 18, 28, 0));

    auto* rows = content()->add(new OnboardingColumn(12), QMarginsF(28, 26, 28, 12));
    rows->setObjectName(QStringLiteral("rows"));
    for (const Row& r : kRows) {
        auto* row = rows->add(new OnboardingBenefitRow(QString::fromLatin1(r.icon), QString::fromUtf8(r.title),
                                                       QString::fromUtf8(r.body)));
        // Each row is kept as a pixmap, so the entrance, which only shifts and fades the column,
        // need not paint the card's shadow and text again on every frame.
        row->setCacheMode(DeviceCoordinateCache);
    }
    riseIn(rows, a, 0.22);

    auto* actions = footer()->add(new OnboardingColumn(12), QMarginsF(28, 0, 28, 24));
    actions->setObjectName(QStringLiteral("actions"));
    m_failure = actions->add(new OnboardingText(localized("Sign-in didn't finish. You can try again or continue without an "
                                                   "account."),
                                                Fonts::text(12), OnboardingPalette::inkSecondary(), Qt::AlignHCenter));
    m_failure->setObjectName(QStringLiteral("failure"));
    // Visibility and opacity start out together as hidden and 0, matching the start value of
    // m_failureOpacity; setSignInFailed() relies on this to fade in from nothing.
    m_failure->setVisible(false);
    m_failure->setOpacity(0);

    m_button = new MacWebSignInButton(MacWebSignInButton::ButtonType::continue_, scene.isDark());
    m_button->setObjectName(QStringLiteral("signInButton"));
    m_button->setAction([this] { signIn(); });
    m_buttonBlock = actions->add(new SignInButtonBlock(m_button));
    m_withoutAccount = actions->add(new OnboardingSecondaryButton(localized("Continue without an account")), {},
                                    OnboardingColumn::Align::centre);
    m_withoutAccount->setObjectName(QStringLiteral("withoutAccountButton"));
    connect(m_withoutAccount, &OnboardingButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });

    m_chip = actions->add(new OnboardingStatusChip(QStringLiteral("checkmark.seal.fill"), QString()), {},
                          OnboardingColumn::Align::centre);
    m_chip->setObjectName(QStringLiteral("signedInChip"));
    m_chip->setVisible(false);
    actions->add(m_continue);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    connect(m_continue, &OnboardingButton::clicked, this, [this] {
        if (m_onContinue)
            m_onContinue();
    });
    riseIn(actions, a, 0.4);

    connect(&account, &AccountStore::appleUserIDChanged, this, &OnboardingAccountStep::syncAccount);
    connect(&account, &AccountStore::fullNameChanged, this, &OnboardingAccountStep::syncAccount);
    connect(&account, &AccountStore::emailChanged, this, &OnboardingAccountStep::syncAccount);
    // The signals report only later changes, so an account that is already signed in has to be
    // picked up here.
    syncAccount();
}

// Derives every visibility from the store afresh, so it may run any number of times and the order
// in which the three signals arrive does not matter.
void OnboardingAccountStep::syncAccount()
{
    const bool signedIn = m_account && m_account->isSignedIn();
    if (signedIn) {
        m_chip->setText(QStringLiteral("Signed in as ") + m_account->displayName());
        // This has to be asked before the setVisible() below, which would make the answer true and
        // skip the pop. A later change of name finds the chip visible and only replaces its text.
        if (!m_chip->isVisible())
            popIn(m_chip, animator(), 0);
    }
    m_chip->setVisible(signedIn);
    m_continue->setVisible(signedIn);
    m_failure->setVisible(!signedIn && m_signInFailed);
    m_buttonBlock->setVisible(!signedIn);
    m_withoutAccount->setVisible(!signedIn);
    relayout();
}

void OnboardingAccountStep::signIn()
{
    if (m_signingIn || !m_account)
        return;
    // The flag, the busy look and the cleared failure come before runSignIn(), because a QCoro
    // task runs at once up to its first suspension. Set afterwards, they could overwrite an
    // outcome that has already arrived.
    m_signingIn = true;
    m_button->setBusy(true);
    setSignInFailed(false);
    runSignIn();
}

QCoro::Task<void> OnboardingAccountStep::runSignIn()
{
    // The coroutine outlives the task that signIn() drops, and perhaps the step too. This pointer
    // lives in the coroutine's frame and turns null with the step, so no member may be touched
    // after the await until it is checked.
    QPointer<OnboardingAccountStep> self(this);
    QPointer<AccountStore> account = m_account;
    const SignInOutcome outcome = co_await account->signInWithBrowser();
    // A step that is gone, or on its way out, moves nothing: the store has kept the outcome.
    if (!self)
        co_return;
    // Reset before the check for leaving, so that the button does not stay busy. "Continue without
    // an account" works during a sign-in, and a late success must not call m_onContinue a second
    // time.
    m_signingIn = false;
    m_button->setBusy(false);
    if (isLeaving())
        co_return;
    handleSignInOutcome(outcome);
}

void OnboardingAccountStep::handleSignInOutcome(SignInOutcome outcome)
{
    switch (outcome) {
    case SignInOutcome::success:
        if (m_onContinue)
            m_onContinue();
        return;
    case SignInOutcome::cancelled:
        setSignInFailed(false);
        return;
    case SignInOutcome::failed:
        setSignInFailed(true);
        return;
    }
}

// Showing makes the text visible first, at its current opacity, and then fades it in; hiding fades
// it out first and gives up its place only once the fade has ended.
void OnboardingAccountStep::setSignInFailed(bool failed)
{
    m_signInFailed = failed;
    if (failed && !m_failure->isVisible()) {
        m_failure->setVisible(true);
        relayout();
    }
    // The callback is in place before the ease starts. It looks at the value reached: at 0 the
    // text is hidden, at 1, after a failure, it stays.
    m_failureOpacity->setOnFinished([this] {
        if (m_failureOpacity->value() <= 0 && m_failure->isVisible()) {
            m_failure->setVisible(false);
            relayout();
        }
    });
    m_failureOpacity->easeTo(failed ? 1 : 0, 0.35, Easing::easeInOut);
}

// Defined here, where AnimatedValue is a complete type, as the std::unique_ptr needs to delete it.
OnboardingAccountStep::~OnboardingAccountStep() = default;

} // namespace zelm
