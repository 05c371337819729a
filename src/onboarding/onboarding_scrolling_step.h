#pragma once

#include "onboarding/onboarding_step_screen.h"

namespace zelm {

class OnboardingColumn;
class OnboardingScrollArea;

// A step laid out as a fixed top, content that scrolls when the window is too low for it, and a
// fixed foot with the step's buttons (each part may stay empty). Short content sits at the top.
// The wheel scrolls the content wherever it turns over the step.
class OnboardingScrollingStep : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingScrollingStep(OnboardingStep step, OnboardingScene& scene, QGraphicsItem* parent = nullptr);

    OnboardingColumn* top() const { return m_top; }
    OnboardingColumn* content() const { return m_content; }
    OnboardingColumn* footer() const { return m_footer; }

    qreal scrollOffset() const;
    qreal maximumScrollOffset() const;
    void scrollTo(qreal offset);
    // Lays the parts out again after their content changed size.
    void relayout() { layoutChildren(); }

protected:
    void layoutChildren() override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    OnboardingColumn* m_top;
    OnboardingColumn* m_content;
    OnboardingScrollArea* m_scroll;
    OnboardingColumn* m_footer;
};

} // namespace zelm
