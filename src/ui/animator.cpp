#include "ui/animator.h"

#include "ui/animations.h"
#include "ui/frame_ticker.h"

#include <algorithm>
#include <cmath>

namespace zelm {

namespace {

// y of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at the parameter where its x is `x`.
double cubicBezier(double x1, double y1, double x2, double y2, double x)
{
    auto coord = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    auto slope = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
    };
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double err = coord(x1, x2, s) - x;
        if (std::abs(err) < 1e-7)
            return coord(y1, y2, s);
        const double d = slope(x1, x2, s);
        if (std::abs(d) < 1e-6)
            break;
        s -= err / d;
    }
    // Newton did not converge near a flat end: bisect.
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 40; ++i) {
        const double cx = coord(x1, x2, s);
        if (std::abs(cx - x) < 1e-7)
            break;
        (cx < x ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return coord(y1, y2, s);
}

} // namespace

double eased(Easing easing, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (easing) {
    case Easing::linear:
        return t;
    case Easing::easeIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case Easing::easeOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case Easing::easeInOut:
        return cubicBezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

// ---- AnimatedValue ----

AnimatedValue::AnimatedValue(Animator& animator, double value, Observer onChange)
    : m_animator(&animator)
    , m_onChange(std::move(onChange))
    , m_state{value, 0}
    , m_target(value)
{
    animator.attach(this);
}

AnimatedValue::~AnimatedValue()
{
    if (m_animator)
        m_animator->detach(this);
}

void AnimatedValue::assign(Spring::State state)
{
    const bool changed = state.value != m_state.value;
    m_state = state;
    if (changed && m_onChange)
        m_onChange(m_state.value);
}

void AnimatedValue::set(double value)
{
    m_mode = Mode::idle;
    m_target = value;
    assign({value, 0});
}

void AnimatedValue::comeToRest(double value)
{
    m_mode = Mode::idle;
    m_target = value;
    assign({value, 0});
    if (m_onFinished) {
        // The callback may delete this value: nothing of it is touched afterwards.
        auto onFinished = m_onFinished;
        onFinished();
    }
}

void AnimatedValue::start(Mode mode, double target, double delay)
{
    m_target = target;
    if (!Animations::enabled() || !m_animator) {
        comeToRest(target);
        return;
    }
    m_mode = mode;
    m_delay = std::max(0.0, delay);
    m_elapsed = 0;
    m_animator->wake(this);
}

void AnimatedValue::springTo(double target, Spring spring, double delay)
{
    if (m_mode == Mode::spring && target == m_target && delay <= 0)
        return;
    if (m_mode == Mode::idle && target == m_state.value && delay <= 0) {
        m_target = target;
        return;
    }
    m_spring = spring;
    start(Mode::spring, target, delay);
}

void AnimatedValue::easeTo(double target, double duration, Easing easing, double delay)
{
    m_from = m_state.value;
    m_to = target;
    m_duration = std::max(0.0, duration);
    m_easing = easing;
    m_autoreverses = false;
    m_legs = 1;
    start(Mode::ease, target, delay);
}

void AnimatedValue::repeat(double from, double to, double duration, Easing easing, bool autoreverses, int legs,
                           double delay)
{
    m_from = from;
    m_to = to;
    m_duration = std::max(1e-3, duration);
    m_easing = easing;
    m_autoreverses = autoreverses;
    m_legs = legs;
    if (!Animations::enabled() || legs == 0) {
        m_target = from;
        comeToRest(from);
        return;
    }
    const bool endsReversed = autoreverses && legs > 0 && legs % 2 == 0;
    start(Mode::repeat, endsReversed ? from : to, delay);
    if (m_mode == Mode::repeat && m_delay <= 0)
        assign({from, 0});
}

bool AnimatedValue::step(double dt)
{
    if (m_mode == Mode::idle)
        return false;
    if (!Animations::enabled()) {
        comeToRest(m_target);
        return false;
    }
    if (m_delay > 0) {
        const double wait = std::min(m_delay, dt);
        m_delay -= wait;
        dt -= wait;
        if (m_delay > 0)
            return true;
        // The delay has run out: an eased run starts from what is on screen now.
        if (m_mode == Mode::ease)
            m_from = m_state.value;
        else if (m_mode == Mode::repeat)
            assign({m_from, 0});
        if (dt <= 0)
            return true;
    }
    switch (m_mode) {
    case Mode::idle:
        return false;
    case Mode::spring: {
        const Spring::State next = m_spring.step(m_state, m_target, dt);
        if (Spring::settled(next, m_target)) {
            comeToRest(m_target);
            return false;
        }
        assign(next);
        return true;
    }
    case Mode::ease: {
        m_elapsed += dt;
        if (m_duration <= 0 || m_elapsed >= m_duration) {
            comeToRest(m_to);
            return false;
        }
        const double v = m_from + (m_to - m_from) * eased(m_easing, m_elapsed / m_duration);
        assign({v, (v - m_state.value) / dt});
        return true;
    }
    case Mode::repeat: {
        m_elapsed += dt;
        const double legsDone = m_elapsed / m_duration;
        if (m_legs >= 0 && legsDone >= m_legs) {
            comeToRest(m_target);
            return false;
        }
        const auto leg = static_cast<long long>(std::floor(legsDone));
        double t = eased(m_easing, legsDone - double(leg));
        if (m_autoreverses && leg % 2 == 1)
            t = 1 - eased(m_easing, legsDone - double(leg));
        const double v = m_from + (m_to - m_from) * t;
        assign({v, (v - m_state.value) / dt});
        return true;
    }
    }
    return false;
}

// ---- Animator ----

Animator::Animator(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(kFrameIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Animator::onTimer);
}

Animator::~Animator()
{
    for (AnimatedValue* value : m_values)
        value->m_animator = nullptr;
}

void Animator::attach(AnimatedValue* value)
{
    m_values.push_back(value);
}

void Animator::detach(AnimatedValue* value)
{
    std::erase(m_values, value);
    std::erase(m_running, value);
    updateTimer();
}

void Animator::wake(AnimatedValue* value)
{
    if (std::find(m_running.begin(), m_running.end(), value) == m_running.end())
        m_running.push_back(value);
    updateTimer();
}

void Animator::setManual(bool manual)
{
    m_manual = manual;
    updateTimer();
}

void Animator::setContinuous(const void* client, bool on, bool displayRate)
{
    std::erase(m_continuous, client);
    std::erase(m_displayRate, client);
    if (on)
        m_continuous.push_back(client);
    if (on && displayRate)
        m_displayRate.push_back(client);
    updateTimer();
}

void Animator::setHost(QWidget* host)
{
    if (!m_hosted)
        connect(&MotionGate::shared(), &MotionGate::changed, this, &Animator::updateTimer);
    m_hosted = true;
    m_host = host;
    updateTimer();
}

void Animator::updateTimer()
{
    // A repeat without end (a breathing placeholder) is decoration too: it never finishes, so
    // it must not keep the display's rate, nor run where nobody sees it.
    bool finite = false;
    bool endless = false;
    for (const AnimatedValue* value : m_running)
        (value->isDecoration() ? endless : finite) = true;
    const bool seen = !m_hosted || FrameTicker::showsMotion(m_host);
    const bool decoration = (!m_continuous.empty() || endless) && seen;
    const bool run = !m_manual && (finite || decoration);
    // Decoration at rest is capped at 30 frames a second; animations and live content take
    // every frame of the display.
    const bool displayRate = finite || (!m_displayRate.empty() && seen);
    const int interval = displayRate ? kFrameIntervalMs : 1000 / FrameTicker::kIdleFramesPerSecond;
    if (m_timer.interval() != interval)
        m_timer.setInterval(interval);
    // Decoration at rest shares its wake-ups with the frame ticker's (a coarse timer may be moved
    // by a few percent of its interval to fire with another); motion keeps exact frames.
    const Qt::TimerType type = displayRate ? Qt::PreciseTimer : Qt::CoarseTimer;
    if (m_timer.timerType() != type) {
        m_timer.setTimerType(type);
        if (m_timer.isActive())
            m_timer.start(); // the type applies from the next start
    }
    if (run && !m_timer.isActive()) {
        m_elapsed.start();
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
    }
}

void Animator::onTimer()
{
    // A stalled frame (a suspended machine) is capped so nothing jumps a whole period.
    advance(std::min(0.1, double(m_elapsed.restart()) / 1000.0));
}

void Animator::advance(double seconds)
{
    const bool outer = !m_inFrame;
    m_inFrame = true;
    // Callbacks may start, stop or delete values while this runs: step a snapshot and skip
    // whatever has left the running list meanwhile.
    const std::vector<AnimatedValue*> snapshot = m_running;
    for (AnimatedValue* value : snapshot) {
        if (std::find(m_running.begin(), m_running.end(), value) == m_running.end())
            continue;
        if (!value->step(seconds)) {
            // A finished callback may have started it again; keep it then.
            if (std::find(m_values.begin(), m_values.end(), value) != m_values.end() && !value->isAnimating())
                std::erase(m_running, value);
        }
    }
    std::erase_if(m_running, [](AnimatedValue* v) { return !v->isAnimating(); });
    updateTimer();
    Q_EMIT frame();
    Q_EMIT frameDone();
    if (outer)
        m_inFrame = false;
}

} // namespace zelm
