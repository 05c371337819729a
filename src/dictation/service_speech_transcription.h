#pragma once

#include "dictation/dictation_audio_recorder.h"
#include "platform/speech/remote_speech_transcription.h"

#include <QStringList>

#include <memory>

namespace zelm {

class AppSettings;
class DictationCleanupService;
class PersonalizationStore;

// A recogniser's audio heard by the service's transcription: the audio goes into a recording as
// it comes; at the end a recording with any voice is uploaded once, one without is not.
class ServiceSpeechTranscription : public RemoteSpeechTranscription {
public:
    ServiceSpeechTranscription(std::shared_ptr<DictationCleanupService> cleanup, QString languages,
                               QStringList dictionaryWords, QString recordingDirectory = {});

    void append(const AudioBuffer& buffer) override;
    QCoro::Task<Outcome> finish() override;

    static constexpr const char* kErrorDomain = "app.Zelm.transcription";

private:
    std::shared_ptr<DictationCleanupService> m_cleanup;
    QString m_languages;
    QStringList m_dictionaryWords;
    // Shared with the finishing coroutine, which may outlive the transcription.
    std::shared_ptr<DictationAudioRecorder> m_recorder;
    bool m_started = false; // worker thread only
};

// Transcriptions on `cleanup`'s service with the languages and dictionary the settings hold when
// each request starts (either may be null).
RemoteSpeechTranscriber serviceSpeechTranscriber(std::shared_ptr<DictationCleanupService> cleanup,
                                                 AppSettings* settings, PersonalizationStore* personalization,
                                                 QString recordingDirectory = {});

} // namespace zelm
