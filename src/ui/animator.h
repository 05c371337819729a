#pragma once

#include "ui/spring.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace zelm {

// The timing curves the screens name, as the usual cubic Béziers (ease-in 0.42 0 1 1, ease-out
// 0 0 0.58 1, ease-in-out 0.42 0 0.58 1).
enum class Easing { linear, easeIn, easeOut, easeInOut };

// The curve's progress at `t` (0 to 1, clamped). Pure.
double eased(Easing easing, double t);

class Animator;

// One animated number on an Animator: a spring, an eased run or a repeating eased run, each after
// an optional delay. A new animation starts from the value on screen and a spring keeps the
// velocity it finds, so an interrupted move turns smoothly. With animations off every animation
// jumps to where it would come to rest. Belongs to the main thread; may outlive its Animator.
class AnimatedValue {
public:
    using Observer = std::function<void(double value)>;

    AnimatedValue(Animator& animator, double value = 0, Observer onChange = {});
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    double value() const { return m_state.value; }
    double velocity() const { return m_state.velocity; }
    // Where the running animation comes to rest (the value itself when idle).
    double target() const { return m_target; }
    bool isAnimating() const { return m_mode != Mode::idle; }
    // A repeat for ever: decoration, which the animator runs only while it is seen.
    bool isEndless() const { return m_mode == Mode::repeat && m_legs < 0; }
    // Motion of content that plays by itself again and again (a demonstration's loop) is
    // decoration too: 30 frames a second, and only while it is seen.
    void setDecoration(bool decoration) { m_decoration = decoration; }
    bool isDecoration() const { return m_decoration || isEndless(); }

    // Jumps without animating and stops whatever ran.
    void set(double value);
    void springTo(double target, Spring spring, double delay = 0);
    void easeTo(double target, double duration, Easing easing = Easing::easeInOut, double delay = 0);
    // From `from` to `to` and, when `autoreverses`, back again, each leg `duration` long, for
    // `legs` legs (-1: for ever). Comes to rest where the last leg ends; with animations off it
    // rests at `from`.
    void repeat(double from, double to, double duration, Easing easing, bool autoreverses, int legs = -1,
                double delay = 0);

    // Called once each time an animation comes to rest (not when set() or a new animation cuts it).
    void setOnFinished(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }

private:
    friend class Animator;
    enum class Mode { idle, spring, ease, repeat };

    void start(Mode mode, double target, double delay);
    // Advances by `dt` seconds; true while still running.
    bool step(double dt);
    void assign(Spring::State state);
    void comeToRest(double value);

    Animator* m_animator;
    Observer m_onChange;
    std::function<void()> m_onFinished;
    Spring::State m_state;
    Mode m_mode = Mode::idle;
    double m_target = 0;
    double m_delay = 0;
    double m_elapsed = 0;
    // spring
    Spring m_spring;
    // ease and repeat
    double m_from = 0;
    double m_to = 0;
    double m_duration = 0;
    Easing m_easing = Easing::linear;
    bool m_autoreverses = false;
    int m_legs = 1;
    bool m_decoration = false;
};

// Drives many animated values and continuously moving content from one frame timer, so a screen
// with many moving parts does its work, and repaints, once per frame. The timer runs only while
// something moves.
class Animator : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 16;

    explicit Animator(QObject* parent = nullptr);
    ~Animator() override;

    // While manual, time moves only through advance(): tests and benchmarks step frames by hand.
    void setManual(bool manual);
    bool isManual() const { return m_manual; }
    // Steps every running value by `seconds` and emits frame().
    void advance(double seconds);

    // Keeps frames coming while `on`, for content that moves by itself (an orb, stars): 30 a
    // second for decoration at rest, the display's rate for content that follows something live.
    void setContinuous(const void* client, bool on, bool displayRate = false);
    // Content that moves by itself is drawn in `host`: its frames come only while motion there
    // would be seen (FrameTicker::showsMotion), and so do repeats without end. Other running
    // animations always finish.
    void setHost(QWidget* host);
    bool isRunning() const { return !m_running.empty() || !m_continuous.empty(); }
    // Whether the frame timer runs now.
    bool isTicking() const { return m_timer.isActive(); }
    // Whether a frame is being stepped or drawn now (from its first value to frameDone()).
    bool isInFrame() const { return m_inFrame; }
    int runningCount() const { return int(m_running.size()); }

Q_SIGNALS:
    // After every value has been stepped for the frame.
    void frame();
    // After frame(), once every observer has made its changes: the moment to draw them.
    void frameDone();

private:
    friend class AnimatedValue;
    void attach(AnimatedValue* value);
    void detach(AnimatedValue* value);
    void wake(AnimatedValue* value);
    void updateTimer();
    void onTimer();

    std::vector<AnimatedValue*> m_values;
    std::vector<AnimatedValue*> m_running;
    std::vector<const void*> m_continuous;
    std::vector<const void*> m_displayRate;
    QPointer<QWidget> m_host;
    bool m_hosted = false;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    bool m_manual = false;
    bool m_inFrame = false;
};

} // namespace zelm
