#pragma once

#include "platform/audio/audio_input.h"
#include "platform/speech/speech_recognizer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zelm {

class AppSettings;
class DictationCleanupService;
class PermissionProvider;
class PersonalizationStore;

// The onboarding's small dictation engine: listens with the speech recogniser, shows the running
// transcript and a level for the orb, and on request polishes the text once through the service
// (generic context, no preceding text). It records no file of its own, counts no words and
// inserts nothing. A language without an on-device model is heard by the service at the end of
// the audio: between the stop and that answer the demo is transcribing.
class OnboardingDictationDemo : public QObject {
    Q_OBJECT
public:
    struct Services {
        AppSettings* settings = nullptr;
        PersonalizationStore* personalization = nullptr;
        PermissionProvider* permissions = nullptr; // null: the system's
        AudioInputFactory audioInputFactory;
        SpeechRecognizerFactory recognizerFactory;
        std::shared_ptr<DictationCleanupService> cleanup; // null: the compiled-in service

        // The real microphone and recognisers, the remote fallback on the same service.
        static Services production(AppSettings& settings);
    };

    static constexpr const char* kFallbackLanguage = "pl-PL";

    explicit OnboardingDictationDemo(Services services, QObject* parent = nullptr);
    ~OnboardingDictationDemo() override;

    const QString& transcript() const { return m_transcript; }
    float audioLevel() const { return m_audioLevel; }
    bool isListening() const { return m_listening; }
    bool isPolishing() const { return m_polishing > 0; }
    bool isTranscribing() const { return m_transcribing; }
    bool isStarting() const { return m_starting; }
    // Why the last start failed, or why the service could not transcribe; a start clears it.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Permissions, then listening. Nothing while a start runs or the demo listens or transcribes.
    QCoro::Task<void> start();
    // Ends the listening and polishes its text (after the service's transcription where the
    // recogniser answers only at the end of the audio).
    QCoro::Task<void> stopAndPolish();
    // Ends the listening, or a start in progress, without polishing.
    void stop();

    // Loudness for the orb: (rms × 9) ^ 0.72 of channel 0, at most 1.
    static float levelForBuffer(const AudioBuffer& buffer);

Q_SIGNALS:
    void transcriptChanged();
    void audioLevelChanged();
    void listeningChanged();
    void polishingChanged();
    void transcribingChanged();
    void errorMessageChanged();

private:
    // The failure's description, or nothing once recogniser and microphone run.
    std::optional<QString> startRecognition();
    void stopAudio();
    void stopRecognition();
    void handleRecognitionResult(const std::weak_ptr<SpeechRecognitionRequest>& request,
                                 const std::optional<SpeechRecognitionResult>& result,
                                 const std::optional<SpeechRecognitionError>& error);
    void endTranscription();
    QCoro::Task<void> polish(QString text);

    void setTranscript(const QString& text);
    void setAudioLevel(float level);
    void setListening(bool listening);
    void setTranscribing(bool transcribing);
    void setErrorMessage(std::optional<QString> message);
    void changePolishing(int delta);

    Services m_services;
    QString m_transcript;
    float m_audioLevel = 0;
    bool m_listening = false;
    bool m_starting = false;
    bool m_transcribing = false;
    int m_polishing = 0;
    // Every start and stop counts; a start that finds the count moved was overtaken.
    quint64 m_generation = 0;
    std::optional<QString> m_errorMessage;

    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::unique_ptr<AudioInput> m_audioInput;
    std::shared_ptr<SpeechRecognitionRequest> m_request;
    std::shared_ptr<SpeechRecognitionTask> m_task;
};

} // namespace zelm
