#pragma once

#include "dictation/dictation_audio_recorder.h"
#include "dictation/dictation_capture.h"
#include "dictation/dictation_cleanup_service.h"
#include "platform/audio/audio_input.h"
#include "platform/clock/clock.h"
#include "platform/defaults/user_defaults.h"
#include "platform/speech/speech_recognizer.h"
#include "settings/settings_enums.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zelm {

class AppSettings;
class PersonalizationStore;

// The keys the hand-off engine and the companion keyboard share in the group suite.
namespace HandoffKeys {
inline const QString state = QStringLiteral("dictation.state");
inline const QString startedAt = QStringLiteral("dictation.startedAt");
inline const QString heartbeat = QStringLiteral("dictation.heartbeat");
inline const QString transcript = QStringLiteral("dictation.transcript");
inline const QString audioLevel = QStringLiteral("dictation.audioLevel");
inline const QString finalText = QStringLiteral("dictation.finalText");
inline const QString finalSeq = QStringLiteral("dictation.finalSeq");
inline const QString hostBundleId = QStringLiteral("dictation.hostBundleId");
inline const QString style = QStringLiteral("dictation.style");
} // namespace HandoffKeys

// Values of "dictation.state": the engine's states and the keyboard's commands.
namespace HandoffStates {
inline const QString recording = QStringLiteral("recording");
inline const QString polishing = QStringLiteral("polishing");
inline const QString paused = QStringLiteral("paused");
inline const QString finished = QStringLiteral("finished");
inline const QString idle = QStringLiteral("idle");
inline const QString startRequested = QStringLiteral("startRequested");
inline const QString stopRequested = QStringLiteral("stopRequested");
inline const QString endRequested = QStringLiteral("endRequested");
} // namespace HandoffStates

// What the hand-off engine stands on; tests build their own.
struct DictationSessionServices {
    // The group suite, opened once; none when it could not be opened.
    std::shared_ptr<UserDefaults> group;
    AppSettings* settings = nullptr;
    PersonalizationStore* personalization = nullptr;
    const Clock* clock = nullptr;
    AudioInputFactory audioInputFactory;
    SpeechRecognizerFactory recognizerFactory;
    std::shared_ptr<DictationCleanupService> cleanup;
    std::function<void(qint64 words)> recordWords;
    // Another process shows the statistics; this platform has none to tell.
    std::function<void()> reloadStatisticsWidget;
    std::function<void()> rescheduleDailySummaries;
    // Where the engine's log lines go (stderr when empty).
    std::function<void(const QString& line)> log;
    QString recordingDirectory; // empty: the recorder's default

    static DictationSessionServices production();
};

// The companion keyboard's dictation, run in this application: the keyboard asks for it through
// the "zelm://dictate" URL and then drives it by writing commands into "dictation.state" of the
// group suite; the engine records, recognises, finishes each utterance like push-to-talk and
// delivers it through "dictation.finalText" and "dictation.finalSeq". The microphone stays open
// between utterances until an end or the warm time-out. Main thread only.
class DictationSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 200;
    static constexpr double kPauseThreshold = 1.6;
    static constexpr double kMaxContinuous = 180;
    static constexpr double kLevelWriteInterval = 0.05;

    explicit DictationSession(DictationSessionServices services, QObject* parent = nullptr);
    ~DictationSession() override;

    // Built on the real services at first use; never destroyed.
    static DictationSession& shared();

    bool isActive() const { return m_isActive; }
    bool showHandoff() const { return m_showHandoff; }
    void setShowHandoff(bool show);
    const QString& transcribedText() const { return m_transcribedText; }
    float audioLevel() const { return m_audioLevel; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString languageCode() const { return m_languageCode; }
    bool isPaused() const { return m_isPaused; }
    bool isFinishing() const { return m_isFinishing; }
    // A start that waits for a running completion to write "finished".
    bool hasPendingStart() const { return m_pendingStart.has_value(); }

    // Starts a hand-off in the given language (else the first dictation language). Ignored
    // while one runs; deferred while the previous one is still being finished.
    void start(std::optional<QString> languageCode = std::nullopt);
    // Ends the hand-off, finishing an utterance still being recorded.
    void end();
    // One beat of the control timer: heartbeat, the keyboard's command, pauses and limits.
    void tick();

    // The style of this utterance: "dictation.style" when it names one exactly, else the setting.
    DictationStyle effectiveStyle() const;
    bool isCleanupAvailable() const;

Q_SIGNALS:
    void isActiveChanged();
    void showHandoffChanged();
    void transcribedTextChanged();
    void audioLevelChanged();
    void errorMessageChanged();
    // The engine wrote "paused" or "finished": the utterance's completion is over.
    void completionFinished();

private:
    using Recording = std::optional<DictationAudioRecorder::Recording>;

    void setActive(bool active);
    void setTranscribedText(const QString& text);
    void setAudioLevel(float level);
    void setErrorMessage(std::optional<QString> message);

    // Hand-off writes never wait for another process's lock: what the suite cannot take now is
    // kept, in order, and tried again shortly.
    void write(const QString& key, const QVariant& value);
    void writeValues(QList<std::pair<QString, QVariant>> values);
    void flushWrites();
    double nowSeconds() const;
    double secondsSince(qint64 monotonicMs) const;
    void logLine(const QString& line) const;

    // The recogniser and the microphone; the future holds what opening the device came to.
    QFuture<std::optional<QString>> startRecognition();
    QCoro::Task<void> activateOnceListening(QFuture<std::optional<QString>> started);
    void startRecognitionTask();
    void applyAudioLevel(float level);
    void handleRecognitionResult(const std::optional<SpeechRecognitionResult>& result,
                                 const std::optional<SpeechRecognitionError>& error);
    void commitPausedSegment();
    QString currentTranscript() const;
    void stop();
    void resume();
    void stopRecognition();
    void stopAudioEngine();
    QString takeUtteranceText();

    QCoro::Task<void> completeAfterStop(QString text, Recording recording);
    QCoro::Task<void> completeAfterEnd(QString text, Recording recording);
    QCoro::Task<QString> finish(QString text, Recording recording);
    void countUtterance(const QString& finalText);
    void publishResult(const QString& text, bool deliver);
    void deliverFinalText(const QString& text);
    void completionDone();

    DictationSessionServices m_services;
    std::shared_ptr<DictationAudioRecorder> m_recorder;
    SegmentRecognition m_recognition;
    // Read by the audio thread: no level is measured while paused.
    std::shared_ptr<std::atomic<bool>> m_pausedForTap;

    bool m_isActive = false;
    // The microphone is opening; an end meanwhile comes once it runs.
    bool m_isStarting = false;
    bool m_endWhileStarting = false;
    bool m_showHandoff = false;
    QString m_transcribedText;
    float m_audioLevel = 0;
    std::optional<QString> m_errorMessage;

    std::unique_ptr<AudioInput> m_audioInput;
    AudioFormat m_audioFormat;
    std::unique_ptr<SpeechRecognizer> m_speechRecognizer;
    QTimer m_controlTimer;
    // Writes the suite was too busy for, oldest first, and the timer that retries them.
    std::deque<QList<std::pair<QString, QVariant>>> m_pendingWrites;
    QTimer m_writeRetry;
    std::optional<qint64> m_lastLevelWriteMs; // none: the distant past
    QString m_languageCode = QStringLiteral("pl-PL");
    bool m_isPaused = false;
    qint64 m_pausedAtMs = 0;
    std::optional<qint64> m_recordingStartedAtMs;
    bool m_utteranceCounted = false;
    QString m_committedRaw;
    QString m_rawTranscript;
    bool m_isFinishing = false;
    bool m_endAfterPolish = false;
    std::optional<qint64> m_lastPartialAtMs; // none: the distant past
    // A completion runs until it has written "paused" or "finished".
    bool m_completionRunning = false;
    std::optional<std::optional<QString>> m_pendingStart;
};

} // namespace zelm
