#include "platform/speech/speech_recognizer.h"

#include "platform/modules/runtime_module.h"
#include "platform/speech/remote_only_speech_recognizer.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

namespace zelm {

SpeechRecognitionError SpeechRecognitionError::cancelled()
{
    return {QString::fromLatin1(kAssistantDomain), kCancelledCode, QStringLiteral("Recognition request was canceled")};
}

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
        if (m_channel->ended)
            return;
        if (!m_channel->discardAudio)
            m_channel->buffers.push_back(buffer);
        appended = ++m_channel->appended;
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
    : m_state(std::make_shared<State>())
{
    m_state->handler = std::move(handler);
    m_state->context = context;
    m_state->hasContext = context != nullptr;
}

void SpeechRecognitionTask::post(const std::shared_ptr<State>& state, std::function<void(State&)> call)
{
    // The application object outlives every task; the context is checked on the main thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [state, call = std::move(call)] {
        if (state->hasContext && !state->context)
            return;
        call(*state);
    }, Qt::QueuedConnection);
}

void SpeechRecognitionTask::cancel()
{
    if (m_state->cancelled.exchange(true))
        return;
    onCancel();
    post(m_state, [](State& state) {
        // Nothing follows a final result or an error that already reached the handler.
        if (!state.handler)
            return;
        state.finished = true;
        auto handler = std::move(state.handler);
        state.handler = nullptr;
        handler(std::nullopt, SpeechRecognitionError::cancelled());
    });
}

void ChannelRecognitionTask::onCancel()
{
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->cancelled = true;
    }
    m_channel->wake.notify_all();
}

void SpeechRecognitionTask::deliverResult(const SpeechRecognitionResult& result)
{
    if (m_state->cancelled.load())
        return;
    post(m_state, [result](State& state) {
        if (state.cancelled.load() || !state.handler)
            return;
        if (result.isFinal) {
            state.finished = true;
            auto handler = std::move(state.handler);
            state.handler = nullptr;
            handler(result, std::nullopt);
            return;
        }
        state.handler(result, std::nullopt);
    });
}

void SpeechRecognitionTask::deliverError(const SpeechRecognitionError& error)
{
    if (m_state->cancelled.load())
        return;
    post(m_state, [error](State& state) {
        if (state.cancelled.load() || !state.handler)
            return;
        state.finished = true;
        auto handler = std::move(state.handler);
        state.handler = nullptr;
        handler(std::nullopt, error);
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
        task->deliverError({QStringLiteral("kLSRErrorDomain"), 201, QStringLiteral("Speech recognition is unavailable")});
        return task;
    }
};

// English is recognised on the device by pocketsphinx, which lives in a module of its own so
// that a start does not load it.
constexpr const char* kOnDeviceModule = "pocketsphinx";
constexpr const char* kCreateOnDeviceSymbol = "zelm_create_pocketsphinx_recognizer";
using CreateOnDevice = SpeechRecognizer* (*)(const QString& locale);

bool servedOnDevice(const QString& locale)
{
    return locale.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0
        || (locale.size() > 3 && locale.startsWith(QLatin1String("en"), Qt::CaseInsensitive)
            && (locale[2] == QLatin1Char('-') || locale[2] == QLatin1Char('_')));
}

std::unique_ptr<SpeechRecognizer> createOnDevice(const QString& locale)
{
    QString error;
    const auto create = reinterpret_cast<CreateOnDevice>(RuntimeModule::resolve(kOnDeviceModule, kCreateOnDeviceSymbol, &error));
    if (create)
        return std::unique_ptr<SpeechRecognizer>(create(locale));
    static std::once_flag reported;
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
    if (remoteFallback && !servedOnDevice(locale) && RemoteOnlySpeechRecognizer::serves(locale))
        return std::make_unique<RemoteOnlySpeechRecognizer>(locale, std::move(remoteFallback));
    return create(locale);
}

SpeechRecognizerFactory speechRecognizerFactoryWithRemoteFallback(RemoteSpeechTranscriber remoteFallback)
{
    return [remoteFallback](const QString& locale) { return SpeechRecognizer::create(locale, remoteFallback); };
}

SpeechRecognizerFactory defaultSpeechRecognizerFactory()
{
    return [](const QString& locale) { return SpeechRecognizer::create(locale); };
}

} // namespace zelm
