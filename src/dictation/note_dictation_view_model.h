#pragma once

#include "dictation/dictation_audio_recorder.h"
#include "dictation/dictation_capture.h"
#include "dictation/dictation_cleanup_service.h"
#include "platform/audio/audio_input.h"
#include "platform/clock/clock.h"
#include "platform/permissions/permission_provider.h"
#include "platform/speech/speech_recognizer.h"
#include "settings/host_app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace zelm {

class AppSettings;
class NetworkMonitor;
class PersonalizationStore;

// Joins committed text and a new segment (trimmed of spaces and tabs) with one space.
QString joinTranscriptSegments(const QString& committed, const QString& segment);

// A generic context becomes e-mail when the folded text opens with a greeting and has a sign-off.
HostAppContext refineHostContext(HostAppContext context, const QString& text);

// What the dictation engine stands on; tests build their own.
struct NoteDictationServices {
    AppSettings* settings = nullptr;
    PersonalizationStore* personalization = nullptr;
    NetworkMonitor* networkMonitor = nullptr;
    PermissionProvider* permissions = nullptr;
    const Clock* clock = nullptr;
    AudioInputFactory audioInputFactory;
    SpeechRecognizerFactory recognizerFactory;
    std::shared_ptr<DictationCleanupService> cleanup;
    std::function<void(qint64 words)> recordWords;
    QString recordingDirectory; // empty: the recorder's default
    // Hands freed memory back to the system once a dictation is over and the engine has stayed
    // idle for kTrimMemoryDelayMs; none: never.
    std::function<void()> trimMemory;
    // Loads the code of recognition and recording ahead, off the main thread, so that the first
    // dictation does not wait for it; none: loaded at first use.
    std::function<void()> preloadBackends;

    // The real services of the process.
    static NoteDictationServices production();
};

// The dictation engine of push-to-talk and of the note editor: microphone, on-device
// recognition cut into segments at pauses, a recording for the remote service, then finishing.
class NoteDictationViewModel : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, listening, polishing };
    Q_ENUM(Phase)

    static constexpr double kPauseThreshold = 0.9;
    static constexpr int kControlIntervalMs = 200;
    // Long enough for the paste and the clipboard's give-back to be over.
    static constexpr int kTrimMemoryDelayMs = 1500;

    explicit NoteDictationViewModel(QObject* parent = nullptr);
    explicit NoteDictationViewModel(NoteDictationServices services, QObject* parent = nullptr);
    ~NoteDictationViewModel() override;

    Phase phase() const { return m_phase; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    float audioLevel() const { return m_audioLevel; }
    const QString& committedText() const { return m_committedText; }
    const QString& rawTranscript() const { return m_rawTranscript; }
    // The text recognised so far in this dictation.
    QString liveTranscript() const { return joinTranscriptSegments(m_committedText, m_rawTranscript); }

    // Connects to the audio system and looks the microphone up, which the first start would
    // otherwise wait for; the microphone stays closed.
    void prepare();
    // Starts listening; returns once the engine runs or has failed (see errorMessage).
    QCoro::Task<void> start();
    void cancel();
    // Ends the dictation and returns the text to insert (possibly empty).
    QCoro::Task<QString> finish(QString precedingText, HostAppContext context);

    // The loudness shown for a buffer of 32-bit float samples: (rms * 9) ^ 0.72, at most 1.
    static float levelForBuffer(const AudioBuffer& buffer);

Q_SIGNALS:
    void phaseChanged();
    void errorMessageChanged();
    void audioLevelChanged();
    void committedTextChanged();
    void rawTranscriptChanged();

private:
    void recordWords(const QString& text);
    void setPhase(Phase phase);
    void setErrorMessage(std::optional<QString> message);
    void setAudioLevel(float level);
    void setCommittedText(const QString& text);
    void setRawTranscript(const QString& text);

    void startRecognitionTask();
    void handleRecognitionResult(const std::optional<SpeechRecognitionResult>& result,
                                 const std::optional<SpeechRecognitionError>& error);
    void commitPausedSegment();
    void restartRecognition();
    void stopRecognition();
    bool isCleanupAvailable() const;
    QString applyPersonalization(const QString& text) const;
    static void deleteRecording(const std::optional<DictationAudioRecorder::Recording>& recording);

    NoteDictationServices m_services;
    std::shared_ptr<DictationAudioRecorder> m_recorder;
    SegmentRecognition m_recognition;

    Phase m_phase = Phase::idle;
    bool m_starting = false;
    std::optional<QString> m_errorMessage;
    float m_audioLevel = 0;
    QString m_committedText;
    QString m_rawTranscript;

    std::unique_ptr<AudioInput> m_audioInput;
    std::unique_ptr<SpeechRecognizer> m_speechRecognizer;
    QTimer m_controlTimer;
    QTimer m_trimMemoryTimer;
    std::optional<qint64> m_lastPartialAtMs; // none: the distant past
};

} // namespace zelm
