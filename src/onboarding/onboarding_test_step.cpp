/*
 * Lets the user try dictation by clicking an orb and watching the words appear on a card. The demo
 * object holds the dictation state; its signals lead to refresh(), which reads that state again
 * and updates the texts, their visibility and the layout. Changes in listening and transcribing
 * also lead to markTestedIfDone(), which unlocks the continue button after a dictation that left
 * words. When the flow moves on, left() stops the demo.
 */
#include "onboarding/onboarding_test_step.h"

#include "desktop/theme.h"
#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_dictation_demo.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_services.h"
#include "ui/animator.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>

namespace zelm {

// The orb as a button: it swells with the microphone's level.
class TestOrbButton : public OnboardingButton {
public:
    static constexpr qreal kSide = 120;

    explicit TestOrbButton(QGraphicsItem* parent = nullptr)
        : OnboardingButton(parent)
        , m_orb(new OnboardingOrb(kSide, this))
    {
        // The orb covers the whole button, so it must refuse mouse buttons for clicks to get
        // through to its parent.
        m_orb->setAcceptedMouseButtons(Qt::NoButton);
    }
    void setAudioLevel(float level) { m_orb->setAudioLevel(level); }

    qreal heightForWidth(qreal) const override { return kSide; }
    qreal preferredWidth(qreal) const override { return kSide; }
    // A round shape keeps the corners of the 120 by 120 square from reacting to the pointer.
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addEllipse(QRectF(0, 0, kSide, kSide));
        return path;
    }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override
    {
        m_orb->layout(kSide);
        m_orb->setPos(0, 0);
    }
    void pressedChanged() override
    {
        // The origin is moved to the centre, 60 by 60, so the pressed orb shrinks in place and not
        // towards its top left corner.
        m_orb->setTransformOriginPoint(kSide / 2, kSide / 2);
        m_orb->setScale(isPressed() ? 0.96 : 1.0);
    }

private:
    OnboardingOrb* m_orb;
};

// The transcript on a glass card at least 140 high, or a placeholder while it is empty.
class TranscriptCard : public OnboardingBlock {
public:
    static constexpr qreal kPadding = 20;
    static constexpr qreal kMinimumHeight = 140;
    // Both the strength of the placeholder's colour at rest and the divisor that turns a pulse
    // value into item opacity.
    static constexpr qreal kRestingOpacity = 0.8;

    TranscriptCard(Animator& animator, QGraphicsItem* parent = nullptr)
        : OnboardingBlock(parent)
        , m_placeholder(new OnboardingText(QString(), Fonts::text(15), OnboardingPalette::inkSecondary(), Qt::AlignLeft,
                                           3, this))
        , m_transcript(new OnboardingText(QString(), Fonts::text(16), OnboardingPalette::ink(), Qt::AlignLeft, 4, this))
        // The breath fades the cached picture of the text at rest: a colour of its own for every
        // frame would lay out and draw the text anew each time.
        , m_pulse(animator, kRestingOpacity,
                  [this](double o) { m_placeholder->setOpacity(std::clamp(o / kRestingOpacity, 0.0, 1.0)); })
    {
        m_placeholder->setObjectName(QStringLiteral("placeholder"));
        m_transcript->setObjectName(QStringLiteral("transcript"));
        // The colour carries 0.8 and the item's opacity the rest. At the low end of the pulse the
        // item has 0.45 / 0.8 = 0.5625, and 0.8 times that gives the wanted 0.45.
        m_placeholder->setColorOpacity(kRestingOpacity);
    }

    OnboardingText* placeholder() const { return m_placeholder; }
    OnboardingText* transcript() const { return m_transcript; }

    // The placeholder breathes between 0.8 and 0.45 while `pulsing`.
    void setPulsing(bool pulsing)
    {
        // refresh() calls this at every change in the demo, and without the check the breath would
        // start over each time.
        if (pulsing == m_pulsing)
            return;
        m_pulsing = pulsing;
        if (pulsing)
            m_pulse.repeat(kRestingOpacity, 0.45, 0.8, Easing::easeInOut, true);
        else
            m_pulse.set(kRestingOpacity);
    }

    qreal heightForWidth(qreal width) const override
    {
        const qreal inner = std::max<qreal>(0, width - 2 * kPadding);
        // The texts lie on top of each other, so the taller one counts and not their sum; a hidden
        // placeholder counts as 0. Content 40 high gives 80, which is raised to 140, while 130
        // gives 170.
        const qreal content = std::max(m_placeholder->isVisible() ? m_placeholder->heightForWidth(inner) : 0,
                                       m_transcript->heightForWidth(inner));
        return std::max(kMinimumHeight, content + 2 * kPadding);
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        paintOnboardingGlassCard(*painter, QRectF(QPointF(0, 0), size()), 24, isDark());
    }

protected:
    void layoutChildren() override
    {
        const qreal inner = std::max<qreal>(0, size().width() - 2 * kPadding);
        // Both texts start at the same corner, as the placeholder is hidden once there is a
        // transcript.
        for (OnboardingText* text : {m_placeholder, m_transcript}) {
            text->layout(inner);
            text->setPos(kPadding, kPadding);
        }
    }
    QMarginsF overhang() const override { return roundedShadowMargins(16, QPointF(0, 8)); }

private:
    OnboardingText* m_placeholder;
    OnboardingText* m_transcript;
    // Declared after m_placeholder, which its callback uses.
    AnimatedValue m_pulse;
    bool m_pulsing = false;
};

OnboardingTestStep::OnboardingTestStep(OnboardingScene& scene, const OnboardingServices& services, Action onContinue,
                                       QGraphicsItem* parent)
    : OnboardingStepScreen(OnboardingStep::test, scene, parent)
    , m_demo(new OnboardingDictationDemo(services.demo, this))
    , m_top(new OnboardingColumn(0, this))
    , m_middle(new OnboardingColumn(0, this))
    , m_bottom(new OnboardingColumn(12, this))
    , m_statusFade(std::make_unique<AnimatedValue>(scene.animator(), 1, [this](double o) {
        if (m_status)
            m_status->setOpacity(std::clamp(o, 0.0, 1.0));
    }))
{
    Animator& a = scene.animator();
    m_top->add(new OnboardingHeader(localized("Now, let's test\nthe magic"), localized("Tap the orb, say anything,\nand watch it appear."),
                                    a),
               QMarginsF(0, 18, 0, 0));
    m_card = m_top->add(new TranscriptCard(a), QMarginsF(0, 26, 0, 0));
    m_card->setObjectName(QStringLiteral("transcriptCard"));
    riseIn(m_card, a, 0.2);

    m_orb = m_middle->add(new TestOrbButton, {}, OnboardingColumn::Align::centre);
    m_orb->setObjectName(QStringLiteral("orb"));
    popIn(m_orb, a, 0.3);
    connect(m_orb, &OnboardingButton::clicked, this, &OnboardingTestStep::tapOrb);
    m_status = m_middle->add(new OnboardingText(localized("Tap to speak"), Fonts::text(13, QFont::Medium),
                                                OnboardingPalette::inkSecondary(), Qt::AlignHCenter),
                             QMarginsF(0, 12, 0, 0));
    m_status->setObjectName(QStringLiteral("status"));
    const QColor danger = Theme::danger();
    m_error = m_middle->add(new OnboardingText(QString(), Fonts::text(12), AdaptiveColor{danger, danger}, Qt::AlignHCenter),
                            QMarginsF(12, 8, 12, 0));
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setVisible(false);

    m_chip = m_bottom->add(new OnboardingStatusChip(QStringLiteral("checkmark.seal.fill"),
                                                    QStringLiteral("That's the magic. It works!")),
                           {}, OnboardingColumn::Align::centre);
    m_chip->setObjectName(QStringLiteral("testedChip"));
    m_chip->setVisible(false);
    m_continue = m_bottom->add(new OnboardingPrimaryButton(localized("Continue"), a));
    m_continue->setObjectName(QStringLiteral("continueButton"));
    // Stays disabled until markTestedIfDone() finds a completed dictation.
    m_continue->setEnabled(false);
    runOnClick(m_continue, std::move(onContinue));
    // Animates the column, so the chip and the button in it move as one.
    riseIn(m_bottom, a, 0.4);

    connect(m_demo, &OnboardingDictationDemo::audioLevelChanged, this,
            [this] { m_orb->setAudioLevel(m_demo->audioLevel()); });
    // refresh() reads everything from the demo and needs no argument, so one slot serves all these
    // signals. The braced list needs a single pointer type: a signal added here must have the same
    // signature.
    for (auto signal : {&OnboardingDictationDemo::transcriptChanged, &OnboardingDictationDemo::listeningChanged,
                        &OnboardingDictationDemo::polishingChanged, &OnboardingDictationDemo::transcribingChanged,
                        &OnboardingDictationDemo::errorMessageChanged})
        connect(m_demo, signal, this, &OnboardingTestStep::refresh);
    // The test is done the moment the orb stops listening with words on the card (or, where the
    // service hears the language, the moment its transcription arrives).
    connect(m_demo, &OnboardingDictationDemo::listeningChanged, this, &OnboardingTestStep::markTestedIfDone);
    // Both connections to markTestedIfDone() come after those to refresh(). Qt calls slots in the
    // order they were connected, so the card already shows the final words when the chip appears.
    connect(m_demo, &OnboardingDictationDemo::transcribingChanged, this, &OnboardingTestStep::markTestedIfDone);
    // Comes last because it uses the card, the status and the error text made above.
    refresh();
}

QString OnboardingTestStep::statusText() const
{
    // Tested before listening, so this text wins if the demo reports both.
    if (m_demo->isPolishing() || m_demo->isTranscribing())
        return localized("Polishing your words\u2026");
    if (m_demo->isListening())
        return localized("Listening\u2026 tap to stop");
    return localized("Tap to speak");
}

QString OnboardingTestStep::placeholderText() const
{
    if (!m_demo->transcript().isEmpty())
        return QString();
    if (m_demo->isListening() || m_demo->isTranscribing())
        return localized("Listening\u2026");
    return localized("Say something like\n\u201cRemind me to call Liro tomorrow\u201d");
}

void OnboardingTestStep::tapOrb()
{
    // A tap during transcription is dropped, so no new dictation starts before the words of the
    // last one arrive.
    if (m_demo->isTranscribing())
        return;
    if (m_demo->isListening())
        m_demo->stopAndPolish();
    else
        m_demo->start();
}

void OnboardingTestStep::markTestedIfDone()
{
    // Where transcription follows listening, the end of listening returns here because the demo is
    // still transcribing or has no words yet; the end of transcribing then gets through. An
    // attempt that ends without words leaves the button disabled.
    if (m_hasTested || m_demo->isListening() || m_demo->isTranscribing() || m_demo->transcript().isEmpty())
        return;
    // Keeps the result for the life of the screen: a later attempt neither pops the chip again nor
    // disables the button.
    m_hasTested = true;
    m_chip->setVisible(true);
    popIn(m_chip, animator(), 0);
    m_continue->setEnabled(true);
    // The chip is now visible and can make the bottom column taller, so the columns are placed
    // again.
    layoutChildren();
}

void OnboardingTestStep::refresh()
{
    const QString status = statusText();
    // Fades only when the wording changes. refresh() also runs for every change of the transcript,
    // and the label would otherwise blink with each of them.
    if (status != m_status->text()) {
        m_status->setText(status);
        m_statusFade->set(0);
        m_statusFade->easeTo(1, 0.2, Easing::easeInOut);
    }
    const QString placeholder = placeholderText();
    m_card->placeholder()->setVisible(!placeholder.isEmpty());
    m_card->placeholder()->setText(placeholder);
    // The placeholder becomes empty with the first words, which ends the pulse even though
    // listening goes on.
    m_card->setPulsing((m_demo->isListening() || m_demo->isTranscribing()) && placeholder.size() > 0);
    m_card->transcript()->setText(m_demo->transcript());
    const bool hasError = m_demo->errorMessage().has_value();
    m_error->setText(m_demo->errorMessage().value_or(QString()));
    m_error->setVisible(hasError);
    // Called directly because the texts can change height while the screen keeps its size.
    layoutChildren();
}

void OnboardingTestStep::layoutChildren()
{
    const qreal width = std::max<qreal>(0, size().width() - 56);
    const qreal topHeight = m_top->layout(width);
    m_top->setPos(28, 0);
    const qreal bottomHeight = m_bottom->layout(width);
    // At a height of 640 a bottom column of 100 starts at 640 - 24 - 100 = 516. With a top of 280
    // and a middle of 180 that leaves 56 free, so the middle starts at 280 + 28 = 308.
    const qreal bottomTop = size().height() - 24 - bottomHeight;
    m_bottom->setPos(28, bottomTop);
    const qreal middleHeight = m_middle->layout(width);
    // Two flexible spaces of at least 12 share what is left around the orb.
    const qreal free = std::max<qreal>(24, bottomTop - topHeight - middleHeight);
    m_middle->setPos(28, topHeight + free / 2);
}

// Reached through setLeaving(), so the demo is stopped while the screen is still sliding out and
// not only when it is destroyed.
void OnboardingTestStep::left()
{
    m_demo->stop();
}

OnboardingTestStep::~OnboardingTestStep() = default;

} // namespace zelm
