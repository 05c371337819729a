/*
 * Shows a content widget inside a bubble that is painted and masked from one path. showFor picks
 * the side, places the window and sets m_above and m_arrowX; updateMarginsAndMask turns these into
 * layout margins and a window mask, and paintEvent draws the same bubblePath. The mask has to be
 * rebuilt after either field changes, or it cuts off the arrow.
 */
#include "ui/popover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace zelm {

Popover::Popover(QWidget* content, Appearance& appearance, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_layout(new QVBoxLayout(this))
    , m_content(content)
    , m_appearance(&appearance)
    , m_fill(adaptiveHexColor(QStringLiteral("2A2826"), QStringLiteral("FFFFFF")))
    , m_border(adaptiveHexColor(QStringLiteral("33FFFFFF"), QStringLiteral("1F131311")))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (content)
        m_layout->addWidget(content);
    connect(&appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    updateMarginsAndMask();
}

void Popover::setColors(const AdaptiveColor& fill, const AdaptiveColor& border)
{
    m_fill = fill;
    m_border = border;
    update();
}

void Popover::showFor(QWidget* anchor, const QRect& rect)
{
    if (!anchor)
        return;
    const QRect global(anchor->mapToGlobal(rect.topLeft()), rect.size());
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(global.center(), QSize(1, 1));

    m_above = false;
    updateMarginsAndMask();
    adjustSize();
    // The arrow's margin is kArrowHeight whether it lies above or below, so the size measured here
    // holds for either side.
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    // With the rectangle's bottom at 1000, a popover 200 high and a screen ending at 1079, 1200 >
    // 1079 sends it above if it fits there; with room on neither side it stays below.
    m_above = global.bottom() + size.height() > available.bottom() && global.top() - size.height() >= available.top();
    updateMarginsAndMask();

    int x = global.center().x() - size.width() / 2;
    // std::max keeps the upper bound from falling below the lower, which std::clamp does not
    // allow; a popover wider than the screen starts at its left edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - size.width()));
    const int y = m_above ? global.top() - size.height() : global.bottom() + 1;
    m_arrowX = std::clamp<qreal>(global.center().x() - x, kCornerRadius + kArrowWidth / 2.0,
                                 size.width() - kCornerRadius - kArrowWidth / 2.0);
    setGeometry(QRect(QPoint(x, y), size));
    // Needed even after setGeometry: at an unchanged size no resize event comes, yet the arrow may
    // have moved.
    updateMarginsAndMask();
    if (!isVisible())
        show();
    update();
}

void Popover::updateMarginsAndMask()
{
    m_layout->setContentsMargins(0, m_above ? 0 : kArrowHeight, 0, m_above ? kArrowHeight : 0);
    // Without a compositor the transparent corners would show black: shape the window instead.
    const QPainterPath path = bubblePath();
    if (!path.isEmpty())
        setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QPainterPath Popover::bubblePath() const
{
    const QRectF bounds = QRectF(rect());
    // Below 38 by 28 pixels the corners and arrow do not fit; the empty path leaves the previous
    // mask in place.
    if (bounds.width() < 2 * kCornerRadius + kArrowWidth || bounds.height() < 2 * kCornerRadius + kArrowHeight)
        return {};
    // The half-pixel inset keeps the 1-pixel border inside the window.
    const QRectF body =
        m_above ? bounds.adjusted(0.5, 0.5, -0.5, -kArrowHeight - 0.5) : bounds.adjusted(0.5, kArrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kCornerRadius, kCornerRadius);
    const qreal x = m_arrowX > 0 ? m_arrowX : bounds.width() / 2;
    QPainterPath arrow;
    if (m_above) {
        // The arrow's base reaches 1 pixel into the body, so united() joins the two into one
        // outline with no border between them.
        arrow.moveTo(x - kArrowWidth / 2.0, body.bottom() - 1);
        arrow.lineTo(x, bounds.bottom() - 0.5);
        arrow.lineTo(x + kArrowWidth / 2.0, body.bottom() - 1);
    } else {
        arrow.moveTo(x - kArrowWidth / 2.0, body.top() + 1);
        arrow.lineTo(x, bounds.top() + 0.5);
        arrow.lineTo(x + kArrowWidth / 2.0, body.top() + 1);
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_appearance && m_appearance->isDark();
    painter.setPen(QPen(m_border.resolved(dark), 1));
    painter.setBrush(m_fill.resolved(dark));
    painter.drawPath(bubblePath());
}

void Popover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMarginsAndMask();
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

} // namespace zelm
