#pragma once

#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_step.h"

#include <functional>
#include <memory>

namespace zelm {

class OnboardingScene;

// The screen of one onboarding step, made anew each time its step comes on screen (so its
// entrances run again) and thrown away when another replaces it. The flow gives it the area below
// its top bar; the screen lays out its content there. While it leaves it takes no pointer input.
class OnboardingStepScreen : public OnboardingBlock {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    OnboardingStepScreen(OnboardingStep step, OnboardingScene& scene, QGraphicsItem* parent = nullptr);
    ~OnboardingStepScreen() override;

    OnboardingStep step() const { return m_step; }
    // The height of the area the flow gives the screen; layout() takes the width.
    void setAreaHeight(qreal height) { m_areaHeight = height; }
    qreal heightForWidth(qreal) const override { return m_areaHeight; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

    bool isLeaving() const { return m_leaving; }
    // Moves horizontally to `x` on the flow's spring, fading to `opacity`; `done` runs when it
    // has arrived (at once with animations off).
    void slide(qreal x, qreal opacity, Action done = {});
    // Puts the screen at `x` with `opacity`, without animating.
    void place(qreal x, qreal opacity = 1);
    // Once leaving, the screen stops what it runs (listening, polling): see left().
    void setLeaving(bool leaving);
    // Whether the view draws it in bands of a few rows: for screens whose moving parts cover
    // many rows with shapes, which Qt would otherwise hand to its thread pool in every frame.
    // Content that composes itself anew in each paint (an orb) is better drawn whole.
    virtual bool paintsInBands() const { return false; }

protected:
    // The flow has moved on: the screen is on its way out and stops its repeating work.
    virtual void left() {}
    OnboardingScene& onboardingScene() const { return *m_scene; }
    Animator& animator() const;
    // Runs `action`, when there is one, on each click of `button`.
    void runOnClick(OnboardingButton* button, Action action);
    // Lays `button` across the foot of the screen and centres `group`, when given, in the height
    // above it.
    void layoutFootButton(OnboardingBlock* button, OnboardingBlock* group = nullptr);
    bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;

private:
    OnboardingStep m_step;
    OnboardingScene* m_scene;
    qreal m_areaHeight = 0;
    bool m_leaving = false;
    std::unique_ptr<AnimatedValue> m_x;
    std::unique_ptr<AnimatedValue> m_opacity;
};

// The screen of a step whose content is not in the product yet: only its continue button, so
// the flow can be walked end to end.
class OnboardingEmptyStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingEmptyStep(OnboardingStep step, OnboardingScene& scene, Action onContinue,
                        QGraphicsItem* parent = nullptr);

protected:
    void layoutChildren() override;

private:
    OnboardingPrimaryButton* m_button;
};

} // namespace zelm
