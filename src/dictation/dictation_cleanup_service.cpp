/*
 * Turns a dictation into requests to the cleanup service and the replies into text or a typed
 * failure. Transcribing uploads the recording as a multipart form, polishing sends text with its
 * context as JSON. Both refuse an endpoint that is not secure, wait for the transport with a retry
 * count and timeout of their own, and pass the reply to interpretAnswer, so the two judge a reply
 * by the same rules and differ only in trimming. shouldUpload decides beforehand whether a
 * recording is worth sending.
 */
#include "dictation/dictation_cleanup_service.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace zelm {

namespace {

// Narrower than trimmedHorizontalWhiteSpace: a no-break space stays here. Line breaks stay too, so
// " Hi\n " becomes "Hi\n".
QString trimSpacesAndTabs(const QString& text)
{
    const auto isSpaceOrTab = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

CleanupResult failWith(CleanupFailure failure)
{
    return CleanupResult::error(std::move(failure));
}

TransportError transportErrorOf(const ServiceReply& reply)
{
    return TransportError{reply.networkError, reply.errorString};
}

} // namespace

QString describe(const CleanupFailure& failure)
{
    struct Describer {
        QString operator()(const CleanupError& error) const
        {
            // For a bad response only the status is put into words, not the excerpt of the body
            // that interpretAnswer hands over with it.
            switch (error.kind) {
            case CleanupError::Kind::badResponse:
                return QStringLiteral("bad response (status %1)").arg(error.status);
            case CleanupError::Kind::notConfigured:
                return QStringLiteral("the service is not configured");
            case CleanupError::Kind::emptyResult:
                return QStringLiteral("the service returned no text");
            }
            return QString();
        }
        QString operator()(const TransportError& error) const
        {
            return error.message.isEmpty() ? QStringLiteral("network error %1").arg(int(error.code)) : error.message;
        }
        QString operator()(const FileReadError& error) const
        {
            return QStringLiteral("cannot read the recording: %1").arg(error.message);
        }
        QString operator()(const JsonError& error) const
        {
            return QStringLiteral("the answer is not JSON: %1").arg(error.message);
        }
    };
    return std::visit(Describer{}, failure);
}

DictationCleanupService::DictationCleanupService() = default;

DictationCleanupService::DictationCleanupService(ServiceEndpoint endpoint)
    : m_transport(std::move(endpoint))
{
}

bool DictationCleanupService::shouldUpload(const QString& onDeviceText,
                                           const std::optional<DictationAudioRecorder::Recording>& recording,
                                           bool recognisedOnDevice)
{
    if (!recording)
        return false;
    // Any recognised text justifies an upload, whatever the voiced time. Without text, the time
    // decides: if the device did try to recognise speech, its empty result hints at silence, so
    // more than 0.6 s of voice is needed (0.5 s is not sent, 0.7 s is). If it did not try, any
    // voiced buffer is enough.
    if (!onDeviceText.trimmed().isEmpty())
        return true;
    if (!recognisedOnDevice)
        return recording->voicedSeconds > 0;
    return recording->voicedSeconds > 0.6;
}

QByteArray DictationCleanupService::makeBoundary()
{
    // The body is not searched for the boundary; a fresh UUID makes a clash with the audio bytes
    // practically impossible. The result has 41 characters, within the 70 that multipart allows.
    return "zelm-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

std::variant<QByteArray, FileReadError>
DictationCleanupService::makeMultipartBody(const QByteArray& boundary,
                                           const QList<std::pair<QString, QString>>& fields,
                                           const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return FileReadError{filePath, file.errorString()};
    const QByteArray content = file.readAll();
    // readAll returns what it got even when reading broke off, so only this test keeps a truncated
    // recording from being uploaded as a whole one.
    if (file.error() != QFileDevice::NoError)
        return FileReadError{filePath, file.errorString()};

    static const QByteArray crlf = QByteArrayLiteral("\r\n");
    QByteArray body;
    body.reserve(content.size() + 512);
    for (const auto& [name, value] : fields) {
        // An empty value leaves its field out of the form altogether instead of sending it blank.
        if (value.isEmpty())
            continue;
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"" + crlf + crlf;
        body += value.toUtf8() + crlf;
    }
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.m4a\"" + crlf;
    body += "Content-Type: audio/mp4" + crlf + crlf;
    body += content;
    // This line break belongs to the delimiter that follows, not to the audio, so the receiver
    // gets the file's bytes unchanged. The two dashes after the last boundary end the form.
    body += crlf;
    body += "--" + boundary + "--" + crlf;
    return body;
}

QByteArray DictationCleanupService::makePolishBody(const QString& text, const QString& preceding,
                                                   DictationStyle style, const QString& language,
                                                   const QStringList& dictionaryWords, HostAppContext context)
{
    QJsonObject object;
    object.insert(QLatin1String("text"), text);
    // Cut from the front, so the words nearest to the dictated text survive. Counting graphemes
    // keeps an accented letter or an emoji from being split.
    object.insert(QLatin1String("preceding"), lastGraphemes(preceding, kPrefixLength));
    object.insert(QLatin1String("style"), caseName(style));
    object.insert(QLatin1String("language"), language);
    object.insert(QLatin1String("dictionary"), QJsonArray::fromStringList(dictionaryWords));
    object.insert(QLatin1String("context"), caseName(context));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

CleanupResult DictationCleanupService::interpretAnswer(const ServiceReply& reply, Trim trim)
{
    // Has to come first: the status is dereferenced below, and a reply that failed in transport
    // need not have one.
    if (reply.isTransportFailure())
        return failWith(transportErrorOf(reply));
    // Exactly 200 counts as success; a 204, for instance, is reported as a bad response.
    if (*reply.status != 200)
        return failWith(CleanupError::badResponse(*reply.status,
                                                  firstGraphemes(decodeUtf8OrEmpty(reply.body), kPrefixLength)));
    const JsonTextAnswer answer = readJsonTextAnswer(reply.body);
    switch (answer.outcome) {
    case JsonTextAnswer::Outcome::notJson:
        return failWith(JsonError{answer.parseError.error, answer.parseError.errorString()});
    // JSON without a usable text is a failure, while a text that is present but empty goes on as a
    // success.
    case JsonTextAnswer::Outcome::noTextMember:
        return failWith(CleanupError::emptyResult());
    case JsonTextAnswer::Outcome::text:
        break;
    }
    // An empty text is an answer too: the callers decide what emptiness means.
    return CleanupResult::success(trim == Trim::whiteSpaceAndLineBreaks ? answer.text.trimmed()
                                                                        : trimSpacesAndTabs(answer.text));
}

namespace {

// The arguments are taken by value because the coroutine outlives the call: references could
// dangle by the time it resumes after the wait.
QCoro::Task<CleanupResult> runTranscription(ServiceTransport transport, QUrl recordingUrl, QString language,
                                            QStringList dictionaryWords)
{
    if (!transport.endpoint().isSecure())
        co_return failWith(CleanupError::notConfigured());
    // A URL without a scheme, such as a bare /tmp/a.m4a, is not a local file to QUrl; its string
    // form then serves as the path.
    const QString filePath = recordingUrl.isLocalFile() ? recordingUrl.toLocalFile() : recordingUrl.toString();
    const QByteArray boundary = DictationCleanupService::makeBoundary();
    // An empty word list joins to an empty string, which makeMultipartBody then leaves out.
    const QList<std::pair<QString, QString>> fields{
        {QStringLiteral("language"), language},
        {QStringLiteral("dictionary"), dictionaryWords.join(QLatin1String(", "))},
    };
    auto body = DictationCleanupService::makeMultipartBody(boundary, fields, filePath);
    if (auto* error = std::get_if<FileReadError>(&body))
        co_return failWith(std::move(*error));

    // The header must name the same boundary that the body was built with, or the receiver cannot
    // split the form. The error case has returned above, so the variant holds the bytes here.
    ServiceRequest request{QStringLiteral("/transcribe"), "multipart/form-data; boundary=" + boundary,
                           std::get<QByteArray>(std::move(body)), DictationCleanupService::kTranscribeTimeout};
    const ServiceReply reply = co_await transport.send(std::move(request), DictationCleanupService::kTranscribeRetries,
                                                       retryTransportAndServerErrors);
    co_return DictationCleanupService::interpretAnswer(reply, DictationCleanupService::Trim::whiteSpaceAndLineBreaks);
}

QCoro::Task<CleanupResult> runPolishing(ServiceTransport transport, QByteArray body)
{
    // Callers test the base first; refusing here as well keeps the token off plain HTTP.
    if (!transport.endpoint().isSecure())
        co_return failWith(CleanupError::notConfigured());
    ServiceRequest request{QStringLiteral("/polish"), QByteArrayLiteral("application/json"), std::move(body),
                           DictationCleanupService::kPolishTimeout};
    const ServiceReply reply = co_await transport.send(std::move(request), DictationCleanupService::kPolishRetries,
                                                       retryTransportAndServerErrors);
    // Line breaks at the ends survive here, unlike in a transcription, so a polished text that
    // closes with a new line keeps it.
    co_return DictationCleanupService::interpretAnswer(reply, DictationCleanupService::Trim::spacesAndTabs);
}

} // namespace

QCoro::Task<CleanupResult> DictationCleanupService::transcribe(QUrl recordingUrl, QString language,
                                                               QStringList dictionaryWords) const
{
    // Not a coroutine itself: it passes a copy of the transport to a free function, so the running
    // task holds no pointer to this service.
    return runTranscription(m_transport, std::move(recordingUrl), std::move(language), std::move(dictionaryWords));
}

QCoro::Task<CleanupResult> DictationCleanupService::polish(QString text, QString preceding, DictationStyle style,
                                                           QString language, QStringList dictionaryWords,
                                                           HostAppContext context) const
{
    // The body is built during the call, so the task carries only the finished bytes and the
    // transport.
    return runPolishing(m_transport, makePolishBody(text, preceding, style, language, dictionaryWords, context));
}

} // namespace zelm
