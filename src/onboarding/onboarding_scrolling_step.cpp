/*
 * Divides a step's height between three parts: the top and footer columns take what they need and
 * the scroll area gets the rest. Scrolling calls and wheel turns over the step are passed on to
 * that area, which clamps the offset.
 */
#include "onboarding/onboarding_scrolling_step.h"

#include "onboarding/onboarding_column.h"
#include "onboarding/onboarding_scroll_area.h"

namespace zelm {

// The content column gets no parent here because the scroll area adopts it, and it has to exist
// before the area is built around it.
OnboardingScrollingStep::OnboardingScrollingStep(OnboardingStep step, OnboardingScene& scene, QGraphicsItem* parent)
    : OnboardingStepScreen(step, scene, parent)
    , m_top(new OnboardingColumn(0, this))
    , m_content(new OnboardingColumn(0))
    , m_scroll(new OnboardingScrollArea(m_content, 28, this))
    , m_footer(new OnboardingColumn(0, this))
{
    m_content->setObjectName(QStringLiteral("content"));
    m_footer->setObjectName(QStringLiteral("footer"));
}

void OnboardingScrollingStep::layoutChildren()
{
    const qreal width = size().width();
    const qreal topHeight = m_top->layout(width);
    m_top->setPos(0, 0);
    const qreal footerHeight = m_footer->layout(width);
    const qreal footerTop = size().height() - footerHeight;
    m_footer->setPos(0, footerTop);
    // At a height of 600, a top of 120 and a footer of 80 leave 400. The height is set before
    // layout(), which supplies only the width.
    m_scroll->setAreaHeight(std::max<qreal>(0, footerTop - topHeight));
    m_scroll->layout(width);
    m_scroll->setPos(0, topHeight);
}

qreal OnboardingScrollingStep::scrollOffset() const
{
    return m_scroll->scrollOffset();
}

qreal OnboardingScrollingStep::maximumScrollOffset() const
{
    return m_scroll->maximumScrollOffset();
}

void OnboardingScrollingStep::scrollTo(qreal offset)
{
    m_scroll->scrollTo(offset);
}

void OnboardingScrollingStep::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    m_scroll->scrollByWheel(event);
}

} // namespace zelm
