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
        bool cancelled = false; // the task was cancelled or let go of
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
// error it delivers nothing more; once its owner lets go of it (or its context dies) it
// delivers nothing at all.
class SpeechRecognitionTask {
public:
    using Handler = std::function<void(const std::optional<SpeechRecognitionResult>&, const std::optional<SpeechRecognitionError>&)>;

    // What a backend's worker keeps instead of the task, so the owner's handle alone decides
    // how long the handler may be called. Safe from any thread.
    class Delivery : public std::enable_shared_from_this<Delivery> {
    public:
        void result(const SpeechRecognitionResult& result);
        void error(const SpeechRecognitionError& error);
        // Nothing more can reach the handler (cancelled, let go of, or a final answer sent):
        // a worker stops here.
        bool isOver() const { return m_cancelled.load() || m_dropped.load() || m_closed.load(); }

    private:
        friend class SpeechRecognitionTask;
        // Runs `call` on the main thread while the handler may still hear from this task.
        void post(std::function<void(Delivery&)> call);
        bool mayCall() const;
        // Sends the last call: the handler is released before it runs, and kept alive through it.
        void callLast(const std::optional<SpeechRecognitionResult>& result, const std::optional<SpeechRecognitionError>& error);

        std::atomic<bool> m_cancelled{false};
        std::atomic<bool> m_dropped{false};
        // A final result or an error has been sent: later ones are not.
        std::atomic<bool> m_closed{false};
        std::atomic<bool> m_finished{false};
        // Main thread only. Shared so a call that spins the event loop keeps its own handler.
        std::shared_ptr<Handler> m_handler;
        QPointer<QObject> m_context;
        bool m_hasContext = false;
    };

    // context: the handler is dropped once it dies; none means the application object.
    SpeechRecognitionTask(Handler handler, QObject* context);
    SpeechRecognitionTask(const SpeechRecognitionTask&) = delete;
    SpeechRecognitionTask& operator=(const SpeechRecognitionTask&) = delete;
    virtual ~SpeechRecognitionTask();

    void cancel();
    bool isCancelled() const { return m_delivery->m_cancelled.load(); }
    bool isFinished() const { return m_delivery->m_finished.load(); }

    std::shared_ptr<Delivery> delivery() const { return m_delivery; }
    // For backends, from any thread: queue a delivery to the main thread.
    void deliverResult(const SpeechRecognitionResult& result) { m_delivery->result(result); }
    void deliverError(const SpeechRecognitionError& error) { m_delivery->error(error); }

protected:
    // Called by cancel() before the cancellation is delivered, and when the owner lets go of a
    // task that has not ended (stops the backend's work). Not virtual in the destructor: a
    // subclass that needs it there calls it from its own.
    virtual void onCancel() {}

private:
    std::shared_ptr<Delivery> m_delivery;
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
    // A task nobody holds has nobody to answer: its reader stops.
    ~ChannelRecognitionTask() override { stopReader(); }

protected:
    void onCancel() override { stopReader(); }

private:
    void stopReader();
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
