/*
 * Sorts added requests into two lists: those with a trigger become pending, those without count as
 * shown at once. No timer runs, so a pending request does not move to the shown list; it leaves
 * only by removal or replacement.
 */
#pragma once

#include "platform/notifications/user_notification_center.h"

namespace zelm {

// Keeps requests in memory; shown requests are recorded instead of displayed.
class FakeUserNotificationCenter : public UserNotificationCenter {
    Q_OBJECT
public:
    using UserNotificationCenter::UserNotificationCenter;

    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override { co_return m_status; }
    QCoro::Task<bool> requestAuthorization() override
    {
        ++m_authorizationRequests;
        // Only an undecided status changes. Once authorized or denied, further requests are
        // counted but just report the status.
        if (m_status == NotificationAuthorizationStatus::notDetermined)
            m_status = m_grantOnRequest ? NotificationAuthorizationStatus::authorized
                                        : NotificationAuthorizationStatus::denied;
        co_return m_status == NotificationAuthorizationStatus::authorized;
    }
    QCoro::Task<bool> add(NotificationRequest request) override
    {
        // Checked first, so a refusal leaves both lists untouched. The authorization status plays
        // no part in this decision.
        if (m_refuseAdds)
            co_return false;
        if (!request.trigger) {
            // Shown requests are a log: repeated identifiers stay, and a pending request with the
            // same identifier is not removed.
            m_shown.push_back(request);
            co_return true;
        }
        // Keeps one pending request per identifier; the replacement goes to the end of the list.
        std::erase_if(m_pending, [&](const NotificationRequest& r) { return r.identifier == request.identifier; });
        m_pending.push_back(std::move(request));
        co_return true;
    }
    void removePendingRequests(const QStringList& identifiers) override
    {
        // Identifiers that are not pending are ignored, and the shown log is left alone.
        std::erase_if(m_pending, [&](const NotificationRequest& r) { return identifiers.contains(r.identifier); });
    }
    std::vector<NotificationRequest> pendingRequests() const override { return m_pending; }

    void setStatus(NotificationAuthorizationStatus status) { m_status = status; }
    void setGrantOnRequest(bool grant) { m_grantOnRequest = grant; }
    void setRefuseAdds(bool refuse) { m_refuseAdds = refuse; }
    const std::vector<NotificationRequest>& shown() const { return m_shown; }
    int authorizationRequests() const { return m_authorizationRequests; }

private:
    NotificationAuthorizationStatus m_status = NotificationAuthorizationStatus::authorized;
    bool m_grantOnRequest = true;
    bool m_refuseAdds = false;
    int m_authorizationRequests = 0;
    std::vector<NotificationRequest> m_pending;
    std::vector<NotificationRequest> m_shown;
};

} // namespace zelm
