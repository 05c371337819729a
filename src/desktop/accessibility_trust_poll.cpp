/*
 * Polls the trust through a chain of single shots, each booking the next before it calls check().
 * m_trusted holds the last answer, and check() acts only on a different one. stop() cancels no
 * timer: it raises m_generation, and the shot still waiting finds its number outdated and ends its
 * chain.
 */
#include "desktop/accessibility_trust_poll.h"

#include "platform/accessibility/accessibility_trust.h"
#include "platform/clock/timer_scheduler.h"

#include <QPointer>

namespace zelm {

AccessibilityTrustPoll::AccessibilityTrustPoll(AccessibilityTrust& trust, std::function<void()> onGranted,
                                               QObject* parent)
    : AccessibilityTrustPoll(trust, std::move(onGranted), TimerScheduler::system(), parent)
{
}

AccessibilityTrustPoll::AccessibilityTrustPoll(AccessibilityTrust& trust, std::function<void()> onGranted,
                                               TimerScheduler& timers, QObject* parent)
    : QObject(parent)
    , m_trust(trust)
    , m_onGranted(std::move(onGranted))
    , m_timers(timers)
    , m_trusted(trust.isTrusted())
{
}

void AccessibilityTrustPoll::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    // Booked before the check, since a receiver may delete this object during it; no member is
    // touched afterwards.
    scheduleNext();
    check();
}

void AccessibilityTrustPoll::stop()
{
    m_running = false;
    ++m_generation;
}

void AccessibilityTrustPoll::scheduleNext()
{
    m_timers.singleShot(kIntervalMs, this, [this, generation = m_generation] {
        // Start, stop and start again within a second takes the number from 1 to 3: the shot
        // carrying 1 returns here, the one carrying 3 goes on.
        if (!m_running || generation != m_generation)
            return;
        scheduleNext();
        check();
    });
}

void AccessibilityTrustPoll::check()
{
    const bool trusted = m_trust.isTrusted();
    if (trusted == m_trusted)
        return;
    // Stored before the signal, so a slot that calls check() does not report the same change
    // again.
    m_trusted = trusted;
    // A receiver may tear down the screen, and the poll with it.
    QPointer<AccessibilityTrustPoll> self(this);
    Q_EMIT trustedChanged(trusted);
    if (self && trusted && m_onGranted)
        m_onGranted();
}

} // namespace zelm
