/*
 * Collects a recogniser's audio in a recording and has the cleanup service transcribe it once the
 * audio ends. The factory at the end builds one object per transcription; append() then feeds the
 * recorder, and finish() closes the recording, uploads it if worthwhile and removes the file.
 * Failures come back as a SpeechRecognitionError, silence as an empty text.
 */
#include "dictation/service_speech_transcription.h"

#include "dictation/dictation_cleanup_service.h"
#include "platform/speech/speech_recognizer.h"
#include "settings/app_settings.h"
#include "settings/personalization_store.h"

#include <QFile>
#include <QPointer>

namespace zelm {

ServiceSpeechTranscription::ServiceSpeechTranscription(std::shared_ptr<DictationCleanupService> cleanup,
                                                       QString languages, QStringList dictionaryWords,
                                                       QString recordingDirectory)
    : m_cleanup(std::move(cleanup))
    , m_languages(std::move(languages))
    , m_dictionaryWords(std::move(dictionaryWords))
    , m_recorder(std::make_shared<DictationAudioRecorder>(std::move(recordingDirectory)))
{
}

void ServiceSpeechTranscription::append(const AudioBuffer& buffer)
{
    // The recorder starts with the first buffer because the audio format is not known earlier.
    if (!m_started) {
        m_started = true;
        m_recorder->start(buffer.format());
    }
    m_recorder->append(buffer);
}

QCoro::Task<RemoteSpeechTranscription::Outcome> ServiceSpeechTranscription::finish()
{
    // Everything needed after the wait is copied into the coroutine first, so no member is touched
    // once the upload is under way.
    const std::shared_ptr<DictationCleanupService> cleanup = m_cleanup;
    const std::shared_ptr<DictationAudioRecorder> recorder = m_recorder;
    const QString languages = m_languages;
    const QStringList words = m_dictionaryWords;
    const std::optional<DictationAudioRecorder::Recording> recording = recorder->finish();
    // Silence is not worth a request: nothing was said.
    if (!DictationCleanupService::shouldUpload(QString(), recording, false)) {
        // Each way out below removes the file as well. The later dereferences rely on
        // shouldUpload() refusing when there is no recording.
        if (recording)
            QFile::remove(recording->url.toLocalFile());
        co_return QString();
    }
    // Checked before the upload, so that neither the voice nor the token goes to an address
    // without TLS.
    if (!cleanup->endpoint().isSecure()) {
        QFile::remove(recording->url.toLocalFile());
        co_return SpeechRecognitionError{QString::fromLatin1(kErrorDomain), 1, describe(CleanupError::notConfigured())};
    }
    const CleanupResult result = co_await cleanup->transcribe(recording->url, languages, words);
    QFile::remove(recording->url.toLocalFile());
    if (result.ok())
        co_return result.text;
    co_return SpeechRecognitionError{QString::fromLatin1(kErrorDomain), 1, describe(*result.failure)};
}

RemoteSpeechTranscriber serviceSpeechTranscriber(std::shared_ptr<DictationCleanupService> cleanup,
                                                 AppSettings* settings, PersonalizationStore* personalization,
                                                 QString recordingDirectory)
{
    QPointer<AppSettings> weakSettings(settings);
    QPointer<PersonalizationStore> weakPersonalization(personalization);
    // Settings and dictionary are read when the returned function is called, so a change applies
    // from the next transcription on. If the settings object is gone, the recogniser's locale
    // stands in for the languages; without the store the word list is empty.
    return [cleanup, weakSettings, weakPersonalization, recordingDirectory](const QString& locale) {
        const QString languages = weakSettings ? weakSettings->dictationLanguageCodes() : locale;
        const QStringList words = weakPersonalization ? weakPersonalization->dictionaryWords() : QStringList();
        return std::make_shared<ServiceSpeechTranscription>(cleanup, languages, words, recordingDirectory);
    };
}

} // namespace zelm
