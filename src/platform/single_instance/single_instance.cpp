#include "platform/single_instance/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelm {

namespace {

constexpr char kMagic[] = "ZELM";
constexpr qsizetype kHeaderSize = 8; // magic + payload length
constexpr quint32 kMaxPayload = 1 << 20;
constexpr char kReceipt = 'K';
constexpr int kConnectionTimeoutMs = 5000;

QByteArray encodeMessage(const QStringList& arguments)
{
    const QByteArray payload = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray message(kMagic, 4);
    QDataStream header(&message, QIODevice::Append);
    header << quint32(payload.size());
    return message + payload;
}

// The full message once it has arrived; nothing while it is incomplete. `bad` is set for
// anything that is not our message.
std::optional<QStringList> decodeMessage(const QByteArray& buffer, bool& bad)
{
    if (buffer.size() < kHeaderSize)
        return std::nullopt;
    if (!buffer.startsWith(kMagic)) {
        bad = true;
        return std::nullopt;
    }
    QDataStream header(buffer.mid(4, 4));
    quint32 length = 0;
    header >> length;
    if (length > kMaxPayload) {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() < kHeaderSize + qsizetype(length))
        return std::nullopt;
    // JSON rather than QDataStream: a forged length field there makes Qt allocate whatever it says.
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(kHeaderSize, length));
    if (!document.isArray()) {
        bad = true;
        return std::nullopt;
    }
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            bad = true;
            return std::nullopt;
        }
        arguments.append(value.toString());
    }
    return arguments;
}

// The socket's folder and the one above it must be this user's own, real folders that nobody
// else may enter: another local user who made them first would otherwise receive every hand-off,
// sign-in callbacks included. Missing ones are made 0700; a foreign or open one is refused.
bool ensurePrivateFolder(const QString& serverPath)
{
    const QString folder = QFileInfo(serverPath).absolutePath();
    const QString parent = QFileInfo(folder).absolutePath();
    for (const QString& path : {parent, folder}) {
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST && errno != EROFS && errno != EACCES) {
            qWarning("zelm: cannot create %s: %s", name.constData(), std::strerror(errno));
            return false;
        }
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            qWarning("zelm: %s is not a folder", name.constData());
            return false;
        }
        if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
            qWarning("zelm: refusing %s: it belongs to another user or others may use it", name.constData());
            return false;
        }
    }
    return true;
}

} // namespace

QString SingleInstance::defaultServerPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/zelm-") + QString::number(::getuid());
    return folder + QStringLiteral("/zelm/instance");
}

SingleInstance::SingleInstance(QString serverPath, QObject* parent)
    : QObject(parent)
    , m_serverPath(std::move(serverPath))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::tryLock()
{
    if (m_lockFd >= 0)
        return true;
    if (!ensurePrivateFolder(m_serverPath))
        return false;
    // The kernel drops the lock with its holder, however it ends, so a killed instance leaves
    // nothing stale to check (a lock file with contents costs two fsyncs and a stale check at
    // every start). The file stays: removing it would let two starts lock two different files.
    const QByteArray path = QFile::encodeName(m_serverPath + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::listen()
{
    if (m_lockFd < 0)
        return false;
    if (m_server && m_server->isListening())
        return true;
    // Holding the lock, any socket file there is a leftover of a crashed instance.
    QLocalServer::removeServer(m_serverPath);
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection())
                handleConnection(socket);
        });
    }
    return m_server->listen(m_serverPath);
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::handleConnection(QLocalSocket* socket)
{
    auto buffer = std::make_shared<QByteArray>();
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    deadline->start(kConnectionTimeoutMs);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        bool bad = false;
        const std::optional<QStringList> arguments = decodeMessage(*buffer, bad);
        if (bad || buffer->size() > kHeaderSize + qsizetype(kMaxPayload)) {
            socket->abort();
            return;
        }
        if (!arguments)
            return;
        buffer->clear();
        socket->write(&kReceipt, 1);
        socket->flush();
        socket->disconnectFromServer();
        Q_EMIT messageReceived(*arguments);
    });
}

bool SingleInstance::sendToRunning(const QString& serverPath, const QStringList& arguments, int timeoutMs)
{
    if (!ensurePrivateFolder(serverPath))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // A starting instance holds the lock before it listens: keep knocking until the deadline.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(serverPath);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            socket.write(encodeMessage(arguments));
            if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 1))))
                return false;
            while (socket.bytesAvailable() < 1) {
                if (!socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                    return false;
            }
            char receipt = 0;
            return socket.read(&receipt, 1) == 1 && receipt == kReceipt;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

QStringList SingleInstance::urlArguments(int argc, char** argv)
{
    QStringList urls;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument);
        if (url.isValid() && url.scheme().size() > 1 && !url.isLocalFile())
            urls.append(argument);
    }
    return urls;
}

} // namespace zelm
