#pragma once

#include "ui/color.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zelm {

class Appearance;
class Clock;

// The rotation of a status line: a shuffled order of the messages, stepped once every interval
// on a monotonic clock. Holds no timer; the owner asks it when it is due.
class StatusRotation {
public:
    // A uniform random integer in [0, bound).
    using RandomBelow = std::function<quint32(quint32 bound)>;
    // The system's random source, uniform by rejection.
    static quint32 systemRandomBelow(quint32 bound);

    // Shuffles a new order of `count` positions and schedules the first step; a single message
    // or none never steps.
    void start(int count, double intervalSeconds, qint64 nowMs, const RandomBelow& random);
    void stop();
    bool isRunning() const { return m_deadlineMs.has_value(); }

    // Steps once when the deadline has come, then waits a whole interval from `nowMs`.
    bool advanceIfDue(qint64 nowMs);
    std::optional<qint64> deadlineMs() const { return m_deadlineMs; }

    int index() const { return m_index; }
    const std::vector<int>& order() const { return m_order; }
    // The position in the messages shown now: order[index], else 0.
    int currentPosition() const;

private:
    std::vector<int> m_order;
    int m_index = 0;
    qint64 m_intervalMs = 0;
    std::optional<qint64> m_deadlineMs;
};

// A one-line status text cycling through its messages in a random order, cross-fading from one
// to the next every `interval` seconds. Shown, it draws a new order; hidden, it stops.
class RotatingStatusText : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadeSeconds = 0.35;

    RotatingStatusText(const QStringList& messages, double intervalSeconds, const QFont& font,
                       QWidget* parent = nullptr);

    QStringList messages() const { return m_messages; }
    // A different list restarts the rotation with a new order.
    void setMessages(const QStringList& messages);
    double interval() const { return m_interval; }
    QString currentText() const;
    const StatusRotation& rotation() const { return m_rotation; }

    AdaptiveColor textColor() const { return m_color; }
    void setTextColor(const AdaptiveColor& color);
    void setAlignment(Qt::Alignment alignment);
    void setAppearance(Appearance* appearance);
    // Tests pass a fake clock and random source before showing the widget.
    void setClock(Clock* clock);
    void setRandom(StatusRotation::RandomBelow random);

    // Steps the rotation if it is due on the clock; the rotation timer calls it.
    void poll();

    // One frame: `previous` fading out and `current` fading in, `progress` from 0 to 1.
    static void paint(QPainter& painter, const QRectF& rect, const QString& current, const QString& previous,
                      double progress, const QFont& font, const QColor& color, Qt::Alignment alignment);
    // Ease-in-out of the cross-fade.
    static double easeInOut(double x);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restart();
    void armTimer();
    double fadeProgress() const;

    QStringList m_messages;
    double m_interval;
    StatusRotation m_rotation;
    StatusRotation::RandomBelow m_random;
    Clock* m_clock;
    AdaptiveColor m_color;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QPointer<Appearance> m_appearance;
    QMetaObject::Connection m_appearanceConnection;
    QTimer m_stepTimer;
    QTimer m_fadeTimer;
    QString m_previous;
    QElapsedTimer m_fadeElapsed; // the fade is real time even when the rotation's clock is a fake
    bool m_fading = false;
};

} // namespace zelm
