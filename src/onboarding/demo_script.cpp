#include "onboarding/demo_script.h"

#include "onboarding/onboarding_scene.h"
#include "platform/clock/clock.h"

#include <QPointer>

#include <cmath>

namespace zelm {

void DemoAnimation::apply(AnimatedValue& value, double target) const
{
    // A demonstration plays in a loop for as long as its card shows: its motion is decoration.
    value.setDecoration(true);
    switch (kind) {
    case Kind::none:
        value.set(target);
        return;
    case Kind::ease:
        if (value.value() == target && !value.isAnimating())
            return;
        value.easeTo(target, duration, easing);
        return;
    case Kind::spring:
        value.springTo(target, spring_);
        return;
    }
}

DemoScript::DemoScript(OnboardingScene& scene, Cycle cycle, QObject* parent)
    : QObject(parent)
    , m_scene(&scene)
    , m_cycle(std::move(cycle))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DemoScript::runDue);
}

qint64 DemoScript::clockMs() const
{
    return m_scene->clock().monotonicMs();
}

void DemoScript::start()
{
    if (m_running)
        return;
    m_running = true;
    m_steps.clear();
    m_next = 0;
    runDue();
}

void DemoScript::stop()
{
    m_running = false;
    m_timer.stop();
    disconnect(m_frame);
    m_frame = {};
    m_steps.clear();
    m_next = 0;
}

void DemoScript::runDue()
{
    // A cycle of nothing but instant steps would never yield: one call runs a bounded number.
    constexpr int kMaxStepsAtOnce = 256;
    QPointer<DemoScript> self(this);
    for (int ran = 0; m_running && ran < kMaxStepsAtOnce; ++ran) {
        if (m_frame && double(clockMs()) < m_dueMs)
            return;
        if (m_next >= m_steps.size()) {
            m_steps = m_cycle ? m_cycle() : std::vector<Step>{};
            m_next = 0;
            ++m_cycles;
            if (m_steps.empty()) {
                stop();
                return;
            }
        }
        const Step& step = m_steps[m_next++];
        const double wait = std::max(0.0, step.wait);
        if (step.action)
            step.action();
        // The action may have stopped the script, or ended its card.
        if (!self || !m_running)
            return;
        if (wait > 0) {
            scheduleWait(wait);
            return;
        }
    }
    if (m_running)
        scheduleWait(0);
}

void DemoScript::scheduleWait(double seconds)
{
    if (m_scene->animator().isManual()) {
        m_timer.stop();
        // Due times add up from the last one, so frames of any length keep the script on time.
        m_dueMs = (m_frame ? m_dueMs : double(clockMs())) + seconds * 1000;
        if (!m_frame)
            m_frame = connect(&m_scene->animator(), &Animator::frame, this, &DemoScript::runDue);
        return;
    }
    disconnect(m_frame);
    m_frame = {};
    m_timer.start(int(std::lround(seconds * 1000)));
}

} // namespace zelm
