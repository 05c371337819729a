/*
 * Turns an arc with a timer that runs from the show event to the hide event, so a hidden spinner
 * schedules no repaints and later resumes at the angle it had.
 */
#include "desktop/progress_spinner.h"

#include <QPainter>

namespace zelm {

ProgressSpinner::ProgressSpinner(QWidget* parent, int side, QColor color)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(1000 / 30);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Thirty steps of 12 degrees make a full turn in about a second.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max(2.0, width() / 8.0);
    painter.setPen(QPen(m_color, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = stroke;
    // Qt counts sixteenths of a degree counter-clockwise, so the negated angle turns the arc
    // clockwise.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

} // namespace zelm
