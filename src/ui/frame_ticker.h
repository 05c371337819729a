#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace zelm {

class Clock;

// Repaints a widget once a frame while its window is on screen and in use, and not at all
// otherwise: hidden, minimised, covered, or left for another application's window (a panel that
// never takes the focus counts as in use whenever it shows). Every ticker of a rate shares one
// timer, so the moving parts of a window repaint together in one pass per frame.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    // The rate of decoration that moves by itself at rest (an idle orb, shimmering letters).
    static constexpr int kIdleFramesPerSecond = 30;
    static constexpr int kDisplayFramesPerSecond = 60;

    FrameTicker(QWidget* widget, int framesPerSecond);
    ~FrameTicker() override;

    bool isTicking() const { return m_ticking; }
    int framesPerSecond() const { return m_framesPerSecond; }
    // A widget that follows something live (the voice) asks for the display's rate meanwhile.
    void setFramesPerSecond(int framesPerSecond);
    // Re-reads the animation switch and the widget's visibility.
    void refresh();
    // What each frame repaints, in the widget's coordinates; the whole widget without it.
    void setArea(std::function<QRegion()> area) { m_area = std::move(area); }

    // Whether motion in `widget` would be seen: the widget is shown and its window is exposed,
    // not minimised, and active (or a window that never takes the focus).
    static bool showsMotion(const QWidget* widget);

    // Seconds since 2001-01-01 00:00:00 UTC, the time base every animated component draws from,
    // so components on different screens move in step.
    static double referenceSeconds(const QDateTime& time);
    // The same for the clock's present; the system clock's without a time zone lookup, which
    // costs more than a frame's worth of drawing.
    static double referenceSeconds(const Clock& clock);

private:
    friend class FrameTickerDriver;
    QPointer<QWidget> m_widget;
    int m_framesPerSecond;
    bool m_ticking = false;
    std::function<QRegion()> m_area;
};

// Tells whoever keeps frames coming that a window was shown, hidden, exposed, minimised,
// activated or deactivated, at most once per turn of the event loop.
class MotionGate : public QObject {
    Q_OBJECT
public:
    static MotionGate& shared();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MotionGate();
    bool m_pending = false;
};

} // namespace zelm
