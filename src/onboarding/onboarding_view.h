#pragma once

#include "onboarding/onboarding_backdrop.h"
#include "onboarding/onboarding_services.h"
#include "onboarding/onboarding_step.h"
#include "onboarding/onboarding_step_screen.h"

#include <QGraphicsObject>
#include <QGraphicsView>
#include <QPointer>

#include <memory>

namespace zelm {

class AnimatedValue;
class Animator;
class AppSettings;
class Appearance;
class Clock;
class OnboardingCircleButton;
class OnboardingScene;
class OnboardingSecondaryButton;

// The first-run onboarding: one step screen at a time over a drifting warm backdrop, a top bar
// with a back button and a progress capsule, and a slide between steps. It starts at welcome each
// time it is made: only the completion flag persists, which finish() stores before it says
// finished(). The steps store their own choices as the user makes them. Only the buttons
// navigate; no key does anything.
class OnboardingView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 720;
    static constexpr qreal kColumnWidth = 620;
    static constexpr qreal kTopBarHeight = 44;
    static constexpr qreal kTopBarInset = 6;
    static constexpr qreal kCapsuleWidth = 132;

    // Draws in Appearance::shared() on the system clock, on the process's services.
    explicit OnboardingView(AppSettings& settings, QWidget* parent = nullptr);
    OnboardingView(AppSettings& settings, Appearance& appearance, const Clock& clock, QWidget* parent = nullptr);
    // The steps stand on `services` (its settings are the flow's).
    OnboardingView(OnboardingServices services, Appearance& appearance, const Clock& clock, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingStep step() const { return m_step; }
    bool movingForward() const { return m_movingForward; }
    bool isFinished() const { return m_finished; }
    // The back button and the progress capsule show on every step but welcome and ready.
    static bool showsTopBar(OnboardingStep step);

    Animator& animator() const { return *m_animator; }
    OnboardingScene* onboardingScene() const { return m_scene; }
    OnboardingStepScreen* currentScreen() const { return m_screen; }
    OnboardingCircleButton* backButton() const { return m_back; }
    OnboardingSecondaryButton* skipButton() const { return m_skip; }
    QGraphicsObject* progressCapsule() const { return m_capsule; }
    // The progress the backdrop and the capsule's fill show right now, part way through a spring.
    double displayedBackdropProgress() const;
    double displayedCapsuleFill() const;

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

public Q_SLOTS:
    // To the next step; on ready, finish().
    void advance();
    // To the previous step; nothing on welcome.
    void goBack();
    // Stores that the onboarding is complete, then emits finished(). Once.
    void finish();

Q_SIGNALS:
    void stepChanged(zelm::OnboardingStep step);
    // The completion flag is stored; the window shows the main content from now on.
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void moveTo(OnboardingStep step);
    // Draws what the animator's frame changed.
    void presentFrame();
    // The screen of `step`, made anew with what that step is given.
    OnboardingStepScreen* stepContent(OnboardingStep step);
    void updateTopBar(bool animated);
    void layoutAll();
    QRectF columnRect() const;
    QRectF stepArea() const;

    OnboardingServices m_services;
    AppSettings& m_settings;
    QPointer<Appearance> m_appearance;
    Animator* m_animator;
    OnboardingScene* m_scene;
    OnboardingBackdrop m_backdrop;

    OnboardingStep m_step = OnboardingStep::welcome;
    bool m_movingForward = true;
    bool m_finished = false;
    QPointer<OnboardingStepScreen> m_screen;

    QGraphicsObject* m_capsule = nullptr;
    OnboardingCircleButton* m_back = nullptr;
    OnboardingSecondaryButton* m_skip = nullptr;
    std::unique_ptr<AnimatedValue> m_backdropProgress;
    std::unique_ptr<AnimatedValue> m_capsuleFill;
    std::unique_ptr<AnimatedValue> m_topBarOpacity;
    std::unique_ptr<AnimatedValue> m_skipOpacity;
};

} // namespace zelm
