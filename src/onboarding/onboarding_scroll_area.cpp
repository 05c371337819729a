/*
 * Shows part of a taller block by moving it up and down behind a clipping parent. Layout and
 * content changes both measure the content again at the area's width and pass the current offset
 * through scrollTo(), so that it fits the new heights.
 */
#include "onboarding/onboarding_scroll_area.h"

#include <QGraphicsSceneWheelEvent>

namespace zelm {

namespace {
// Points moved by one notch of the wheel.
constexpr qreal kWheelStep = 40;
} // namespace

OnboardingScrollArea::OnboardingScrollArea(OnboardingBlock* content, qreal sideOverflow, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_content(content)
    , m_sideOverflow(sideOverflow)
{
    // Qt clips to shape() here rather than to the bounding rectangle, so the side overflow added
    // there stays visible.
    setFlag(ItemClipsChildrenToShape);
    setAcceptedMouseButtons(Qt::NoButton);
    content->setParentItem(this);
}

void OnboardingScrollArea::setAreaHeight(qreal height)
{
    m_areaHeight = std::max<qreal>(0, height);
}

QPainterPath OnboardingScrollArea::shape() const
{
    QPainterPath path;
    path.addRect(QRectF(-m_sideOverflow, 0, size().width() + 2 * m_sideOverflow, size().height()));
    return path;
}

qreal OnboardingScrollArea::maximumScrollOffset() const
{
    return std::max<qreal>(0, m_content->size().height() - size().height());
}

void OnboardingScrollArea::scrollTo(qreal offset)
{
    // With content 700 high in an area of 500 the maximum is 200: an offset of 230 becomes 200 and
    // the content sits at y = -200.
    m_scroll = std::clamp(offset, 0.0, maximumScrollOffset());
    m_content->setPos(0, -m_scroll);
}

void OnboardingScrollArea::contentChanged()
{
    m_content->layout(size().width());
    scrollTo(m_scroll);
}

void OnboardingScrollArea::layoutChildren()
{
    prepareGeometryChange();
    contentChanged();
}

void OnboardingScrollArea::wheelEvent(QGraphicsSceneWheelEvent* event)
{
    scrollByWheel(event);
}

void OnboardingScrollArea::scrollByWheel(QGraphicsSceneWheelEvent* event)
{
    if (maximumScrollOffset() <= 0 || event->orientation() != Qt::Vertical) {
        event->ignore();
        return;
    }
    // Qt reports 120 for a usual notch, so a delta of -120 adds 40 to the offset.
    scrollTo(m_scroll - event->delta() / 120.0 * kWheelStep);
}

} // namespace zelm
