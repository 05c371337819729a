#pragma once

#include "dictation/service_request.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zelm {

// Asks the remote service to translate a text. Every failure is an absent result: the caller
// has one message for all of them.
class TranslationClient {
public:
    static constexpr int kAttempts = 3;
    static constexpr std::chrono::milliseconds kTimeout{15000};
    // No translation a user pastes is this long; a longer answer is refused as it arrives.
    static constexpr qint64 kMaximumAnswerBytes = 1024 * 1024;

    // The compiled-in endpoint, read at the first request.
    TranslationClient() = default;
    explicit TranslationClient(ServiceEndpoint endpoint);

    ServiceTransport& transport() { return m_transport; }

    // The translation of text into the language with the code target ("de"), exactly as the
    // service wrote it; the text is sent exactly as given. The client may go away meanwhile.
    QCoro::Task<std::optional<QString>> requestTranslation(QString text, QString target) const;

    // The body sent for a text: {"text": text, "target": target}, compact.
    static QByteArray requestBody(const QString& text, const QString& target);
    // The retry rule: transport failures and 500-504 after a pause, other statuses but 200 at once.
    static RetryAction retryRule(const ServiceReply& reply);

private:
    ServiceTransport m_transport;
};

} // namespace zelm
