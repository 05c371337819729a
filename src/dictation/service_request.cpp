/*
 * Posts requests to the remote service, repeats failed ones and takes the answers apart.
 * ServiceTransport::send() hands copies of its settings to sendWithRetries(), which runs
 * sendOnce() per attempt and lets the retry rule judge a reply while attempts remain. sendOnce()
 * leaves the status empty when an attempt brought no complete HTTP answer, and the default rule
 * rests on that. Requests and connectAhead() meet in networkManagerFor(), whose managers hold the
 * connections. The functions at the end work on answer bodies and text and keep no state.
 */
#include "dictation/service_request.h"

#include "settings/service_config.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>
#include <QStringDecoder>

#include <qcorosignal.h>
#include <qcorotimer.h>

#include <unicode/ubrk.h>

#include <algorithm>

namespace zelm {

ServiceEndpoint ServiceEndpoint::compiledIn()
{
    return ServiceEndpoint{ServiceConfig::baseUrl(), ServiceConfig::accessToken(),
                           QSslConfiguration::defaultConfiguration()};
}

QSslConfiguration ServiceEndpoint::trusting(const QList<QSslCertificate>& extraCaCertificates)
{
    // A copy: the extra certificates do not reach the process-wide default configuration.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(extraCaCertificates);
    return configuration;
}

bool ServiceEndpoint::isSecure() const
{
    // QUrl lowercases the scheme when it parses, so this case-sensitive comparison also accepts a
    // base written with HTTPS in capitals.
    return baseUrl.toString().startsWith(QLatin1String("https://"));
}

QUrl ServiceEndpoint::url(const QString& path) const
{
    // Appended as text, as the base is documented without a trailing slash.
    return QUrl(baseUrl.toString() + path, QUrl::StrictMode);
}

bool isRetryableServerStatus(int status)
{
    return status >= 500 && status <= 504;
}

RetryAction retryTransportAndServerErrors(const ServiceReply& reply)
{
    // The order matters: the status is dereferenced only once isTransportFailure() has shown that
    // there is one.
    if (reply.isTransportFailure() || isRetryableServerStatus(*reply.status))
        return RetryAction::retryAfterPause;
    return RetryAction::finish;
}

std::chrono::milliseconds pauseAfterAttempt(int attempt)
{
    // Attempts count from 0, so the pauses grow as 500 ms, 1000 ms, 1500 ms.
    return std::chrono::milliseconds(500) * (attempt + 1);
}

namespace {

// Identifies a configuration by its peer verify mode and its set of CA certificates. The digests
// are sorted so that the same certificates listed in another order give the same key and find the
// same manager.
QByteArray trustKey(const QSslConfiguration& configuration)
{
    QList<QByteArray> digests;
    const QList<QSslCertificate> cas = configuration.caCertificates();
    digests.reserve(cas.size());
    for (const QSslCertificate& ca : cas)
        digests.append(ca.digest(QCryptographicHash::Sha256));
    std::sort(digests.begin(), digests.end());
    QByteArray key = QByteArray::number(int(configuration.peerVerifyMode()));
    for (const QByteArray& digest : digests)
        key += digest;
    return key;
}

// The reply carries no complete HTTP answer: nothing came back at all, or the connection
// broke off (or timed out) while the answer was arriving, leaving a truncated body.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers connection and proxy errors below ContentAccessDenied and the errors made from
    // HTTP statuses from there on. A 404 is therefore an answer, while a transfer time-out,
    // reported as OperationCanceledError, is a transport error.
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Makes one attempt and reports every failure inside the reply. Both references must stay valid
// across the wait; sendWithRetries() keeps the objects in its own coroutine frame.
QCoro::Task<ServiceReply> sendOnce(const ServiceEndpoint& endpoint, const ServiceRequest& request,
                                   std::chrono::milliseconds timeout)
{
    const QUrl url = endpoint.url(request.path);
    if (!url.isValid()) {
        co_return ServiceReply{std::nullopt, {}, QNetworkReply::ProtocolInvalidOperationError,
                               QStringLiteral("Invalid service address")};
    }
    QNetworkRequest networkRequest(url);
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    networkRequest.setRawHeader(QByteArrayLiteral("x-zelm-token"), endpoint.accessToken.toUtf8());
    // Qt restarts this limit whenever bytes move, so it bounds a stall and not the whole transfer:
    // a slow upload that keeps moving is not cut off.
    networkRequest.setTransferTimeout(int(timeout.count()));
    networkRequest.setSslConfiguration(endpoint.sslConfiguration);
    // A redirect is an answer like any other: the token never follows it to another host.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);

    // Guarded, because the reply can be destroyed during the wait below, for instance together
    // with its manager.
    QPointer<QNetworkReply> reply =
        ServiceTransport::networkManagerFor(endpoint.sslConfiguration)->post(networkRequest, request.body);
    // Shared by the handler and this coroutine, as either may be gone before the other.
    auto tooLarge = std::make_shared<bool>(false);
    if (request.maximumReplyBytes > 0) {
        const qint64 limit = request.maximumReplyBytes;
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [reply, limit, tooLarge](qint64 received, qint64 total) {
                             // The total is -1 while the length is unknown, which passes, and then
                             // the received count decides. A declared length above the limit stops
                             // the transfer at the first progress signal. An answer of exactly the
                             // limit is accepted.
                             if (*tooLarge || (received <= limit && total <= limit))
                                 return;
                             *tooLarge = true;
                             // Not from inside the reply's own signal: abort() finishes it at once.
                             QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
                         });
    }
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    // Looked at before the reply's own error: the abort shows up there as a mere cancellation, and
    // an answer that finished before the queued abort ran is refused all the same.
    if (reply && *tooLarge) {
        reply->deleteLater();
        ServiceReply refused;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status is kept if the headers had arrived, so under the default rule an overlong 200
        // ends the request, while an overlong 503 is tried again.
        refused.status = status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
        refused.tooLarge = true;
        refused.errorString = QStringLiteral("The answer is longer than %1 bytes").arg(request.maximumReplyBytes);
        co_return refused;
    }
    if (!reply)
        co_return ServiceReply{std::nullopt, {}, QNetworkReply::OperationCanceledError,
                               QStringLiteral("Request cancelled")};
    reply->deleteLater();

    ServiceReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.networkError = reply->error();
    result.errorString = reply->errorString();
    // Headers may have come before the connection broke. A 200 whose body was cut short thus
    // leaves the status empty and counts as a transport failure, not as a success with half a
    // body.
    if (status.isValid() && !isTransportError(reply->error())) {
        result.status = status.toInt();
        result.body = reply->readAll();
    }
    co_return result;
}

// A precise timer: a coarse one may fire up to 5 % early, and the pauses are minimums.
QCoro::Task<void> pauseFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

// Takes its parameters by value, since a coroutine's references could dangle once the caller has
// returned. With retries = 2 it makes at most three attempts, with pauses of 500 ms and 1000 ms
// between them under a rule that asks for pauses.
QCoro::Task<ServiceReply> sendWithRetries(ServiceEndpoint endpoint, PauseFunction pause,
                                          std::optional<std::chrono::milliseconds> timeoutOverride,
                                          ServiceRequest request, int retries, RetryRule rule)
{
    const std::chrono::milliseconds timeout = timeoutOverride.value_or(request.timeout);
    ServiceReply reply;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        reply = co_await sendOnce(endpoint, request, timeout);
        // The last attempt's reply is returned whatever it holds; asking the rule could only add a
        // useless pause.
        if (attempt == retries)
            break;
        const RetryAction action = rule(reply);
        if (action == RetryAction::finish)
            break;
        if (action == RetryAction::retryAfterPause) {
            if (pause)
                co_await pause(pauseAfterAttempt(attempt));
            else
                co_await pauseFor(pauseAfterAttempt(attempt));
        }
    }
    co_return reply;
}

} // namespace

ServiceTransport::ServiceTransport(ServiceEndpoint endpoint)
    : m_endpoint(std::move(endpoint))
{
}

const ServiceEndpoint& ServiceTransport::endpoint() const
{
    // Filled at first use and then kept, which is why the member is mutable. An endpoint given by
    // the constructor or setEndpoint() means the compiled-in one is not read here.
    if (!m_endpoint)
        m_endpoint = ServiceEndpoint::compiledIn();
    return *m_endpoint;
}

QCoro::Task<ServiceReply> ServiceTransport::send(ServiceRequest request, int retries, RetryRule rule) const
{
    // Everything the attempts need is copied into the coroutine: `this` may not outlive them.
    return sendWithRetries(endpoint(), m_pause, m_timeoutOverride, std::move(request), std::max(retries, 0),
                           rule ? std::move(rule) : RetryRule(retryTransportAndServerErrors));
}

void ServiceTransport::connectAhead() const
{
    if (!endpoint().isSecure())
        return;
    const QUrl base = endpoint().url(QString());
    if (!base.isValid() || base.host().isEmpty())
        return;
    // A request offers HTTP/2 by default; the cached connection it looks for is keyed on that offer.
    QSslConfiguration configuration = endpoint().sslConfiguration;
    configuration.setAllowedNextProtocols(
        {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
    // The manager is looked up with the unchanged configuration, just as sendOnce() does it, so
    // both reach the same connection cache. The port falls back to 443 when the base names none.
    networkManagerFor(endpoint().sslConfiguration)
        ->connectToHostEncrypted(base.host(), quint16(base.port(443)), configuration);
}

QNetworkAccessManager* ServiceTransport::networkManagerFor(const QSslConfiguration& configuration)
{
    // Managers live on the main thread with the application and die with it.
    static QHash<QByteArray, QPointer<QNetworkAccessManager>> managers;
    const QByteArray key = trustKey(configuration);
    QPointer<QNetworkAccessManager>& manager = managers[key];
    // Empty for a new key, and also when the application that owned the earlier manager has been
    // destroyed.
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

JsonTextAnswer readJsonTextAnswer(const QByteArray& body)
{
    JsonTextAnswer answer;
    const QJsonDocument document = QJsonDocument::fromJson(body, &answer.parseError);
    if (answer.parseError.error != QJsonParseError::NoError) {
        answer.outcome = JsonTextAnswer::Outcome::notJson;
        return answer;
    }
    // A document that is an array, or a "text" that is null or a number, ends as noTextMember. An
    // empty string is still a text.
    const QJsonValue text = document.isObject() ? document.object().value(QLatin1String("text")) : QJsonValue();
    if (!text.isString()) {
        answer.outcome = JsonTextAnswer::Outcome::noTextMember;
        return answer;
    }
    answer.outcome = JsonTextAnswer::Outcome::text;
    answer.text = text.toString();
    return answer;
}

QString decodeUtf8OrEmpty(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error; a stateful decoder
    // would hold it back and wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stored as a QString on purpose: decode() converts only when its result is turned into a
    // string, and hasError() has nothing to report before that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return text;
}

namespace {
// Positions of the grapheme-cluster boundaries of `text`, start and end included. ICU rather
// than QTextBoundaryFinder: Qt 6.4 splits a flag that follows a ZWJ emoji sequence in two.
QList<qsizetype> graphemeBoundaries(const QString& text)
{
    QList<qsizetype> boundaries{0};
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()),
                                         int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        // Code points then, never a cut through a surrogate pair.
        for (qsizetype i = 0; i < text.size(); ++i) {
            // For a letter followed by an emoji stored as a surrogate pair this gives 0, 1, 3. A
            // lone high surrogate at the very end still closes the list with the text's length.
            if (!text.at(i).isHighSurrogate() || i + 1 == text.size())
                boundaries.append(i + 1);
        }
        return boundaries;
    }
    for (int32_t position = ubrk_next(iterator); position != UBRK_DONE; position = ubrk_next(iterator))
        boundaries.append(position);
    ubrk_close(iterator);
    return boundaries;
}
} // namespace

QString firstGraphemes(const QString& text, int count)
{
    if (count <= 0 || text.isEmpty())
        return QString();
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    // There is one boundary more than there are clusters. Boundaries 0, 1, 3, 4 mean three
    // clusters, and a count of 2 cuts at index 2, keeping the first 3 code units.
    if (boundaries.size() - 1 <= count)
        return text;
    return text.left(boundaries.at(count));
}

QString lastGraphemes(const QString& text, int count)
{
    if (count <= 0 || text.isEmpty())
        return QString();
    const QList<qsizetype> boundaries = graphemeBoundaries(text);
    const qsizetype clusters = boundaries.size() - 1;
    if (clusters <= count)
        return text;
    // Boundaries 0, 1, 3, 4 and a count of 1 give index 3 - 1 = 2, so the text from code unit 3 on
    // is returned.
    return text.mid(boundaries.at(clusters - count));
}

} // namespace zelm
