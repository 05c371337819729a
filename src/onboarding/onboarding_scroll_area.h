#pragma once

#include "onboarding/onboarding_blocks.h"

namespace zelm {

// A fixed-height window onto a taller block, scrolled by the wheel and clipped to its height
// (and, sideways, `sideOverflow` beyond its width, so the cards' shadows are not cut at the
// column's edges). It shows no scroll indicator.
class OnboardingScrollArea : public OnboardingBlock {
    Q_OBJECT
public:
    explicit OnboardingScrollArea(OnboardingBlock* content, qreal sideOverflow = 28, QGraphicsItem* parent = nullptr);

    OnboardingBlock* content() const { return m_content; }
    // The height the area takes; layout() gives the width.
    void setAreaHeight(qreal height);
    qreal heightForWidth(qreal) const override { return m_areaHeight; }

    qreal scrollOffset() const { return m_scroll; }
    qreal maximumScrollOffset() const;
    void scrollTo(qreal offset);
    // Scrolls by a wheel turned over the area or around it; a sideways turn, or one with nothing
    // to scroll, is ignored.
    void scrollByWheel(QGraphicsSceneWheelEvent* event);
    // Lays the content out again at the area's width (after it changed its height).
    void contentChanged();

    QPainterPath shape() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void layoutChildren() override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

private:
    OnboardingBlock* m_content;
    qreal m_sideOverflow;
    qreal m_areaHeight = 0;
    qreal m_scroll = 0;
};

} // namespace zelm
