#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace zelm {

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

// When a request fires: at once (no trigger) or at a local calendar moment, matched by its year,
// month, day, hour and minute, never repeating.
struct CalendarTrigger {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;

    // The local moment it fires at; a moment that a daylight-saving gap skips becomes the first
    // moment after the gap.
    QDateTime fireDate() const;
    bool operator==(const CalendarTrigger&) const = default;
};

struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    bool defaultSound = true;
    std::optional<CalendarTrigger> trigger; // none: shown at once

    bool operator==(const NotificationRequest&) const = default;
};

// Local user notifications: authorisation, immediate and scheduled requests. Adding a request whose
// identifier is pending replaces it.
class UserNotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() = 0;
    // Asks for permission to show alerts with sound; answers whether it was granted.
    virtual QCoro::Task<bool> requestAuthorization() = 0;
    // False when the request could not be taken.
    virtual QCoro::Task<bool> add(NotificationRequest request) = 0;
    virtual void removePendingRequests(const QStringList& identifiers) = 0;
    virtual std::vector<NotificationRequest> pendingRequests() const = 0;

    static UserNotificationCenter& shared();
};

} // namespace zelm
