#pragma once

#include <QWidget>

namespace zelm {

// A widget that paints its own clickable things (cards, the buttons of a row, days) and
// hit-tests them: the one under the mouse is hovered, under a pointing hand, and a left press
// released over the thing it began on clicks it. A press that lands on nothing is passed on to
// the parent.
class HitTargetWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kNoTarget = -1;

    using QWidget::QWidget;

    qint64 hoveredTarget() const { return m_hovered; }

protected:
    // The clickable thing at a point, or kNoTarget.
    virtual qint64 targetAt(QPointF point) const = 0;
    virtual void clickTarget(qint64 target) = 0;
    // Repaints what a change of the hovered thing changes; the whole widget unless overridden.
    virtual void hoverChanged(qint64 previous, qint64 current);

    // What is under the mouse changed (the things moved, or went): kNoTarget forgets the hover.
    void setHoveredTarget(qint64 target);
    // Forgets a press in progress, so that its release clicks nothing.
    void forgetPress() { m_pressed = kNoTarget; }

    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qint64 m_hovered = kNoTarget;
    qint64 m_pressed = kNoTarget;
};

} // namespace zelm
