/*
 * Carries audio from a request to a backend's thread, brings the answers back to the main thread,
 * and picks the backend for a locale. The request writes to a mutex-guarded Channel that its
 * reader shares. Answers go through Delivery, whose atomic flags are checked when a call is queued
 * and again, for cancellation and release, when it runs; the handler itself is touched only on the
 * main thread once the task is built. English goes to the on-device module, the listed locales to
 * the remote-only recogniser, and the rest to one that fails each task.
 */
#include "platform/speech/speech_recognizer.h"

#include "platform/modules/runtime_module.h"
#include "platform/speech/remote_only_speech_recognizer.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <mutex>

namespace zelm {

SpeechRecognitionError SpeechRecognitionError::cancelled()
{
    return {QString::fromLatin1(kAssistantDomain), kCancelledCode, QStringLiteral("Recognition request was canceled")};
}

// The channel can outlive the request, so a reader asleep on it has to be woken to notice that no
// more audio will come.
SpeechRecognitionRequest::~SpeechRecognitionRequest()
{
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->abandoned = true;
    }
    m_channel->wake.notify_all();
}

void SpeechRecognitionRequest::append(const AudioBuffer& buffer)
{
    long appended = 0;
    std::function<void(long)> onAppend;
    {
        std::lock_guard lock(m_channel->mutex);
        // A buffer that arrives after the end is neither stored nor counted, so a reader that has
        // seen `ended` can rely on the queue not growing again.
        if (m_channel->ended)
            return;
        if (!m_channel->discardAudio)
            m_channel->buffers.push_back(buffer);
        appended = ++m_channel->appended;
        // The callback is copied under the lock but called after it is released, so it may use the
        // request itself without deadlocking on the mutex.
        onAppend = m_channel->onAppend;
    }
    m_channel->wake.notify_all();
    if (onAppend)
        onAppend(appended);
}

void SpeechRecognitionRequest::endAudio()
{
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->ended = true;
    }
    m_channel->wake.notify_all();
}

bool SpeechRecognitionRequest::isAudioEnded() const
{
    std::lock_guard lock(m_channel->mutex);
    return m_channel->ended;
}

long SpeechRecognitionRequest::appendedBufferCount() const
{
    std::lock_guard lock(m_channel->mutex);
    return m_channel->appended;
}

SpeechRecognitionTask::SpeechRecognitionTask(Handler handler, QObject* context)
    : m_delivery(std::make_shared<Delivery>())
{
    m_delivery->m_handler = std::make_shared<Handler>(std::move(handler));
    m_delivery->m_context = context;
    // A QPointer is null both when no context was given and when the context has died; this flag
    // tells the two apart for mayCall().
    m_delivery->m_hasContext = context != nullptr;
}

SpeechRecognitionTask::~SpeechRecognitionTask()
{
    // Set before the handler is released, so that calls already queued fail mayCall().
    m_delivery->m_dropped = true;
    // What the handler holds is let go of where it was made, once no queued call can use it.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        m_delivery->m_handler.reset();
        return;
    }
    // Off the main thread the release is queued behind the calls already posted, and the captured
    // pointer keeps the Delivery alive until then.
    QMetaObject::invokeMethod(app, [delivery = m_delivery] { delivery->m_handler.reset(); }, Qt::QueuedConnection);
}

bool SpeechRecognitionTask::Delivery::mayCall() const
{
    // An empty m_handler means the last call has been made or the handler was released. Reads
    // main-thread state, so call it only there.
    return m_handler && !m_dropped.load() && !(m_hasContext && !m_context);
}

void SpeechRecognitionTask::Delivery::post(std::function<void(Delivery&)> call)
{
    // The application object outlives every task; whether the handler may still be called is
    // decided on the main thread, where it runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self = shared_from_this(), call = std::move(call)] {
        if (!self->mayCall()) {
            self->m_handler.reset();
            return;
        }
        call(*self);
    }, Qt::QueuedConnection);
}

void SpeechRecognitionTask::Delivery::callLast(const std::optional<SpeechRecognitionResult>& result,
                                               const std::optional<SpeechRecognitionError>& error)
{
    // Emptying m_handler first makes mayCall() refuse anything that runs while the handler spins
    // an event loop, and m_finished is already true when the handler looks.
    const std::shared_ptr<Handler> handler = std::move(m_handler);
    m_finished = true;
    (*handler)(result, error);
}

void SpeechRecognitionTask::cancel()
{
    // Only the first cancel() gets past the exchange, so the reader is stopped and the
    // cancellation posted once.
    if (m_delivery->m_cancelled.exchange(true))
        return;
    onCancel();
    m_delivery->post([](Delivery& delivery) {
        // Nothing follows a final result or an error that already reached the handler.
        delivery.callLast(std::nullopt, SpeechRecognitionError::cancelled());
    });
}

void ChannelRecognitionTask::stopReader()
{
    {
        // The flag is set under the mutex: otherwise the reader could test its condition, miss the
        // wake and sleep on. Cancelling and then destroying a task runs this twice, which changes
        // nothing.
        std::lock_guard lock(m_channel->mutex);
        m_channel->cancelled = true;
    }
    m_channel->wake.notify_all();
}

// A final result claims m_closed as it is queued, while a partial one only reads it. After a
// final, both a late partial and a second final are therefore dropped here.
void SpeechRecognitionTask::Delivery::result(const SpeechRecognitionResult& result)
{
    if (m_cancelled.load() || m_dropped.load())
        return;
    // Results from one worker are queued in order: after the final one, none.
    if (result.isFinal ? m_closed.exchange(true) : m_closed.load())
        return;
    post([result](Delivery& delivery) {
        // A cancel() that comes while this result is queued wins: the result is skipped and the
        // handler gets the cancellation error instead.
        if (delivery.m_cancelled.load())
            return;
        if (result.isFinal) {
            delivery.callLast(result, std::nullopt);
            return;
        }
        // The handler may destroy the task, whose destructor resets m_handler; this copy keeps the
        // function alive until it returns.
        const std::shared_ptr<Handler> handler = delivery.m_handler;
        (*handler)(result, std::nullopt);
    });
}

void SpeechRecognitionTask::Delivery::error(const SpeechRecognitionError& error)
{
    // The exchange comes last, so whichever of an error or a final result is first to claim
    // m_closed is the one delivered.
    if (m_cancelled.load() || m_dropped.load() || m_closed.exchange(true))
        return;
    post([error](Delivery& delivery) {
        if (delivery.m_cancelled.load())
            return;
        delivery.callLast(std::nullopt, error);
    });
}

namespace {

// A locale no backend serves, or whose backend cannot be loaded: never available, and its
// tasks fail at once.
class UnavailableSpeechRecognizer : public SpeechRecognizer {
public:
    using SpeechRecognizer::SpeechRecognizer;
    bool isAvailable() const override { return false; }
    bool supportsOnDeviceRecognition() const override { return false; }
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest>,
                                                           SpeechRecognitionTask::Handler handler, QObject* context) override
    {
        auto task = std::make_shared<SpeechRecognitionTask>(std::move(handler), context);
        // The error is queued, not delivered here, so the caller has its task before the handler
        // runs; if it drops the task first, it hears nothing.
        task->deliverError({QStringLiteral("kLSRErrorDomain"), 201, QStringLiteral("Speech recognition is unavailable")});
        return task;
    }
};

// English is recognised on the device by pocketsphinx, which lives in a module of its own so
// that a start does not load it.
constexpr const char* kOnDeviceModule = "pocketsphinx";
constexpr const char* kCreateOnDeviceSymbol = "zelm_create_pocketsphinx_recognizer";
using CreateOnDevice = SpeechRecognizer* (*)(const QString& locale);

// Accepts "en", "en-US" and "en_GB", but not "eng" or a bare "en-". The size test also guards the
// access to locale[2].
bool servedOnDevice(const QString& locale)
{
    return locale.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0
        || (locale.size() > 3 && locale.startsWith(QLatin1String("en"), Qt::CaseInsensitive)
            && (locale[2] == QLatin1Char('-') || locale[2] == QLatin1Char('_')));
}

std::unique_ptr<SpeechRecognizer> createOnDevice(const QString& locale)
{
    QString error;
    // The cast is unchecked: the module's exported function must match CreateOnDevice exactly, and
    // the object it returns belongs to the unique_ptr.
    const auto create = reinterpret_cast<CreateOnDevice>(RuntimeModule::resolve(kOnDeviceModule, kCreateOnDeviceSymbol, &error));
    if (create)
        return std::unique_ptr<SpeechRecognizer>(create(locale));
    static std::once_flag reported;
    // Each create() tries the module again, but only the first failure in the process is printed.
    std::call_once(reported, [&error] { std::fprintf(stderr, "Zelm speech: %s\n", qPrintable(error)); });
    return std::make_unique<UnavailableSpeechRecognizer>(locale);
}

} // namespace

QStringList SpeechRecognizer::supportedLocales()
{
    const QStringList onDevice{QStringLiteral("en-US"), QStringLiteral("en-GB"), QStringLiteral("en-AU"),
                               QStringLiteral("en-CA"), QStringLiteral("en-IE"), QStringLiteral("en-IN"),
                               QStringLiteral("en-NZ"), QStringLiteral("en-SG"), QStringLiteral("en-ZA")};
    return onDevice + RemoteOnlySpeechRecognizer::locales();
}

void SpeechRecognizer::preloadOnDevice()
{
    RuntimeModule::preload(kOnDeviceModule);
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(const QString& locale)
{
    if (servedOnDevice(locale))
        return createOnDevice(locale);
    if (RemoteOnlySpeechRecognizer::serves(locale))
        return std::make_unique<RemoteOnlySpeechRecognizer>(locale);
    return std::make_unique<UnavailableSpeechRecognizer>(locale);
}

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create(const QString& locale, RemoteSpeechTranscriber remoteFallback)
{
    // "de-DE" gets the fallback here. "en-GB" does not, even when the on-device module cannot be
    // loaded: it then ends as unavailable. An empty fallback behaves like the plain create().
    if (remoteFallback && !servedOnDevice(locale) && RemoteOnlySpeechRecognizer::serves(locale))
        return std::make_unique<RemoteOnlySpeechRecognizer>(locale, std::move(remoteFallback));
    return create(locale);
}

SpeechRecognizerFactory speechRecognizerFactoryWithRemoteFallback(RemoteSpeechTranscriber remoteFallback)
{
    // The fallback is copied for each recogniser, so the factory can be called any number of
    // times.
    return [remoteFallback](const QString& locale) { return SpeechRecognizer::create(locale, remoteFallback); };
}

SpeechRecognizerFactory defaultSpeechRecognizerFactory()
{
    return [](const QString& locale) { return SpeechRecognizer::create(locale); };
}

} // namespace zelm
