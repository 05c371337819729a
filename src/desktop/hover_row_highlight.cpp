#include "desktop/hover_row_highlight.h"

#include "desktop/theme.h"
#include "ui/animations.h"
#include "ui/color.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace zelm {

namespace {
// The ease-out timing curve, cubic Bézier (0, 0) (0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}
} // namespace

HoverRowHighlight::HoverRowHighlight(QWidget* row)
    : QObject(row)
    , m_row(row)
    , m_fade(new QVariantAnimation(this))
{
    m_fade->setDuration(kFadeMs);
    m_fade->setEasingCurve(easeOut());
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_visibility = value.toReal();
        if (m_row)
            m_row->update();
    });
    row->installEventFilter(this);
    setAppearance(&Appearance::shared());
}

void HoverRowHighlight::setAppearance(Appearance* appearance)
{
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, [this] {
            if (m_row)
                m_row->update();
        });
    if (m_row)
        m_row->update();
}

QRect HoverRowHighlight::highlightRect() const
{
    if (!m_row)
        return {};
    return m_row->rect().adjusted(kInsetH, kInsetV, -kInsetH, -kInsetV);
}

void HoverRowHighlight::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    const qreal target = hovered ? 1 : 0;
    m_fade->stop();
    if (!Animations::enabled()) {
        m_visibility = target;
        if (m_row)
            m_row->update();
        return;
    }
    // A reversal starts from what is on screen, taking the share of the fade still to go. The
    // stopped animation reports values while it is set up; they are not the screen's.
    const qreal from = m_visibility;
    {
        const QSignalBlocker quiet(m_fade);
        m_fade->setStartValue(from);
        m_fade->setEndValue(target);
        m_fade->setDuration(std::max(1, qRound(kFadeMs * std::abs(target - from))));
    }
    m_fade->start();
}

void HoverRowHighlight::paint()
{
    if (m_visibility <= 0 || !m_row)
        return;
    const QRect shape = highlightRect();
    if (shape.isEmpty())
        return;
    QPainter painter(m_row);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_visibility);
    QPainterPath path;
    path.addRoundedRect(QRectF(shape), kCornerRadius, kCornerRadius);
    painter.fillPath(path, Theme::hairlineSoft().resolved(m_appearance && m_appearance->isDark()));
}

bool HoverRowHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovered(true);
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            setHovered(false);
            break;
        case QEvent::Wheel:
            // The scroll moves the row away from a pointer that stays put, and no Leave follows
            // until the pointer moves: the highlight goes now, and comes back only if the row
            // is still under the pointer once the scroll is done.
            setHovered(false);
            QTimer::singleShot(0, this, [this] {
                if (m_row && m_row->isVisible() && m_row->rect().contains(m_row->mapFromGlobal(QCursor::pos()))
                    && m_row->underMouse())
                    setHovered(true);
            });
            break;
        case QEvent::Paint:
            // Drawn before the row paints itself and its children, so it lies behind them.
            paint();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelm
