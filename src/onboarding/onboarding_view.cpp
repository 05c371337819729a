/*
 * Runs the first-run flow as a graphics view that holds one step screen, swaps it for the next,
 * and paints the backdrop and top bar around it. Clicks reach advance(), goBack() or finish(); the
 * first two pass through moveTo(), which sends the old screen out, builds a new one and retargets
 * the top bar from m_step. The animated values drive the bar and the backdrop, and after each
 * animator frame presentFrame() repaints the areas the scene collected. The constructor must
 * create the bar items and animated values before the first layoutAll() and updateTopBar(), since
 * both use them without null checks.
 */
#include "onboarding/onboarding_view.h"

#include "desktop/theme.h"
#include "onboarding/onboarding_account_step.h"
#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_dictation_key_step.h"
#include "onboarding/onboarding_features_step.h"
#include "onboarding/onboarding_notifications_step.h"
#include "onboarding/onboarding_style_step.h"
#include "onboarding/onboarding_test_step.h"
#include "onboarding/onboarding_palette.h"
#include "onboarding/onboarding_language_step.h"
#include "onboarding/onboarding_privacy_step.h"
#include "onboarding/onboarding_ready_step.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_step_screen.h"
#include "onboarding/onboarding_welcome_step.h"
#include "platform/clock/clock.h"
#include "settings/app_settings.h"
#include "ui/animator.h"
#include "ui/color.h"
#include "ui/frame_presenter.h"
#include "ui/row_bands.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {

constexpr Spring kBackdropSpring{1.4, 0.95};
constexpr Spring kCapsuleSpring{0.6, 0.9};
// The bar and the Skip button share this duration, so they fade in step when both change.
constexpr double kTopBarFade = 0.25;

// A thin track with the accent gradient filling it up to the progress.
class ProgressCapsule : public QGraphicsObject {
public:
    static constexpr qreal kHeight = 4;

    // The width is stored as given, even outside the track; paint() does the limiting.
    void setFill(qreal width)
    {
        m_fill = width;
        update();
    }
    qreal fill() const { return m_fill; }

    QRectF boundingRect() const override { return QRectF(0, 0, OnboardingView::kCapsuleWidth, kHeight); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const bool dark = OnboardingScene::isDark(this);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        QColor track = OnboardingPalette::ink().resolved(dark);
        track.setAlphaF(0.12f);
        painter->setBrush(track);
        painter->drawRoundedRect(boundingRect(), kHeight / 2, kHeight / 2);
        // A spring can run past its target, so the width is held within the track and nothing is
        // painted outside boundingRect(). With a track of 132, a fill of 140 paints 132, and one
        // of -3 leaves the bare track.
        const qreal width = std::clamp<qreal>(m_fill, 0, OnboardingView::kCapsuleWidth);
        if (width <= 0)
            return;
        const QRectF fill(0, 0, width, kHeight);
        // The radius shrinks with a very short fill so the corners never exceed half its width: a
        // width of 2 gives a radius of 1, and from 4 upwards it stays at 2.
        const qreal r = std::min(kHeight, width) / 2;
        // The gradient is resolved against the filled part, not the whole track, so it follows the
        // fill as it grows.
        painter->setBrush(Theme::accentGradient().resolved(fill, dark));
        painter->drawRoundedRect(fill, r, r);
    }

private:
    qreal m_fill = 0;
};

} // namespace

OnboardingView::OnboardingView(AppSettings& settings, QWidget* parent)
    : OnboardingView(settings, Appearance::shared(), Clock::system(), parent)
{
}

OnboardingView::OnboardingView(AppSettings& settings, Appearance& appearance, const Clock& clock, QWidget* parent)
    : OnboardingView(OnboardingServices::production(settings), appearance, clock, parent)
{
}

// The other constructors end up here. m_services takes over the argument before m_settings is
// bound to what it points at, which relies on their declaration order in the class;
// services.settings must not be null. The animator likewise has to exist before the scene that is
// built on it.
OnboardingView::OnboardingView(OnboardingServices services, Appearance& appearance, const Clock& clock, QWidget* parent)
    : QGraphicsView(parent)
    , m_services(std::move(services))
    , m_settings(*m_services.settings)
    , m_appearance(&appearance)
    , m_animator(new Animator(this))
    , m_scene(new OnboardingScene(*m_animator, appearance, clock, this))
{
    setObjectName(QStringLiteral("onboarding"));
    m_animator->setHost(this);
    setScene(m_scene);
    // The scene gathers what changed during a frame, and frameDone hands it to presentFrame(), so
    // one animator frame leads to one repaint request instead of one per item.
    m_scene->collectFrameChanges();
    connect(m_animator, &Animator::frameDone, this, &OnboardingView::presentFrame);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The backdrop caches itself; an exposed part is one image copy.
    setCacheMode(QGraphicsView::CacheNone);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontAdjustForAntialiasing, true);
    // Only the pointer drives the flow: nothing here takes the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    // The backdrop covers every pixel opaquely: nothing is filled or painted under it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kWidth, kHeight);

    auto* capsule = new ProgressCapsule;
    capsule->setObjectName(QStringLiteral("progressCapsule"));
    // The member is a plain QGraphicsObject; the local pointer keeps the concrete type, which the
    // fill animation below needs for setFill().
    m_capsule = capsule;
    m_scene->addItem(capsule);
    m_back = new OnboardingCircleButton(QStringLiteral("chevron.left"), 14);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->layout(36);
    m_scene->addItem(m_back);
    connect(m_back, &OnboardingButton::clicked, this, &OnboardingView::goBack);
    m_skip = new OnboardingSecondaryButton(QCoreApplication::translate("Onboarding", "Skip"));
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_skip->layout(m_skip->preferredWidth(200));
    m_scene->addItem(m_skip);
    connect(m_skip, &OnboardingButton::clicked, this, &OnboardingView::advance);
    // Screens are added to the scene after these controls, and items of equal z stack in insertion
    // order. The higher z keeps the bar above a screen that slides past.
    for (QGraphicsItem* item : {static_cast<QGraphicsItem*>(m_capsule), static_cast<QGraphicsItem*>(m_back),
                                static_cast<QGraphicsItem*>(m_skip)})
        item->setZValue(10);

    // The callback only asks for a repaint of the whole viewport; drawBackground() reads the
    // current value when it paints.
    m_backdropProgress = std::make_unique<AnimatedValue>(*m_animator, 0, [this](double) { viewport()->update(); });
    m_capsuleFill = std::make_unique<AnimatedValue>(*m_animator, 0, [capsule](double w) { capsule->setFill(w); });
    m_topBarOpacity = std::make_unique<AnimatedValue>(*m_animator, 0, [this](double o) {
        m_capsule->setOpacity(o);
        m_back->setOpacity(o);
        // The back button grows from 80 % as it fades in and shrinks back as it fades out.
        m_back->setTransformOriginPoint(18, 18);
        // At half opacity the scale is 0.9. The origin at 18, 18 is the centre of the 36 wide
        // button, so it grows in place.
        m_back->setScale(0.8 + 0.2 * o);
    });
    // One handler serves both directions: it looks at the value the fade ended on, hiding the
    // items at 0 and keeping them otherwise. Hiding has to wait until here, or the fade out would
    // not be seen.
    m_topBarOpacity->setOnFinished([this] {
        const bool shown = m_topBarOpacity->value() > 0;
        m_capsule->setVisible(shown);
        m_back->setVisible(shown);
    });
    m_skipOpacity = std::make_unique<AnimatedValue>(*m_animator, 0, [this](double o) { m_skip->setOpacity(o); });
    m_skipOpacity->setOnFinished([this] { m_skip->setVisible(m_skipOpacity->value() > 0); });

    connect(&appearance, &Appearance::appearanceChanged, viewport(), [this] { viewport()->update(); });

    // The first pass places only the bar, as there is no screen yet; the second one, after the
    // screen has joined the scene, sizes and positions it too.
    layoutAll();
    m_screen = stepContent(m_step);
    m_scene->addItem(m_screen);
    layoutAll();
    m_screen->place(columnRect().left());
    updateTopBar(false);
}

OnboardingView::~OnboardingView()
{
    // Items first: they let go of the animator that drives them.
    setScene(nullptr);
    // The scene is deleted by hand because it and the animator are both children of this view.
    // Left to the base class, the scene's items could outlive the animator they use.
    delete m_scene;
}

bool OnboardingView::showsTopBar(OnboardingStep step)
{
    return step != OnboardingStep::welcome && step != OnboardingStep::ready;
}

double OnboardingView::displayedBackdropProgress() const
{
    return m_backdropProgress->value();
}

double OnboardingView::displayedCapsuleFill() const
{
    return m_capsuleFill->value();
}

// Shared by the steps' continue buttons and Skip, so skipping the test moves on exactly as
// continuing does. After finish() it does nothing, which keeps a late click from changing the
// step.
void OnboardingView::advance()
{
    if (m_finished)
        return;
    if (m_step == OnboardingStep::ready) {
        finish();
        return;
    }
    if (const auto next = nextOnboardingStep(m_step)) {
        m_movingForward = true;
        moveTo(*next);
    }
}

void OnboardingView::goBack()
{
    if (m_finished)
        return;
    if (const auto previous = previousOnboardingStep(m_step)) {
        m_movingForward = false;
        moveTo(*previous);
    }
}

// The flag is set before anything else, so a slot that calls back into finish() or advance()
// returns at once. The setting is stored before the signal, so listeners already find it there.
void OnboardingView::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_settings.setHasCompletedOnboarding(true);
    Q_EMIT finished();
}

// Slides the current screen out and a fresh one in. With a 960 wide viewport the column starts at
// 170 and is 620 wide: going forward, the new screen starts at 790 and ends at 170 while the old
// one heads for -450. Going back, the new one starts at -450 and the old one leaves towards 790.
void OnboardingView::moveTo(OnboardingStep step)
{
    const QRectF column = columnRect();
    // Forward: the new screen comes from the trailing edge and the old one leaves by the leading
    // edge; backward the other way round.
    const qreal direction = m_movingForward ? 1 : -1;
    m_step = step;

    if (OnboardingStepScreen* old = m_screen) {
        old->setLeaving(true);
        // The old screen may be destroyed before its slide ends, for instance with the view, so
        // the callback checks a guarded pointer. This call often comes from a button on that very
        // screen, which therefore has to live on past it.
        QPointer<OnboardingStepScreen> leaving(old);
        old->slide(column.left() - direction * column.width(), 0, [leaving] {
            if (leaving) {
                leaving->hide();
                leaving->deleteLater();
            }
        });
    }

    // m_screen points at the new screen from here on, so a resize during the slide lays out the
    // arriving screen.
    m_screen = stepContent(step);
    m_screen->setAreaHeight(stepArea().height());
    m_screen->layout(stepArea().width());
    m_screen->setPos(column.left() + direction * column.width(), stepArea().top());
    m_scene->addItem(m_screen);
    m_screen->place(column.left() + direction * column.width(), 0);
    m_screen->slide(column.left(), 1);

    updateTopBar(true);
    // Emitted last, when step(), currentScreen() and the top bar's targets already agree on the
    // new step.
    Q_EMIT stepChanged(step);
}

// Returns a screen without a parent item; the caller must add it to the scene, which then owns it.
// A step whose services are absent breaks out of the switch and gets the empty step, which still
// receives onContinue so that the flow can go on.
OnboardingStepScreen* OnboardingView::stepContent(OnboardingStep step)
{
    // Every step but ready continues with advance(); ready finishes.
    auto onContinue = [view = QPointer<OnboardingView>(this)] {
        if (view)
            view->advance();
    };
    switch (step) {
    case OnboardingStep::welcome:
        return new OnboardingWelcomeStep(*m_scene, onContinue);
    case OnboardingStep::keyboard:
        return new OnboardingDictationKeyStep(*m_scene, m_services, onContinue);
    case OnboardingStep::privacy:
        return new OnboardingPrivacyStep(*m_scene, onContinue);
    case OnboardingStep::language:
        return new OnboardingLanguageStep(*m_scene, m_settings, onContinue);
    case OnboardingStep::test:
        return new OnboardingTestStep(*m_scene, m_services, onContinue);
    case OnboardingStep::style:
        return new OnboardingStyleStep(*m_scene, m_settings, onContinue);
    case OnboardingStep::account:
        if (m_services.account)
            return new OnboardingAccountStep(*m_scene, *m_services.account, onContinue);
        break;
    case OnboardingStep::notifications:
        if (m_services.scheduler && m_services.notifications)
            return new OnboardingNotificationsStep(*m_scene, *m_services.scheduler, *m_services.notifications,
                                                   onContinue);
        break;
    case OnboardingStep::features:
        return new OnboardingFeaturesStep(*m_scene, onContinue, 0);
    case OnboardingStep::ready:
        return new OnboardingReadyStep(*m_scene, [view = QPointer<OnboardingView>(this)] {
            if (view)
                view->finish();
        });
    }
    return new OnboardingEmptyStep(step, *m_scene, onContinue);
}

// Derives the bar's state from m_step alone, so m_step must be set first. The animated path is for
// step changes, the direct one for the initial state.
void OnboardingView::updateTopBar(bool animated)
{
    const double progress = onboardingProgress(m_step);
    const double barOpacity = showsTopBar(m_step) ? 1 : 0;
    const double skipOpacity = m_step == OnboardingStep::test ? 1 : 0;
    // Hidden controls take no clicks from the moment they start to fade.
    m_back->setEnabled(barOpacity > 0);
    m_skip->setEnabled(skipOpacity > 0);
    // Items are made visible before the fade in, because the animated values change only opacity
    // and a hidden item would stay unseen throughout. Hiding is left to the finished handlers.
    if (barOpacity > 0) {
        m_capsule->setVisible(true);
        m_back->setVisible(true);
    }
    if (skipOpacity > 0)
        m_skip->setVisible(true);
    if (animated) {
        m_backdropProgress->springTo(progress, kBackdropSpring);
        // Progress is a share of the track: 0.5 becomes a fill of 66 out of 132.
        m_capsuleFill->springTo(progress * kCapsuleWidth, kCapsuleSpring);
        m_topBarOpacity->easeTo(barOpacity, kTopBarFade, Easing::easeInOut);
        m_skipOpacity->easeTo(skipOpacity, kTopBarFade, Easing::easeInOut);
    } else {
        // Without a fade, visibility is set here directly in both directions.
        m_backdropProgress->set(progress);
        m_capsuleFill->set(progress * kCapsuleWidth);
        m_topBarOpacity->set(barOpacity);
        m_skipOpacity->set(skipOpacity);
        m_capsule->setVisible(barOpacity > 0);
        m_back->setVisible(barOpacity > 0);
        m_skip->setVisible(skipOpacity > 0);
    }
}

// The centred column the screens occupy, in viewport coordinates. A viewport narrower than 620
// gives its full width: at 500 the column runs from 0 to 500.
QRectF OnboardingView::columnRect() const
{
    const QSizeF view = viewport()->size();
    const qreal width = std::min<qreal>(kColumnWidth, view.width());
    return QRectF((view.width() - width) / 2, 0, width, view.height());
}

// The part of the column below the top bar: it starts at 6 + 44 = 50, so a 720 high viewport
// leaves 670. A viewport lower than the bar gives a height of 0, not a negative one.
QRectF OnboardingView::stepArea() const
{
    const QRectF column = columnRect();
    const qreal top = kTopBarInset + kTopBarHeight;
    return QRectF(column.left(), top, column.width(), std::max<qreal>(0, column.height() - top));
}

void OnboardingView::layoutAll()
{
    const QSizeF view = viewport()->size();
    // The scene rect matches the viewport from the origin, so with the top left alignment scene
    // and viewport coordinates coincide and nothing scrolls.
    m_scene->setSceneRect(QRectF(QPointF(0, 0), view));
    const QRectF column = columnRect();
    const QRectF bar = column.adjusted(20, kTopBarInset, -20, 0);
    // The controls are centred on this line, at 28: the 36 high back button starts at 10 and the 4
    // high capsule at 26.
    const qreal barMiddle = kTopBarInset + kTopBarHeight / 2;
    m_capsule->setPos(view.width() / 2 - kCapsuleWidth / 2, barMiddle - ProgressCapsule::kHeight / 2);
    m_back->setPos(bar.left(), barMiddle - 18);
    m_skip->setPos(bar.right() - m_skip->size().width(), barMiddle - m_skip->size().height() / 2);
    if (m_screen) {
        const QRectF area = stepArea();
        m_screen->setAreaHeight(area.height());
        m_screen->layout(area.width());
        m_screen->setY(area.top());
        if (!m_screen->isLeaving())
            m_screen->place(area.left());
    }
}

void OnboardingView::presentFrame()
{
    const std::vector<QRectF> changed = m_scene->takeFrameChanges();
    if (changed.empty())
        return;
    // As the view maps an item's update, without a margin (it does not adjust for antialiasing).
    const QTransform& transform = viewportTransform();
    QRegion area;
    // Rounding outwards takes in pixels that a changed rectangle covers only in part; otherwise
    // their old edges would stay on screen.
    for (const QRectF& rect : changed)
        area += transform.mapRect(rect).toAlignedRect();
    area &= viewport()->rect();
    // When the presenter does not take the frame, the same area goes through Qt's ordinary update
    // instead.
    if (!FramePresenter::present(window(), {{viewport(), area}}))
        viewport()->update(area);
}

void OnboardingView::paintEvent(QPaintEvent* event)
{
    // A clip of more than one rectangle makes Qt blend every copy span by span, each cut against
    // the clip: the repainted part is drawn rectangle by rectangle instead, each its own clip.
    // Qt also hands a fill of more than about a hundred spans to its thread pool, waking its
    // threads in every frame: where the screen asks for it, the rectangles go in bands of a few
    // rows.
    constexpr int kBandRows = 16;
    const bool bands = m_screen && m_screen->paintsInBands();
    if (!m_screen || (!bands && event->region().rectCount() <= 1)) {
        QGraphicsView::paintEvent(event);
        return;
    }
    QPaintEngine* engine = nullptr;
    QPoint offset;
    {
        // This painter exists only to learn the paint engine and where the viewport's origin lies
        // in the device. It must be closed before QGraphicsView::paintEvent() opens its own
        // painter on the same viewport, hence the block.
        QPainter probe(viewport());
        engine = probe.paintEngine();
        offset = probe.deviceTransform().map(QPoint(0, 0));
    }
    const QRegion whole = engine ? engine->systemClip() : QRegion();
    // Splitting gains nothing for an empty clip or a single rectangle, unless bands are wanted and
    // that rectangle is more than 16 rows high.
    if (whole.isEmpty() || (whole.rectCount() == 1 && (!bands || whole.boundingRect().height() <= kBandRows))) {
        QGraphicsView::paintEvent(event);
        return;
    }
    const qreal dpr = viewport()->devicePixelRatioF();
    // The system clip is in device pixels but the event in logical ones, so the offset is taken
    // off and the rest divided by the ratio. At 1.5 with no offset, a part at 10, 10 of 100 by 16
    // becomes 6, 6 of 68 by 12 after rounding outwards; the clip trims the surplus.
    auto paintPart = [&](const QRect& part) {
        engine->setSystemClip(QRegion(part));
        QPaintEvent partEvent(QRectF(QRectF(part.translated(-offset)).topLeft() / dpr, QSizeF(part.size()) / dpr).toAlignedRect());
        QGraphicsView::paintEvent(&partEvent);
    };
    if (bands)
        forEachRowBand(whole, kBandRows, paintPart);
    else
        for (const QRect& part : whole)
            paintPart(part);
    // Puts back the full clip, since the engine was left with that of the last part.
    engine->setSystemClip(whole);
}

void OnboardingView::drawBackground(QPainter* painter, const QRectF& rect)
{
    // The backdrop is given the full scene size as well as the exposed part, so a partial repaint
    // lines up with what is already there. Once the appearance object is gone, it is painted as
    // light.
    const QRectF scene = sceneRect();
    m_backdrop.paint(*painter, rect.intersected(scene), scene.size(), m_backdropProgress->value(),
                     m_appearance && m_appearance->isDark());
}

void OnboardingView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    layoutAll();
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    // No key navigates or presses anything: not Return, Escape, Space or the arrows.
    event->accept();
}

// Accepting the event also stops it here; an ignored key would travel on to the parent widget.
void OnboardingView::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

bool OnboardingView::focusNextPrevChild(bool)
{
    // Tells Qt that there is no widget to move to, so Tab and Shift+Tab do not shift the focus
    // from here.
    return false;
}

} // namespace zelm
