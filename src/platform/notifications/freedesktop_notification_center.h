#pragma once

#include "platform/clock/clock.h"
#include "platform/notifications/user_notification_center.h"

#include <QDBusConnection>
#include <QTimer>

#include <optional>

struct sqlite3;

namespace zelm {

// Notifications through org.freedesktop.Notifications. Scheduled requests are kept in SQLite and
// fired by a wall-clock check (timers drift across suspend), so they survive a restart and fire
// once. The authorisation state is our own: granted when a notification server answers.
class FreedesktopNotificationCenter : public UserNotificationCenter {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 15000;

    // Without a bus, the session bus. The store and the bus are opened on first use: a start
    // does not wait for them before the dictation key is armed.
    FreedesktopNotificationCenter(QString databasePath, Clock& clock, std::optional<QDBusConnection> bus = std::nullopt,
                                  QObject* parent = nullptr);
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
    sqlite3* database() const;
    QDBusConnection& bus();

    QString m_databasePath;
    Clock& m_clock;
    std::optional<QDBusConnection> m_bus;
    mutable sqlite3* m_db = nullptr;
    mutable bool m_opened = false;
    QTimer m_checkTimer;
};

} // namespace zelm
