/*
 * Gives a step screen its slide and fade, click wiring, foot button layout and input blocking on
 * the way out. Two animated values drive the position and the opacity: place() sets them directly,
 * while slide() springs them and takes the end of the fade as the end of the move. The leaving
 * flag is read by the event filter and triggers left(). The empty step adds just a continue button
 * to this base.
 */
#include "onboarding/onboarding_step_screen.h"

#include "onboarding/onboarding_scene.h"
#include "ui/animator.h"

#include <QCoreApplication>
#include <QEvent>

namespace zelm {

namespace {
// The flow's spring for moving between steps.
constexpr Spring kStepSpring{0.55, 0.86};
// The insets of a button at the foot of a screen.
constexpr qreal kFootButtonSide = 28;
constexpr qreal kFootButtonBottom = 24;
} // namespace

// The fade is clamped on its way to the item because a spring can run past its target.
OnboardingStepScreen::OnboardingStepScreen(OnboardingStep step, OnboardingScene& scene, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_step(step)
    , m_scene(&scene)
    , m_x(std::make_unique<AnimatedValue>(scene.animator(), 0, [this](double x) { setX(x); }))
    , m_opacity(std::make_unique<AnimatedValue>(scene.animator(), 1,
                                                [this](double o) { setOpacity(std::clamp(o, 0.0, 1.0)); }))
{
    setObjectName(QString::fromLatin1(onboardingStepName(step)));
    // Sends the children's events through sceneEventFilter() first, so a leaving screen can stop
    // them before its buttons react.
    setFiltersChildEvents(true);
}

OnboardingStepScreen::~OnboardingStepScreen() = default;

Animator& OnboardingStepScreen::animator() const
{
    return m_scene->animator();
}

void OnboardingStepScreen::place(qreal x, qreal opacity)
{
    m_x->set(x);
    m_opacity->set(opacity);
    setX(x);
    setOpacity(opacity);
}

void OnboardingStepScreen::slide(qreal x, qreal opacity, Action done)
{
    // The move settles before the fade's last invisible fraction: the fade says when it is over.
    m_x->springTo(x, kStepSpring);
    // With the opacity already at its target there is no fade to announce the end. The callback of
    // an earlier slide is dropped before `done` runs, so it cannot fire later.
    if (m_opacity->value() == opacity && !m_opacity->isAnimating()) {
        m_opacity->setOnFinished({});
        if (done)
            done();
        return;
    }
    // Set before the spring starts, so that a fade that ends at once still finds its callback.
    m_opacity->setOnFinished(std::move(done));
    m_opacity->springTo(opacity, kStepSpring);
}

void OnboardingStepScreen::setLeaving(bool leaving)
{
    // left() runs on the change to leaving, not on repeated calls with true. The flag is stored
    // first, so isLeaving() already holds inside left().
    const bool leaves = leaving && !m_leaving;
    m_leaving = leaving;
    if (leaves)
        left();
}

void OnboardingStepScreen::runOnClick(OnboardingButton* button, Action action)
{
    // Passing `this` as the context ends the connection when the screen is destroyed.
    connect(button, &OnboardingButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void OnboardingStepScreen::layoutFootButton(OnboardingBlock* button, OnboardingBlock* group)
{
    const qreal width = std::max<qreal>(0, size().width() - 2 * kFootButtonSide);
    // At a height of 600 a button 50 high starts at 600 - 24 - 50 = 526; a group 326 high then
    // starts at (526 - 326) / 2 = 100.
    const qreal buttonTop = size().height() - kFootButtonBottom - button->layout(width);
    button->setPos(kFootButtonSide, buttonTop);
    if (!group)
        return;
    // Two flexible spaces share the free height: the group in the middle, the button at the foot.
    const qreal free = std::max<qreal>(0, buttonTop - group->layout(width));
    group->setPos(kFootButtonSide, free / 2);
}

bool OnboardingStepScreen::sceneEventFilter(QGraphicsItem*, QEvent* event)
{
    if (!m_leaving)
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
    case QEvent::GraphicsSceneMouseRelease:
    case QEvent::GraphicsSceneMouseDoubleClick:
    case QEvent::GraphicsSceneMouseMove:
    case QEvent::GraphicsSceneHoverEnter:
    case QEvent::GraphicsSceneHoverMove:
    case QEvent::GraphicsSceneWheel:
        // True keeps the event from the child. Hover leave is not in the list, so a child can
        // still drop its hover state while the screen moves out.
        return true;
    default:
        return false;
    }
}

// ---- OnboardingEmptyStep ----

OnboardingEmptyStep::OnboardingEmptyStep(OnboardingStep step, OnboardingScene& scene, Action onContinue,
                                         QGraphicsItem* parent)
    : OnboardingStepScreen(step, scene, parent)
    , m_button(new OnboardingPrimaryButton(QCoreApplication::translate("Onboarding", "Continue"), scene.animator(),
                                           this))
{
    m_button->setObjectName(QStringLiteral("continueButton"));
    runOnClick(m_button, std::move(onContinue));
    riseIn(m_button, scene.animator(), 0.45);
}

void OnboardingEmptyStep::layoutChildren()
{
    layoutFootButton(m_button);
}

} // namespace zelm
