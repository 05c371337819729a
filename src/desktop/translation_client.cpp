/*
 * Asks the translation service for one text and reduces the outcome to a non-empty string or
 * nothing. requestTranslation() checks the endpoint, builds the request and awaits the transport,
 * which is given retryRule() to judge replies. The final reply must then pass checks of status,
 * size and content before its text is returned.
 */
#include "desktop/translation_client.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zelm {

TranslationClient::TranslationClient(ServiceEndpoint endpoint)
    : m_transport(std::move(endpoint))
{
}

QByteArray TranslationClient::requestBody(const QString& text, const QString& target)
{
    QJsonObject body;
    body.insert(QLatin1String("text"), text);
    body.insert(QLatin1String("target"), target);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

RetryAction TranslationClient::retryRule(const ServiceReply& reply)
{
    // *reply.status is read only once a transport failure is ruled out, so that test must stay
    // first.
    if (reply.isTransportFailure() || isRetryableServerStatus(*reply.status))
        return RetryAction::retryAfterPause;
    // A 200 is the answer even when it is unusable: sending again would not change it.
    return *reply.status == 200 ? RetryAction::finish : RetryAction::retryAtOnce;
}

QCoro::Task<std::optional<QString>> TranslationClient::requestTranslation(QString text, QString target) const
{
    const ServiceEndpoint& endpoint = m_transport.endpoint();
    if (!endpoint.isSecure() || !endpoint.url(QStringLiteral("/translate")).isValid())
        co_return std::nullopt;
    ServiceRequest request;
    request.path = QStringLiteral("/translate");
    request.contentType = "application/json";
    request.body = requestBody(text, target);
    request.timeout = kTimeout;
    request.maximumReplyBytes = kMaximumAnswerBytes;
    // send() copies what it needs: nothing below touches this client again.
    const ServiceReply reply = co_await m_transport.send(std::move(request), kAttempts - 1, &TranslationClient::retryRule);
    // An absent status also differs from 200, so a transport failure that outlasts the attempts
    // ends here too.
    if (reply.status != 200 || reply.tooLarge)
        co_return std::nullopt;
    const JsonTextAnswer answer = readJsonTextAnswer(reply.body);
    if (answer.outcome != JsonTextAnswer::Outcome::text || answer.text.isEmpty())
        co_return std::nullopt;
    co_return answer.text;
}

} // namespace zelm
