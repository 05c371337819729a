#include "desktop/accessibility_trust_poll.h"

#include "platform/accessibility/accessibility_trust.h"

#include <QPointer>

namespace zelm {

AccessibilityTrustPoll::AccessibilityTrustPoll(AccessibilityTrust& trust, std::function<void()> onGranted,
                                               QObject* parent)
    : QObject(parent)
    , m_trust(trust)
    , m_onGranted(std::move(onGranted))
    , m_trusted(trust.isTrusted())
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &AccessibilityTrustPoll::check);
}

void AccessibilityTrustPoll::start()
{
    if (m_timer.isActive())
        return;
    m_timer.start();
    check();
}

void AccessibilityTrustPoll::stop()
{
    m_timer.stop();
}

void AccessibilityTrustPoll::check()
{
    const bool trusted = m_trust.isTrusted();
    if (trusted == m_trusted)
        return;
    m_trusted = trusted;
    // A receiver may tear down the screen, and the poll with it.
    QPointer<AccessibilityTrustPoll> self(this);
    Q_EMIT trustedChanged(trusted);
    if (self && trusted && m_onGranted)
        m_onGranted();
}

} // namespace zelm
