/*
 * Steps a Spring on a 16 ms timer and reports its value through signals. setTarget starts the
 * timer, and onFrame steps the state by the time measured since the last frame until the spring
 * settles, then snaps to the target and stops. setValue ends a run at once.
 */
#include "ui/spring_animation.h"

#include "ui/animations.h"

namespace zelm {

SpringAnimation::SpringAnimation(double value, Spring spring, QObject* parent)
    : QObject(parent)
    , m_spring(spring)
    , m_state{value, 0}
    , m_target(value)
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SpringAnimation::onFrame);
}

void SpringAnimation::setTarget(double target)
{
    if (!Animations::enabled()) {
        setValue(target);
        return;
    }
    if (target == m_target && (m_timer.isActive() || m_state.value == target))
        return;
    m_target = target;
    // A running clock is left alone: restarting it would lose the time since the last frame.
    if (!m_timer.isActive()) {
        m_elapsed.start();
        m_timer.start();
    }
}

void SpringAnimation::setValue(double value)
{
    const bool wasRunning = m_timer.isActive();
    // Timer, target and state are settled before the signals, so a slot already sees isRunning()
    // false and the new value.
    m_timer.stop();
    m_target = value;
    const bool changed = m_state.value != value;
    m_state = {value, 0};
    if (changed)
        Q_EMIT valueChanged(value);
    if (wasRunning)
        Q_EMIT finished();
}

void SpringAnimation::onFrame()
{
    // Long stalls (a suspended machine) are capped so the spring does not jump a whole period.
    const double dt = std::min(0.1, m_elapsed.restart() / 1000.0);
    m_state = m_spring.step(m_state, m_target, dt);
    // Animations switched off in mid-run also end it here, at the target.
    if (Spring::settled(m_state, m_target) || !Animations::enabled()) {
        m_state = {m_target, 0};
        m_timer.stop();
        Q_EMIT valueChanged(m_state.value);
        Q_EMIT finished();
        return;
    }
    Q_EMIT valueChanged(m_state.value);
}

} // namespace zelm
