#pragma once

#include "ui/color.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace zelm {

// A small bubble with an arrow that points at a rectangle of another widget, closed by a click
// outside it or Escape. It opens below the rectangle, pointing up at its bottom edge, and above
// it when the screen has no room below.
class Popover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 8;
    static constexpr int kArrowWidth = 18;
    static constexpr qreal kCornerRadius = 10;

    // The popover takes ownership of `content`.
    Popover(QWidget* content, Appearance& appearance, QWidget* parent = nullptr);

    void setColors(const AdaptiveColor& fill, const AdaptiveColor& border);
    // Shows the popover for `rect` in `anchor`'s coordinates, or moves an open one there.
    void showFor(QWidget* anchor, const QRect& rect);
    // True when the arrow points down (the popover sits above its rectangle).
    bool opensAbove() const { return m_above; }

    QWidget* content() const { return m_content; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath bubblePath() const;
    void updateMarginsAndMask();

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    QPointer<Appearance> m_appearance;
    AdaptiveColor m_fill;
    AdaptiveColor m_border;
    bool m_above = false;
    qreal m_arrowX = 0;
};

} // namespace zelm
