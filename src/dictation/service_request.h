#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonParseError>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelm {

// Where the remote service lives and which certificates it is trusted by.
struct ServiceEndpoint {
    QUrl baseUrl;
    QString accessToken;
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();

    // The compiled-in address and token, trusted through the system's certificate store.
    static ServiceEndpoint compiledIn();
    // The system roots plus extra CAs (a private deployment, the loopback fake in tests).
    static QSslConfiguration trusting(const QList<QSslCertificate>& extraCaCertificates);

    // Only an https:// base is ever talked to: the token must not travel in clear text.
    bool isSecure() const;
    // The base followed by the path ("/transcribe"); invalid when the result is.
    QUrl url(const QString& path) const;
};

// One request, kept whole so every attempt sends the very same bytes.
struct ServiceRequest {
    QString path;
    QByteArray contentType;
    QByteArray body;
    // The longest an attempt may wait for data from the service.
    std::chrono::milliseconds timeout{15000};
    // A longer answer is broken off as it arrives, and counts as no answer; 0: no limit.
    qint64 maximumReplyBytes = 0;
};

// What one attempt (or the last of several) came back with.
struct ServiceReply {
    // Absent when the attempt failed in transport (no HTTP answer at all).
    std::optional<int> status;
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorString;
    // The answer was longer than the request allowed: its body was dropped.
    bool tooLarge = false;

    bool isTransportFailure() const { return !status.has_value(); }
};

// The failure of an attempt that never got an HTTP answer.
struct TransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;
};

enum class RetryAction { finish, retryAfterPause, retryAtOnce };
// Decides, for an attempt that is not the last one, whether to send again.
using RetryRule = std::function<RetryAction(const ServiceReply&)>;
// Waits between attempts; replaceable so tests record the waits instead of sleeping them.
using PauseFunction = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

// Status 500 to 504: the service is overloaded or restarting and may answer a second try.
bool isRetryableServerStatus(int status);
// Transport failures and 500-504 are retried after a pause; anything else is the answer.
RetryAction retryTransportAndServerErrors(const ServiceReply& reply);
// The pause before attempt (n + 1): (n + 1) x 0.5 s.
std::chrono::milliseconds pauseAfterAttempt(int attempt);

// Sends requests to the service with the retry policy of its callers. Copyable and cheap;
// every coroutine keeps its own copy, so a caller may go away while a request is in flight.
class ServiceTransport {
public:
    // The compiled-in endpoint, read at the first request: its TLS configuration loads the TLS
    // backend and its libraries, which a start does not need.
    ServiceTransport() = default;
    explicit ServiceTransport(ServiceEndpoint endpoint);

    const ServiceEndpoint& endpoint() const;
    void setEndpoint(ServiceEndpoint endpoint) { m_endpoint = std::move(endpoint); }
    void setPauseFunction(PauseFunction pause) { m_pause = std::move(pause); }
    // Replaces every request's own time limit (tests of the time-out path).
    void setTimeoutOverride(std::optional<std::chrono::milliseconds> timeout) { m_timeoutOverride = timeout; }

    // Sends up to retries + 1 times and returns the last attempt's reply: for a transport
    // failure on the last attempt, that failure; otherwise the HTTP status and body.
    QCoro::Task<ServiceReply> send(ServiceRequest request, int retries, RetryRule rule) const;

    // Opens a connection to the service for the next requests to find warm, or keeps the one
    // there is: made with exactly the TLS configuration and HTTP/2 offer of the requests, or
    // they would open their own. Returns at once; a failure is left for the requests to meet.
    void connectAhead() const;

    // One network manager per TLS configuration: a manager caches connections, and a
    // connection trusted under one set of CAs must not serve a request made under another.
    // Main thread only, like every caller of the service.
    static QNetworkAccessManager* networkManagerFor(const QSslConfiguration& configuration);

private:
    mutable std::optional<ServiceEndpoint> m_endpoint;
    PauseFunction m_pause;
    std::optional<std::chrono::milliseconds> m_timeoutOverride;
};

// A 200 answer's "text" member, the rule every endpoint shares.
struct JsonTextAnswer {
    enum class Outcome { text, notJson, noTextMember };
    Outcome outcome = Outcome::notJson;
    QString text;
    QJsonParseError parseError{};
};
JsonTextAnswer readJsonTextAnswer(const QByteArray& body);

// The body as UTF-8, or the empty text when it is not valid UTF-8.
QString decodeUtf8OrEmpty(const QByteArray& bytes);
// The first / last `count` user-perceived characters (extended grapheme clusters).
QString firstGraphemes(const QString& text, int count);
QString lastGraphemes(const QString& text, int count);

} // namespace zelm
