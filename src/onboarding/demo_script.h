#pragma once

#include "ui/animator.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace zelm {

class OnboardingScene;

// How a script step moves what it changes: an eased run or a spring, or a jump.
struct DemoAnimation {
    enum class Kind { none, ease, spring };

    static DemoAnimation none() { return {}; }
    static DemoAnimation easeOut(double duration) { return {Kind::ease, duration, Easing::easeOut, {}}; }
    static DemoAnimation easeInOut(double duration) { return {Kind::ease, duration, Easing::easeInOut, {}}; }
    static DemoAnimation spring(double response, double dampingFraction)
    {
        return {Kind::spring, 0, Easing::linear, Spring{response, dampingFraction}};
    }

    // Moves `value` to `target` this way.
    void apply(AnimatedValue& value, double target) const;

    Kind kind = Kind::none;
    double duration = 0;
    Easing easing = Easing::linear;
    Spring spring_;
};

// A demonstration's script: a cycle of steps, each a change of what the card shows followed by a
// wait, played again and again from start() until stop(). Stopping is immediate: no step runs
// after it and no timer is left behind. While the scene's animator is manual (tests, benchmarks)
// the waits are measured on the scene's clock and checked on every frame, so stepping frames by
// hand steps the script with them; otherwise a timer ends each wait.
class DemoScript : public QObject {
    Q_OBJECT
public:
    struct Step {
        std::function<void()> action;
        double wait = 0; // seconds after the action
    };
    // The steps of one cycle, asked for afresh at the start of every cycle.
    using Cycle = std::function<std::vector<Step>()>;

    DemoScript(OnboardingScene& scene, Cycle cycle, QObject* parent = nullptr);

    // From the first step of a new cycle; nothing while it runs already.
    void start();
    void stop();
    bool isRunning() const { return m_running; }
    bool isWaitingOnTimer() const { return m_timer.isActive(); }
    // Cycles begun since it was made.
    int cycleCount() const { return m_cycles; }

private:
    // Runs every step whose time has come, then waits for the next one.
    void runDue();
    void scheduleWait(double seconds);
    qint64 clockMs() const;

    OnboardingScene* m_scene;
    Cycle m_cycle;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_running = false;
    int m_cycles = 0;
    // On a manual animator: the frame connection, and when the next step is due on the scene's
    // clock (ms, fractional so nothing drifts).
    QMetaObject::Connection m_frame;
    double m_dueMs = 0;
    QTimer m_timer;
};

} // namespace zelm
