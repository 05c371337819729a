#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class QSslServer;
class QSslSocket;

namespace zelm::test {

// One request as the fake service received it, for byte-for-byte checks.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in arrival order
    QByteArray body;
    qint64 receivedAtMs = 0; // since the fake started
    // On the steady (monotonic) clock, for measurements against other processes' times.
    std::chrono::steady_clock::time_point receivedAt;
    std::chrono::steady_clock::time_point answeredAt; // when the whole answer was written

    // The value of the first header of that (case-insensitive) name, or a null array.
    QByteArray header(const QByteArray& name) const;
    int headerCount(const QByteArray& name) const;
};

// What the fake does with one request.
struct ScriptedAnswer {
    enum class Kind {
        respond,  // a complete HTTP answer
        truncate, // the status line and headers, half the body, then the connection closes
        drop,     // the connection closes without a byte of answer; the client's HTTP stack may
                  // resend such a request by itself, so one drop can cost several answers
        silent,   // never answers (the client's time limit ends the attempt)
    };
    Kind kind = Kind::respond;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};

    static ScriptedAnswer withStatus(int status, QByteArray body = {}, QByteArray contentType = "text/plain");
    static ScriptedAnswer json(QByteArray body);
    // {"text": text}, 200.
    static ScriptedAnswer text(const QString& text);
    static ScriptedAnswer truncated();
    static ScriptedAnswer dropped();
    static ScriptedAnswer neverAnswered();
    ScriptedAnswer after(std::chrono::milliseconds wait) const;
};

// A loopback HTTPS server standing in for the remote service: it presents a certificate for
// 127.0.0.1 and localhost signed by the test CA, answers from a per-test script and records
// every request.
class FakeService : public QObject {
    Q_OBJECT
public:
    explicit FakeService(QObject* parent = nullptr);
    ~FakeService() override;

    // Listens on 127.0.0.1 on a free port; false when that fails or the certificates are missing.
    bool start();
    // "https://127.0.0.1:<port>", no trailing slash.
    QUrl baseUrl() const;

    // Answers are used in order, one per request; once they run out every request gets the
    // fallback (a 500 saying the script ran out, so an unplanned request shows in the test).
    void enqueue(ScriptedAnswer answer);
    void setFallback(ScriptedAnswer answer) { m_fallback = std::move(answer); }

    // Keeps a connection open after an answer, as a real service does, and closes it once it has
    // been idle that long (zero: never). By default every answer closes its connection.
    void setKeepAlive(std::optional<std::chrono::milliseconds> idleTimeout) { m_keepAlive = idleTimeout; }
    // TLS connections accepted so far.
    int connectionCount() const { return m_connections; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    // Connections whose TLS handshake failed (a client that does not trust the test CA).
    int failedHandshakes() const { return m_failedHandshakes; }
    // When the last complete answer was written, so a measurement can start where the service's
    // part ends.
    std::chrono::steady_clock::time_point lastAnswerWrittenAt() const { return m_lastAnswerWrittenAt; }

    // The folder with ca.pem, server.pem and server.key.
    static QString certificateDirectory();
    static QList<QSslCertificate> caCertificates();

private:
    void onNewConnection();
    void onReadyRead(QSslSocket* socket);
    void answer(QSslSocket* socket, const ScriptedAnswer& answer, qsizetype requestIndex);
    void closeWhenIdle(QSslSocket* socket);

    std::unique_ptr<QSslServer> m_server;
    QHash<QSslSocket*, QByteArray> m_buffers;
    std::deque<ScriptedAnswer> m_script;
    ScriptedAnswer m_fallback;
    QList<RecordedRequest> m_requests;
    QElapsedTimer m_clock;
    int m_failedHandshakes = 0;
    int m_connections = 0;
    std::optional<std::chrono::milliseconds> m_keepAlive;
    QHash<QSslSocket*, qint64> m_activity;
    std::chrono::steady_clock::time_point m_lastAnswerWrittenAt;
};

} // namespace zelm::test
