#pragma once

#include "platform/clock/clock.h"
#include "platform/notifications/user_notification_center.h"

#include <QDBusConnection>
#include <QTimer>

struct sqlite3;

namespace zelm {

// Notifications through org.freedesktop.Notifications. Scheduled requests are kept in SQLite and
// fired by a wall-clock check (timers drift across suspend), so they survive a restart and fire
// once. The authorisation state is our own: granted when a notification server answers.
class FreedesktopNotificationCenter : public UserNotificationCenter {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 15000;

    FreedesktopNotificationCenter(const QString& databasePath, Clock& clock,
                                  QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~FreedesktopNotificationCenter() override;

    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<bool> requestAuthorization() override;
    QCoro::Task<bool> add(NotificationRequest request) override;
    void removePendingRequests(const QStringList& identifiers) override;
    std::vector<NotificationRequest> pendingRequests() const override;

    // Shows every pending request whose moment has come and forgets it.
    void fireDueRequests();

    static QString defaultDatabasePath();

private:
    QCoro::Task<bool> show(NotificationRequest request);
    void storeStatus(NotificationAuthorizationStatus status);
    NotificationAuthorizationStatus storedStatus() const;
    bool exec(const char* sql) const;

    Clock& m_clock;
    QDBusConnection m_bus;
    sqlite3* m_db = nullptr;
    QTimer m_checkTimer;
};

} // namespace zelm
