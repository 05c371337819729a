/*
 * Turns raw mouse events into hover and click calls: moves and leaves go through setHoveredTarget,
 * which reports only real changes, while a press stores its target for the release to compare.
 */
#include "ui/hit_target_widget.h"

#include <QMouseEvent>

namespace zelm {

void HitTargetWidget::hoverChanged(qint64, qint64)
{
    update();
}

void HitTargetWidget::setHoveredTarget(qint64 target)
{
    if (target == m_hovered)
        return;
    const qint64 previous = m_hovered;
    // Stored before hoverChanged runs, so an override reading hoveredTarget() sees the new target.
    m_hovered = target;
    setCursor(target == kNoTarget ? Qt::ArrowCursor : Qt::PointingHandCursor);
    hoverChanged(previous, target);
}

void HitTargetWidget::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredTarget(targetAt(event->position()));
}

void HitTargetWidget::mousePressEvent(QMouseEvent* event)
{
    const qint64 target = targetAt(event->position());
    // Any press replaces the stored one, so a right press during a left drag cancels the click.
    m_pressed = event->button() == Qt::LeftButton ? target : kNoTarget;
    if (target == kNoTarget)
        event->ignore();
}

void HitTargetWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const qint64 pressed = std::exchange(m_pressed, kNoTarget);
    // A press that ends on another thing, or on none, clicks nothing.
    if (event->button() == Qt::LeftButton && pressed != kNoTarget && targetAt(event->position()) == pressed)
        clickTarget(pressed);
}

void HitTargetWidget::leaveEvent(QEvent* event)
{
    setHoveredTarget(kNoTarget);
    QWidget::leaveEvent(event);
}

} // namespace zelm
