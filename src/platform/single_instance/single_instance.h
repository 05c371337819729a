#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace zelm {

// One running application per user. The first process takes a lock file and listens on a local
// socket beside it; a later one hands its arguments (the URLs it was opened with) to the first
// and exits. The lock settles the start-up race: the socket alone cannot tell a stale socket
// file from an instance that is still starting.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // "$XDG_RUNTIME_DIR/zelm/instance" (or the temporary folder of this user): per user, and
    // per session where the runtime folder is.
    static QString defaultServerPath();

    explicit SingleInstance(QString serverPath = defaultServerPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    QString serverPath() const { return m_serverPath; }

    // True when this process now holds the lock, i.e. is the one instance. Needs no
    // application object.
    bool tryLock();
    // Once locked: removes a socket left by a crashed instance and listens. Needs the event loop.
    bool listen();
    bool isListening() const;

    // Hands `arguments` to the running instance and waits until it confirmed them. False when
    // no instance answered within the timeout (it may still be starting: connecting is retried).
    static bool sendToRunning(const QString& serverPath, const QStringList& arguments, int timeoutMs = 5000);

    // The arguments of argv that look like URLs (a scheme and something after it).
    static QStringList urlArguments(int argc, char** argv);

Q_SIGNALS:
    // Another process was started; `arguments` are its URLs, empty when it had none.
    void messageReceived(const QStringList& arguments);

private:
    void handleConnection(QLocalSocket* socket);

    QString m_serverPath;
    // Held (flock) for the whole run; -1 until locked.
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

} // namespace zelm
