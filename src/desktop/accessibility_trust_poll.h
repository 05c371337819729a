#pragma once

#include <QObject>

#include <functional>

namespace zelm {

class AccessibilityTrust;
class TimerScheduler;

// Follows the accessibility trust while a screen that shows it is up: a check at start, then one a
// second until stopped or destroyed. The state starts as the trust at construction; each check
// that finds it changed emits trustedChanged, and a change from untrusted to trusted also runs
// `onGranted` (push-to-talk starts the moment trust arrives, without waiting for the next
// activation). Finding the trust as it already was does nothing.
class AccessibilityTrustPoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    // `timers` runs the checks (tests pass a manual one).
    AccessibilityTrustPoll(AccessibilityTrust& trust, std::function<void()> onGranted, QObject* parent = nullptr);
    AccessibilityTrustPoll(AccessibilityTrust& trust, std::function<void()> onGranted, TimerScheduler& timers,
                           QObject* parent = nullptr);

    bool isTrusted() const { return m_trusted; }
    bool isRunning() const { return m_running; }

    // Checks at once, then every kIntervalMs; starting a running poll changes nothing.
    void start();
    void stop();
    // One check now.
    void check();

Q_SIGNALS:
    void trustedChanged(bool trusted);

private:
    void scheduleNext();

    AccessibilityTrust& m_trust;
    std::function<void()> m_onGranted;
    TimerScheduler& m_timers;
    bool m_trusted;
    bool m_running = false;
    // Each start's checks carry its number, so a stop and a restart leave one chain running.
    quint64 m_generation = 0;
};

} // namespace zelm
