/*
 * Builds the step's key list, tip, permission card and footer buttons, then keeps them in line
 * with two sources, the stored key and the Accessibility trust. syncSelection() turns the setting
 * into selected rows and the tip; setGranted() turns the trust into the card's texts and the set
 * of buttons. Both ask for a new layout when visibility changes, since hidden blocks give up their
 * room. Taps write the setting and the poll reports the trust, so changes made outside this step
 * arrive by the same two methods. The constructor creates the blocks before the first call of
 * either, because both use them unchecked.
 */
#include "onboarding/onboarding_dictation_key_step.h"

#include "desktop/accessibility_trust_poll.h"
#include "desktop/dictation_key_glyph.h"
#include "desktop/key_labels.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "onboarding/onboarding_choice_row.h"
#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_services.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/clock/timer_scheduler.h"
#include "settings/app_settings.h"
#include "ui/animator.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QGraphicsView>
#include <QPainter>

namespace zelm {

namespace {

// The same values as the spring of a choice row, so the tip fades in time with the selection.
constexpr Spring kTapSpring{0.35, 0.8};

// The Accessibility card: its heading, what is asked and why, and the chip once granted.
class AccessibilityCard : public OnboardingColumn {
public:
    explicit AccessibilityCard(QGraphicsItem* parent = nullptr)
        : OnboardingColumn(10, parent)
    {
    }

    // OnboardingColumn paints nothing; the card draws its background here and the child blocks
    // appear on top of it.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        paintOnboardingGlassCard(*painter, QRectF(QPointF(0, 0), size()), 24, isDark());
    }

protected:
    QMarginsF overhang() const override { return roundedShadowMargins(16, QPointF(0, 8)); }
};

struct KeyRow {
    MacDictationKey key;
    const char* note;
};

// Table order is screen order. A stored key that is not listed leaves each row unselected, and
// row() throws for it, as it looks the key up with at().
constexpr KeyRow kKeys[] = {
    {MacDictationKey::fn, "Recommended \u2014 bottom-left of your keyboard"},
    {MacDictationKey::rightCommand, nullptr},
    {MacDictationKey::rightOption, nullptr},
};

} // namespace

QString OnboardingDictationKeyStep::fnKeysText()
{
    return localized("on this computer fn is the Fn key where it sends a key of its own (WakeUp), or %1.")
        .arg(fnStandInKeyName());
}

OnboardingDictationKeyStep::OnboardingDictationKeyStep(OnboardingScene& scene, const OnboardingServices& services,
                                                       Action onContinue, QGraphicsItem* parent)
    : OnboardingScrollingStep(OnboardingStep::keyboard, scene, parent)
    , m_settings(services.settings)
    , m_trust(services.trust)
    , m_startPushToTalk(services.startPushToTalk)
    , m_requestAccessibility(services.requestAccessibility)
    , m_granted(m_trust && m_trust->isTrusted())
    , m_continue(new OnboardingPrimaryButton(localized("Continue"), scene.animator()))
    , m_allow(new OnboardingPrimaryButton(localized("Allow Accessibility"), scene.animator()))
    , m_skip(new OnboardingSecondaryButton(localized("Skip for now")))
    , m_tipOpacity(std::make_unique<AnimatedValue>(scene.animator(), 0, [this](double o) {
        // m_tip is assigned later, in the constructor's body, so the value must not be moved
        // before that. The clamp catches a spring that overshoots: 1.03 becomes 1.
        m_tip->setOpacity(std::clamp(o, 0.0, 1.0));
    }))
{
    Animator& a = scene.animator();
    content()->add(new OnboardingHeader(localized("Choose your\ndictation key"),
                                        localized("Hold it in any app, speak, release \u2014\nZelm types the polished text for you."),
                                        a),
                   QMarginsF(28, kHeaderTop, 28, 0));

    auto* list = content()->add(new OnboardingColumn(10), QMarginsF(28, 26, 28, 0));
    list->setObjectName(QStringLiteral("keyList"));
    for (const KeyRow& k : kKeys) {
        const MacDictationKey key = k.key;
        // The glyph is bound to its key here; the rectangle and colour come from the row at each
        // paint, so the colour can follow the selection.
        auto glyph = [key](QPainter& painter, const QRectF& rect, const QColor& color) {
            paintDictationKeyGlyph(painter, rect, key, 17, QFont::DemiBold, color);
        };
        // A key without a note passes an empty string, not a null pointer to localized().
        auto* row = list->add(new OnboardingChoiceRow(OnboardingChoiceRow::Badge::keyCap, glyph,
                                                      dictationKeyName(key),
                                                      k.note ? localized(k.note) : QString(), a));
        row->setObjectName(QStringLiteral("keyRow.") + caseName(key));
        connect(row, &OnboardingButton::clicked, this, [this, key] { select(key); });
        m_rows[key] = row;
    }
    // The delays of 0.2, 0.3 and 0.4 bring in the list, the card and the buttons one after
    // another.
    riseIn(list, a, 0.2);

    // The fn key has no key of its own on most keyboards here: the tip says which keys stand for
    // it, on one line, so the card below still fits the window.
    m_tip = content()->add(new OnboardingText(localized("Tip: ") + fnKeysText(), Fonts::text(12),
                                              OnboardingPalette::inkSecondary(), Qt::AlignHCenter, 2),
                           QMarginsF(28, 12, 28, 0));
    m_tip->setObjectName(QStringLiteral("fnTip"));

    auto* card = content()->add(new AccessibilityCard, QMarginsF(28, 16, 28, 16));
    card->setObjectName(QStringLiteral("accessibilityCard"));
    m_card = card;
    card->add(new OnboardingSectionLabel(QStringLiteral("accessibility"), localized("ONE PERMISSION")),
              QMarginsF(20, 20, 20, 0), OnboardingColumn::Align::leading);
    // Why the trust is missing here (a Wayland session, an X server without XInput 2.2): the
    // desktop asks nothing then, so the reason stands where the request is described, and the
    // card keeps its height above the two buttons.
    m_why = card->add(new OnboardingText(QString(), Fonts::text(12.5, QFont::Medium), Theme::accent(), Qt::AlignLeft, 2),
                      QMarginsF(20, 0, 20, 20));
    m_why->setObjectName(QStringLiteral("trustExplanation"));
    m_request = card->add(new OnboardingText(localized("Your desktop asks for Accessibility access so Zelm can hear the key "
                                                       "anywhere and type the result for you. Nothing else is monitored."),
                                             Fonts::text(13), OnboardingPalette::inkSecondary(), Qt::AlignLeft, 2),
                          QMarginsF(20, 0, 20, 20));
    m_request->setObjectName(QStringLiteral("accessibilityRequest"));
    // The top margin of -10 cancels the card's spacing of 10. Below a text with a bottom margin of
    // 20 the chip therefore sits 20 away instead of 30.
    m_chip = card->add(new OnboardingStatusChip(QStringLiteral("checkmark"), localized("Accessibility is on. You're all set.")),
                       QMarginsF(20, -10, 20, 20), OnboardingColumn::Align::leading);
    m_chip->setObjectName(QStringLiteral("trustedChip"));
    riseIn(card, a, 0.3);

    auto* buttons = footer()->add(new OnboardingColumn(12), QMarginsF(28, 0, 28, 24));
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->add(m_continue);
    buttons->add(m_allow);
    buttons->add(m_skip, {}, OnboardingColumn::Align::centre);
    m_continue->setObjectName(QStringLiteral("continueButton"));
    m_allow->setObjectName(QStringLiteral("allowButton"));
    m_skip->setObjectName(QStringLiteral("skipForNowButton"));
    riseIn(buttons, a, 0.4);
    // Continue and Skip share this action, so skipping moves on just as continuing does, with the
    // trust still not granted. An empty action makes both do nothing.
    auto advance = [onContinue = std::move(onContinue)] {
        if (onContinue)
            onContinue();
    };
    connect(m_continue, &OnboardingButton::clicked, this, advance);
    connect(m_skip, &OnboardingButton::clicked, this, advance);
    connect(m_allow, &OnboardingButton::clicked, this, [this] {
        // Our explanation shows over this window; a request from elsewhere after the onboarding
        // is gone is logged.
        if (m_trust) {
            QGraphicsScene* s = this->scene();
            // Null when the step is in no scene or the scene has no view. The presenter captures
            // this guarded pointer and not the step, because the trust object may call it after
            // the step is gone.
            QPointer<QGraphicsView> host = s && !s->views().isEmpty() ? s->views().first() : nullptr;
            m_trust->setExplanationPresenter([host](const QString& explanation) {
                if (!host) {
                    qWarning().noquote() << explanation;
                    return;
                }
                showAlert(host, QCoreApplication::translate("Onboarding", "Allow Accessibility"), explanation,
                          {{QCoreApplication::translate("Onboarding", "OK"), AlertAction::Role::preferred}}, {});
            });
        }
        // Asked after the presenter is set, so an explanation raised by the request can already be
        // shown.
        if (m_requestAccessibility)
            m_requestAccessibility();
    });

    // Covers a key changed elsewhere while the step is open, not just taps on the rows.
    if (m_settings)
        connect(m_settings, &AppSettings::macDictationKeyChanged, this, [this] { syncSelection(true); });
    // The first look is set without animation, and before the poll starts, so a change of trust
    // finds the step in a defined state.
    syncSelection(false);
    setGranted(m_granted, false);

    if (m_trust) {
        // Push-to-talk starts the moment trust arrives, so dictation works at once.
        m_poll = new AccessibilityTrustPoll(*m_trust, m_startPushToTalk,
                                            services.timers ? *services.timers : TimerScheduler::system(), this);
        connect(m_poll, &AccessibilityTrustPoll::trustedChanged, this,
                [this](bool trusted) { setGranted(trusted, true); });
        m_poll->start();
    }
}

void OnboardingDictationKeyStep::layoutChildren()
{
    // The base class lays out first, so that the scroll limit read below belongs to the new sizes.
    // With a limit of 10 the step scrolls by 10, with 50 by 18, and with 0 it stays put.
    OnboardingScrollingStep::layoutChildren();
    // With the fn tip the card reaches a little under the buttons of a 960 by 720 window: the
    // header's space above gives way first, so the whole card shows.
    scrollTo(std::min(maximumScrollOffset(), kHeaderTop));
}

void OnboardingDictationKeyStep::select(MacDictationKey key)
{
    // Without settings there is nowhere to store the key, so a tap is ignored and fn stays
    // selected.
    if (!m_settings)
        return;
    m_settings->setMacDictationKey(key);
    // A repeated tap writes again and changes nothing on screen.
    syncSelection(true);
}

void OnboardingDictationKeyStep::syncSelection(bool animated)
{
    const MacDictationKey stored = m_settings ? m_settings->macDictationKey() : MacDictationKey::fn;
    for (const auto& [key, row] : m_rows) {
        // When animated, rows that already match are left alone; this also makes a second call for
        // the same change harmless. Without animation each row is set, to bring it to its final
        // look at once.
        if (row->isSelected() != (key == stored) || !animated)
            row->setSelected(key == stored, animated);
    }
    const bool tip = stored == MacDictationKey::fn;
    if (!animated) {
        m_tip->setVisible(tip);
        m_tipOpacity->set(tip ? 1 : 0);
        relayout();
        return;
    }
    // The tip must take its room before it fades in, as a hidden block is not laid out.
    if (tip && !m_tip->isVisible()) {
        m_tip->setVisible(true);
        relayout();
    }
    // The tip keeps its room until it has faded out. The check reads the value reached, not the
    // key: if fn is chosen again halfway, the spring ends at 1 and the tip stays.
    m_tipOpacity->setOnFinished([this] {
        if (m_tipOpacity->value() <= 0 && m_tip->isVisible()) {
            m_tip->setVisible(false);
            relayout();
        }
    });
    m_tipOpacity->springTo(tip ? 1 : 0, kTapSpring);
}

void OnboardingDictationKeyStep::pollAccessibility()
{
    // A look requested while the step is leaving is dropped, as is one without a trust object, for
    // which there is no poll.
    if (m_poll && !isLeaving())
        m_poll->check();
}

void OnboardingDictationKeyStep::setGranted(bool granted, bool animated)
{
    m_granted = granted;
    m_chip->setVisible(granted);
    // Empty once trust is granted, without a trust object, or when the trust gives no reason. The
    // explanation and the request then swap, so exactly one of the two texts is shown in the card.
    const QString why = granted || !m_trust ? QString() : m_trust->explanation();
    m_why->setText(why);
    m_why->setVisible(!why.isEmpty());
    m_request->setVisible(why.isEmpty());
    // Popped in after being made visible, and not on the first, unanimated call, where the card's
    // own entrance already brings it in.
    if (granted && animated)
        popIn(m_chip, animator(), 0);
    // Granted leaves Continue alone; otherwise Allow and Skip stand in its place, so the step can
    // be passed either way.
    m_continue->setVisible(granted);
    m_allow->setVisible(!granted);
    m_skip->setVisible(!granted);
    if (animated) {
        for (OnboardingBlock* button : {static_cast<OnboardingBlock*>(m_continue), static_cast<OnboardingBlock*>(m_allow),
                                        static_cast<OnboardingBlock*>(m_skip)})
            if (button->isVisible())
                popIn(button, animator(), 0);
    }
    // Comes last, after the texts and visibilities are settled, so one layout covers them all.
    relayout();
}

void OnboardingDictationKeyStep::left()
{
    // Ends the looks at the trust along with the step, so this poll does not start push-to-talk
    // after the user has moved on.
    if (m_poll)
        m_poll->stop();
}

// Defined here, where AnimatedValue is a complete type, as destroying the unique_ptr requires.
OnboardingDictationKeyStep::~OnboardingDictationKeyStep() = default;

} // namespace zelm
