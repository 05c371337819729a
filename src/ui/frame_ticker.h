#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zelm {

// Repaints a widget on a frame timer while it is shown, and not at all while it is hidden or
// animations are off, so an animated component costs nothing off screen.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    FrameTicker(QWidget* widget, int framesPerSecond);

    bool isTicking() const { return m_timer.isActive(); }
    // Re-reads the animation switch and the widget's visibility.
    void refresh();

    // Seconds since 2001-01-01 00:00:00 UTC, the time base every animated component draws from,
    // so components on different screens move in step.
    static double referenceSeconds(const QDateTime& time);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_widget;
    QTimer m_timer;
};

} // namespace zelm
