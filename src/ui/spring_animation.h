#pragma once

#include "ui/spring.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace zelm {

// One animated number driven by a Spring on a frame timer. A new target starts from the value on
// screen and keeps its velocity, so an interrupted animation turns smoothly. With animations off
// the value jumps to its target.
class SpringAnimation : public QObject {
    Q_OBJECT
public:
    explicit SpringAnimation(double value = 0, Spring spring = {}, QObject* parent = nullptr);

    double value() const { return m_state.value; }
    double target() const { return m_target; }
    bool isRunning() const { return m_timer.isActive(); }
    Spring spring() const { return m_spring; }
    void setSpring(Spring spring) { m_spring = spring; }

    void setTarget(double target);
    // Jumps to a value without animating (the target follows).
    void setValue(double value);

Q_SIGNALS:
    void valueChanged(double value);
    void finished();

private:
    void onFrame();

    Spring m_spring;
    Spring::State m_state;
    double m_target = 0;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};

} // namespace zelm
