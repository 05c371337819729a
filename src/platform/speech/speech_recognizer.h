#pragma once

#include "platform/audio/audio_buffer.h"
#include "platform/speech/remote_speech_transcription.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelm {

struct SpeechRecognitionResult {
    // The whole transcript of the request so far.
    QString formattedString;
    bool isFinal = false;
    friend bool operator==(const SpeechRecognitionResult&, const SpeechRecognitionResult&) = default;
};

struct SpeechRecognitionError {
    QString domain;
    qint64 code = 0;
    QString description;

    static constexpr const char* kAssistantDomain = "kAFAssistantErrorDomain";
    static constexpr qint64 kCancelledCode = 216;
    static SpeechRecognitionError cancelled();
    bool isCancellation() const { return domain == QLatin1String(kAssistantDomain) && code == kCancelledCode; }
};

// Audio for one recognition. Configure it on the main thread before starting a task; append and
// endAudio may be called from any thread (append from the audio thread while the main thread
// ends it, for one).
class SpeechRecognitionRequest {
public:
    SpeechRecognitionRequest() = default;
    SpeechRecognitionRequest(const SpeechRecognitionRequest&) = delete;
    SpeechRecognitionRequest& operator=(const SpeechRecognitionRequest&) = delete;
    ~SpeechRecognitionRequest();

    bool shouldReportPartialResults() const { return m_partialResults; }
    void setShouldReportPartialResults(bool on) { m_partialResults = on; }
    bool addsPunctuation() const { return m_punctuation; }
    void setAddsPunctuation(bool on) { m_punctuation = on; }
    bool requiresOnDeviceRecognition() const { return m_onDevice; }
    void setRequiresOnDeviceRecognition(bool on) { m_onDevice = on; }
    QStringList contextualStrings() const { return m_contextualStrings; }
    void setContextualStrings(const QStringList& strings) { m_contextualStrings = strings; }

    // Copies the buffer; ignored after endAudio.
    void append(const AudioBuffer& buffer);
    void endAudio();
    bool isAudioEnded() const;
    // Buffers appended so far (before endAudio).
    long appendedBufferCount() const;

    // The queue a task reads; shared so a task may outlive the request.
    struct Channel {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<AudioBuffer> buffers;
        bool ended = false;     // endAudio
        bool abandoned = false; // the request is gone
        bool cancelled = false; // the task was cancelled
        bool discardAudio = false; // a task that does not listen: keep nothing
        long appended = 0;
        std::function<void(long appended)> onAppend; // called outside the lock, on the appending thread
    };
    std::shared_ptr<Channel> channel() const { return m_channel; }

private:
    bool m_partialResults = true;
    bool m_punctuation = false;
    bool m_onDevice = false;
    QStringList m_contextualStrings;
    std::shared_ptr<Channel> m_channel = std::make_shared<Channel>();
};

// A running recognition. Results and errors reach the handler on the main thread. Once the task
// is cancelled it delivers only the cancellation error (once); after a final result or an
// error it delivers nothing more.
class SpeechRecognitionTask {
public:
    using Handler = std::function<void(const std::optional<SpeechRecognitionResult>&, const std::optional<SpeechRecognitionError>&)>;

    // context: the handler is dropped once it dies; none means the application object.
    SpeechRecognitionTask(Handler handler, QObject* context);
    virtual ~SpeechRecognitionTask() = default;

    void cancel();
    bool isCancelled() const { return m_state->cancelled.load(); }
    bool isFinished() const { return m_state->finished.load(); }

    // For backends, from any thread: queue a delivery to the main thread.
    void deliverResult(const SpeechRecognitionResult& result);
    void deliverError(const SpeechRecognitionError& error);

protected:
    // Called by cancel() before the cancellation is delivered (stops the backend's work).
    virtual void onCancel() {}

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        Handler handler;
        QPointer<QObject> context;
        bool hasContext = false;
    };
    static void post(const std::shared_ptr<State>& state, std::function<void(State&)> call);
    std::shared_ptr<State> m_state;
};

// A task whose backend reads the request's channel on a thread of its own: cancelling it marks
// the channel and wakes that reader.
class ChannelRecognitionTask : public SpeechRecognitionTask {
public:
    ChannelRecognitionTask(std::shared_ptr<SpeechRecognitionRequest::Channel> channel, Handler handler,
                           QObject* context)
        : SpeechRecognitionTask(std::move(handler), context)
        , m_channel(std::move(channel))
    {
    }

protected:
    void onCancel() override;

private:
    std::shared_ptr<SpeechRecognitionRequest::Channel> m_channel;
};

class SpeechRecognizer : public QObject {
    Q_OBJECT
public:
    explicit SpeechRecognizer(QString locale, QObject* parent = nullptr)
        : QObject(parent)
        , m_locale(std::move(locale))
    {
    }

    QString locale() const { return m_locale; }
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // Whether the text comes only after the audio has ended (heard by a remote service): a
    // caller that wants it ends the audio and keeps the task running instead of cancelling it.
    virtual bool answersAtEndOfAudio() const { return false; }
    // Starts recognising the request's audio.
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                   SpeechRecognitionTask::Handler handler,
                                                                   QObject* context = nullptr) = 0;

    // Locales the system's recognisers serve (every en-* identifier is served too).
    static QStringList supportedLocales();
    // Loads the on-device recogniser's code in the background, so that the first create() finds it.
    static void preloadOnDevice();
    // The system's recogniser for a locale ("en-US", "pl_PL"); unavailable for a locale no backend
    // serves or whose backend cannot be loaded.
    static std::unique_ptr<SpeechRecognizer> create(const QString& locale);
    // As create(), except that a locale without an on-device model is heard by `remoteFallback`
    // at the end of its audio. Never for a caller that uploads its recordings itself.
    static std::unique_ptr<SpeechRecognizer> create(const QString& locale, RemoteSpeechTranscriber remoteFallback);

private:
    QString m_locale;
};

using SpeechRecognizerFactory = std::function<std::unique_ptr<SpeechRecognizer>(const QString& locale)>;
SpeechRecognizerFactory defaultSpeechRecognizerFactory();
// The system's recognisers, with a remote fallback where no on-device model exists.
SpeechRecognizerFactory speechRecognizerFactoryWithRemoteFallback(RemoteSpeechTranscriber remoteFallback);

} // namespace zelm
