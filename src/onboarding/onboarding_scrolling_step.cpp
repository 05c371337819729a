#include "onboarding/onboarding_scrolling_step.h"

#include "onboarding/onboarding_column.h"

#include <QGraphicsRectItem>
#include <QGraphicsSceneWheelEvent>

namespace zelm {

OnboardingScrollingStep::OnboardingScrollingStep(OnboardingStep step, OnboardingScene& scene, QGraphicsItem* parent)
    : OnboardingStepScreen(step, scene, parent)
    , m_top(new OnboardingColumn(0, this))
    , m_clip(new QGraphicsRectItem(this))
    , m_content(new OnboardingColumn(0))
    , m_footer(new OnboardingColumn(0, this))
{
    m_clip->setPen(Qt::NoPen);
    m_clip->setBrush(Qt::NoBrush);
    m_clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    m_clip->setAcceptedMouseButtons(Qt::NoButton);
    m_content->setParentItem(m_clip);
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
    // The clip reaches out sideways so the cards' shadows are not cut at the column's edges.
    const qreal side = 28;
    m_clip->setRect(-side, topHeight, width + 2 * side, std::max<qreal>(0, footerTop - topHeight));
    m_content->layout(width);
    scrollTo(m_scroll);
}

qreal OnboardingScrollingStep::maximumScrollOffset() const
{
    return std::max<qreal>(0, m_content->size().height() - m_clip->rect().height());
}

void OnboardingScrollingStep::scrollTo(qreal offset)
{
    m_scroll = std::clamp(offset, 0.0, maximumScrollOffset());
    m_content->setPos(0, m_clip->rect().top() - m_scroll);
}

void OnboardingScrollingStep::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    if (maximumScrollOffset() <= 0 || event->orientation() != Qt::Vertical) {
        event->ignore();
        return;
    }
    scrollTo(m_scroll - event->delta() / 120.0 * 40);
}

} // namespace zelm
