/*
 * Stands in for the desktop's notification service so that a test can read back what was sent to
 * it. registerOnBus exports the slots and claims the well-known name; from then on, D-Bus calls
 * reach Notify, which appends to the public list that the test inspects. Calls are delivered
 * through Qt, so the thread owning the object must run its event loop.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace zelm::test {

// A notification server on the session bus that records what it is asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    // False when there is no session bus or the name is taken.
    bool registerOnBus()
    {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // The object goes up before the name, so a client that sees the name appear already finds
        // something to call.
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots))
            return false;
        if (!bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            // A taken name must not leave the object exported, since m_registered stays false and
            // unregister would skip it.
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            return false;
        }
        m_registered = true;
        return true;
    }
    void unregister()
    {
        // Makes a repeated call harmless, such as an explicit one followed by the destructor's.
        if (!m_registered)
            return;
        auto bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        m_registered = false;
    }
    ~FakeNotificationServer() override { unregister(); }

    QList<Shown> shown;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(replacesId);
        Q_UNUSED(icon);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        shown.append({appName, summary, body, hints});
        // The size after appending serves as the id: the first notification gets 1, the second 2,
        // never 0. A replacement is recorded as a further entry.
        return uint(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // QtDBus sends the return value first and then the reference parameters, so the reply is fake,
    // zelm-tests, 1, 1.2.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("zelm-tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    void CloseNotification(uint) {}

private:
    bool m_registered = false;
};

} // namespace zelm::test
