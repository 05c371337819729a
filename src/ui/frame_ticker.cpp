#include "ui/frame_ticker.h"

#include "ui/animations.h"

#include <QEvent>

namespace zelm {

FrameTicker::FrameTicker(QWidget* widget, int framesPerSecond)
    : QObject(widget)
    , m_widget(widget)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000 / std::max(1, framesPerSecond));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_widget)
            m_widget->update();
    });
    widget->installEventFilter(this);
    refresh();
}

void FrameTicker::refresh()
{
    const bool run = m_widget && m_widget->isVisible() && Animations::enabled();
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        QTimer::singleShot(0, this, &FrameTicker::refresh);
    return QObject::eventFilter(watched, event);
}

double FrameTicker::referenceSeconds(const QDateTime& time)
{
    // 2001-01-01T00:00:00Z in Unix seconds.
    constexpr qint64 kReferenceEpoch = 978307200;
    return double(time.toMSecsSinceEpoch() - kReferenceEpoch * 1000) / 1000.0;
}

} // namespace zelm
