#pragma once

#include "dictation/dictation_audio_recorder.h"
#include "dictation/service_request.h"
#include "settings/host_app_context.h"
#include "settings/settings_enums.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonParseError>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace zelm {

// The client's own failures. It carries no user-facing message: callers show their own.
struct CleanupError {
    enum class Kind { badResponse, notConfigured, emptyResult };
    Kind kind = Kind::notConfigured;
    int status = 0;      // badResponse only
    QString bodyPrefix;  // badResponse only: the first 300 user-perceived characters of the body

    static CleanupError badResponse(int status, QString bodyPrefix)
    {
        return CleanupError{Kind::badResponse, status, std::move(bodyPrefix)};
    }
    static CleanupError notConfigured() { return CleanupError{Kind::notConfigured, 0, {}}; }
    static CleanupError emptyResult() { return CleanupError{Kind::emptyResult, 0, {}}; }

    friend bool operator==(const CleanupError&, const CleanupError&) = default;
};

// The recording could not be read; nothing was sent.
struct FileReadError {
    QString path;
    QString message;
};

// A 200 answer whose body is not JSON.
struct JsonError {
    QJsonParseError::ParseError code = QJsonParseError::NoError;
    QString message;
};

// Every way a call can fail: the client's own errors and the platform failures it passes on.
using CleanupFailure = std::variant<CleanupError, TransportError, FileReadError, JsonError>;

// A short English description for log lines ("Zelm cleanup failed: " + description).
QString describe(const CleanupFailure& failure);

struct CleanupResult {
    QString text;                          // meaningful only when ok()
    std::optional<CleanupFailure> failure;

    bool ok() const { return !failure.has_value(); }
    // The client's own error, when the failure is one.
    const CleanupError* cleanupError() const
    {
        return failure ? std::get_if<CleanupError>(&*failure) : nullptr;
    }
    static CleanupResult success(QString text) { return CleanupResult{std::move(text), std::nullopt}; }
    static CleanupResult error(CleanupFailure failure) { return CleanupResult{{}, std::move(failure)}; }
};

// Client of the transcription and polishing endpoints of the remote service. Holds no
// state between calls: two calls in flight share nothing, and a call outlives the client.
class DictationCleanupService {
public:
    // The compiled-in base address and token, trusted through the system's certificates.
    DictationCleanupService();
    explicit DictationCleanupService(ServiceEndpoint endpoint);

    const ServiceEndpoint& endpoint() const { return m_transport.endpoint(); }
    // Tests record the pauses between attempts and shorten the time limits.
    ServiceTransport& transport() { return m_transport; }
    // A dictation has begun: its requests will find a connection opened while the user speaks.
    void connectAhead() const { m_transport.connectAhead(); }

    static constexpr int kTranscribeRetries = 1;
    static constexpr int kPolishRetries = 2;
    static constexpr std::chrono::milliseconds kTranscribeTimeout{45000};
    static constexpr std::chrono::milliseconds kPolishTimeout{15000};
    static constexpr int kPrefixLength = 300;

    // Whether a finished dictation is worth uploading: any on-device text, or more than
    // 0.6 s of voice. A language the device cannot recognise never has on-device text, so there
    // any voice at all is uploaded (a short "Tak." included). Without a recording there is
    // nothing to upload.
    static bool shouldUpload(const QString& onDeviceText,
                             const std::optional<DictationAudioRecorder::Recording>& recording,
                             bool recognisedOnDevice = true);

    // Uploads the recording as a multipart form to "/transcribe"; the text trimmed of
    // white space and line breaks (possibly empty).
    QCoro::Task<CleanupResult> transcribe(QUrl recordingUrl, QString language, QStringList dictionaryWords) const;

    // Posts the text to "/polish"; the polished text trimmed of spaces and tabs only.
    // Callers check endpoint().isSecure() first; an insecure base is refused here too.
    QCoro::Task<CleanupResult> polish(QString text, QString preceding, DictationStyle style, QString language,
                                      QStringList dictionaryWords, HostAppContext context) const;

    // The multipart form, built by hand so that every attempt resends the same bytes.
    // Fields with an empty value are left out; the file part always is "file" / "audio.m4a".
    static std::variant<QByteArray, FileReadError>
    makeMultipartBody(const QByteArray& boundary, const QList<std::pair<QString, QString>>& fields,
                      const QString& filePath);
    // "zelm-" and a new upper-case UUID: 41 characters.
    static QByteArray makeBoundary();
    // The JSON body of a polishing request.
    static QByteArray makePolishBody(const QString& text, const QString& preceding, DictationStyle style,
                                     const QString& language, const QStringList& dictionaryWords,
                                     HostAppContext context);

    enum class Trim { whiteSpaceAndLineBreaks, spacesAndTabs };
    // The answer rules both endpoints share.
    static CleanupResult interpretAnswer(const ServiceReply& reply, Trim trim);

private:
    ServiceTransport m_transport;
};

} // namespace zelm
