#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace zelm {

class AccessibilityTrust;

// Follows the accessibility trust while a screen that shows it is up: a check at start, then one a
// second until stopped or destroyed. The state starts as the trust at construction; each check
// that finds it changed emits trustedChanged, and a change from untrusted to trusted also runs
// `onGranted` (push-to-talk starts the moment trust arrives, without waiting for the next
// activation). Finding the trust as it already was does nothing.
class AccessibilityTrustPoll : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    AccessibilityTrustPoll(AccessibilityTrust& trust, std::function<void()> onGranted, QObject* parent = nullptr);

    bool isTrusted() const { return m_trusted; }
    bool isRunning() const { return m_timer.isActive(); }

    // Checks at once, then every kIntervalMs; starting a running poll changes nothing.
    void start();
    void stop();
    // One check now.
    void check();

Q_SIGNALS:
    void trustedChanged(bool trusted);

private:
    AccessibilityTrust& m_trust;
    std::function<void()> m_onGranted;
    QTimer m_timer;
    bool m_trusted;
};

} // namespace zelm
