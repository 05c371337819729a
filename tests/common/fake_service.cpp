/*
 * Serves scripted HTTPS answers on the loopback address. Bytes of each connection collect in
 * m_buffers until a whole request is there; it is then recorded in m_requests and takes the next
 * answer from m_script, or m_fallback once that is empty. answer() writes it at once or after a
 * delay, then closes the connection or leaves it to the idle timer. Everything runs from Qt
 * signals and timers, so the thread's event loop must turn for a client to be served.
 */
#include "common/fake_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace zelm::test {

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // Only the wanted name needs lower-casing, because onReadyRead() stores names in lower case.
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key == wanted)
            return value;
    }
    return QByteArray();
}

int RecordedRequest::headerCount(const QByteArray& name) const
{
    const QByteArray wanted = name.toLower();
    int count = 0;
    for (const auto& header : headers)
        count += header.first == wanted ? 1 : 0;
    return count;
}

ScriptedAnswer ScriptedAnswer::withStatus(int status, QByteArray body, QByteArray contentType)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

ScriptedAnswer ScriptedAnswer::json(QByteArray body)
{
    return withStatus(200, std::move(body), "application/json");
}

ScriptedAnswer ScriptedAnswer::text(const QString& text)
{
    return json(QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact));
}

ScriptedAnswer ScriptedAnswer::truncated()
{
    ScriptedAnswer answer = json(R"({"text": "this answer never arrives whole"})");
    answer.kind = Kind::truncate;
    return answer;
}

ScriptedAnswer ScriptedAnswer::dropped()
{
    ScriptedAnswer answer;
    answer.kind = Kind::drop;
    return answer;
}

ScriptedAnswer ScriptedAnswer::neverAnswered()
{
    ScriptedAnswer answer;
    answer.kind = Kind::silent;
    return answer;
}

// Works on a copy, so one answer can be reused with several delays. The wait replaces an earlier
// one: after(100ms).after(50ms) waits 50 ms.
ScriptedAnswer ScriptedAnswer::after(std::chrono::milliseconds wait) const
{
    ScriptedAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

FakeService::FakeService(QObject* parent)
    : QObject(parent)
    , m_fallback(ScriptedAnswer::withStatus(500, "the fake service's script ran out"))
{
    // receivedAtMs counts from here, the construction, not from start().
    m_clock.start();
}

// Defined here because the header only forward-declares QSslServer, and unique_ptr needs the full
// type to delete it.
FakeService::~FakeService() = default;

QString FakeService::certificateDirectory()
{
    const QByteArray sourceDir = qgetenv("ZELM_TEST_SOURCE_DIR");
    if (!sourceDir.isEmpty())
        return QDir(QString::fromLocal8Bit(sourceDir)).filePath(QStringLiteral("common/certs"));
    // Run by hand without the test environment: the folder beside this source file.
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("certs"));
}

QList<QSslCertificate> FakeService::caCertificates()
{
    return QSslCertificate::fromPath(QDir(certificateDirectory()).filePath(QStringLiteral("ca.pem")));
}

bool FakeService::start()
{
    const QDir dir(certificateDirectory());
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("server.key")));
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    // The key must be an elliptic-curve key in PEM form; another kind reads as null and start()
    // fails.
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        return false;

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    m_server = std::make_unique<QSslServer>();
    m_server->setSslConfiguration(configuration);
    // QSslServer raises this once the TLS handshake is done, so connectionCount() leaves out the
    // failed ones, which are counted below.
    connect(m_server.get(), &QSslServer::pendingConnectionAvailable, this, &FakeService::onNewConnection);
    connect(m_server.get(), &QSslServer::errorOccurred, this,
            [this](QSslSocket*, QAbstractSocket::SocketError) { ++m_failedHandshakes; });
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeService::baseUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server ? m_server->serverPort() : 0));
}

void FakeService::enqueue(ScriptedAnswer answer)
{
    m_script.push_back(std::move(answer));
}

void FakeService::onNewConnection()
{
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        socket->setParent(this);
        ++m_connections;
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_activity.remove(socket);
            socket->deleteLater();
        });
        closeWhenIdle(socket);
        // Bytes that came before readyRead was connected above raised no call, so they are read
        // now; otherwise such a request could wait for ever.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeService::closeWhenIdle(QSslSocket* socket)
{
    // No value and zero both start no timer, but they differ in answer(): no value closes after
    // each answer, zero keeps the connection open.
    if (!m_keepAlive || m_keepAlive->count() <= 0)
        return;
    // Each request or answer restarts the count; the last timer to fire finds the socket idle.
    const qint64 activity = ++m_activity[socket];
    // With a 200 ms limit, accepting at 0, a request at 50 and its answer at 150 give activity 1,
    // 2 and 3. The timers at 200 and 250 find a newer number, and the one at 350 closes. A
    // disconnected socket has no entry and reads as 0, which matches no timer.
    QPointer<QSslSocket> guard(socket);
    QTimer::singleShot(*m_keepAlive, this, [this, guard, activity] {
        if (guard && m_activity.value(guard) == activity)
            guard->disconnectFromHost();
    });
}

// Runs for each chunk that arrives and parses from the start of the buffer again. Nothing is
// removed or recorded until headers and body are complete, so a request may be split anywhere.
void FakeService::onReadyRead(QSslSocket* socket)
{
    auto buffer = m_buffers.find(socket);
    if (buffer == m_buffers.end())
        return;
    buffer->append(socket->readAll());
    closeWhenIdle(socket);

    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length")
            contentLength = value.toLongLong();
    }
    // The 4 skips the blank line's "\r\n\r\n". With headerEnd at 100 and a Content-Length of 20,
    // the body starts at 104 and 124 bytes are needed.
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer->size() - bodyStart < contentLength)
        return; // the rest of the body is still on its way
    request.body = buffer->mid(bodyStart, contentLength);
    buffer->remove(0, bodyStart + contentLength);
    request.receivedAtMs = m_clock.elapsed();
    request.receivedAt = std::chrono::steady_clock::now();
    // Taken before the append, so it is this request's position. The list only grows, so a delayed
    // answer can still find its record.
    const qsizetype index = m_requests.size();
    m_requests.append(request);

    // The answer is picked on arrival, not when its delay ends, so a slow answer cannot lose its
    // place in the script to a later request.
    ScriptedAnswer next = m_fallback;
    if (!m_script.empty()) {
        next = std::move(m_script.front());
        m_script.pop_front();
    }
    if (next.delay.count() > 0) {
        // The client may hang up during the wait; the guard is then null and nothing is written.
        QPointer<QSslSocket> guard(socket);
        QTimer::singleShot(next.delay, this, [this, guard, next, index] {
            if (guard)
                answer(guard, next, index);
        });
    } else {
        answer(socket, next, index);
    }
}

void FakeService::answer(QSslSocket* socket, const ScriptedAnswer& scripted, qsizetype requestIndex)
{
    // Silent leaves the connection open and drop cuts it at once; both return before any answer
    // time is noted.
    switch (scripted.kind) {
    case ScriptedAnswer::Kind::silent:
        return;
    case ScriptedAnswer::Kind::drop:
        socket->abort();
        return;
    case ScriptedAnswer::Kind::respond:
    case ScriptedAnswer::Kind::truncate:
        break;
    }
    const bool truncate = scripted.kind == ScriptedAnswer::Kind::truncate;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(scripted.status) + " Scripted\r\n";
    if (!scripted.contentType.isEmpty())
        head += "Content-Type: " + scripted.contentType + "\r\n";
    // A truncated answer promises more than it sends, so the client sees the connection break.
    head += "Content-Length: " + QByteArray::number(scripted.body.size() + (truncate ? 64 : 0)) + "\r\n";
    // A truncated answer closes even under keep-alive, or the client would wait for the missing
    // bytes instead of seeing a break. The 43-byte body of truncated() promises 107 bytes and
    // sends 21.
    const bool keepAlive = m_keepAlive && !truncate;
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(truncate ? scripted.body.left(scripted.body.size() / 2) : scripted.body);
    // Unlike abort(), disconnectFromHost() sends what is still queued before it closes, so the
    // answer arrives whole.
    if (!keepAlive)
        socket->disconnectFromHost();
    else
        closeWhenIdle(socket);
    m_lastAnswerWrittenAt = std::chrono::steady_clock::now();
    if (requestIndex < m_requests.size())
        m_requests[requestIndex].answeredAt = m_lastAnswerWrittenAt;
}

} // namespace zelm::test
