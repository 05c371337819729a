/*
 * Carries one dictation from permission to polished text. start() awaits both permissions, then
 * startRecognition() connects the recogniser and the microphone; buffers go from the tap into the
 * request, and results return through handleRecognitionResult() to the transcript. stopAndPolish()
 * either tears down and polishes at once, or keeps the recogniser alive until endTranscription()
 * does so. The coroutines check after each wait that the demo still exists, and start() also
 * checks that its attempt is current. The setters signal real changes only, after the new value is
 * stored.
 */
#include "onboarding/onboarding_dictation_demo.h"

#include "dictation/dictation_capture.h"
#include "dictation/dictation_cleanup_service.h"
#include "dictation/service_speech_transcription.h"
#include "platform/permissions/permission_provider.h"
#include "settings/app_settings.h"
#include "settings/host_app_context.h"
#include "settings/personalization_store.h"

#include <QDebug>
#include <QPointer>

namespace zelm {

namespace {
const QString kMicrophoneRefused
    = QStringLiteral("Zelm needs the microphone to hear you. You can enable it in Settings.");
const QString kSpeechRefused = QStringLiteral("Zelm needs speech recognition to turn your voice into text.");
const QString kUnavailable = QStringLiteral("Speech recognition is unavailable for your language");
const QString kMicrophonePrefix = QStringLiteral("Could not start the microphone: ");
const QString kTranscriptionFailed = QStringLiteral("Could not turn your words into text: %1. Tap the orb to try again.");
} // namespace

OnboardingDictationDemo::Services OnboardingDictationDemo::Services::production(AppSettings& settings)
{
    Services services;
    services.settings = &settings;
    services.personalization = &PersonalizationStore::shared();
    services.audioInputFactory = defaultAudioInputFactory();
    // Made before the recogniser factory, which is handed this same service; the permissions stay
    // null here and the constructor fills them in.
    services.cleanup = std::make_shared<DictationCleanupService>();
    services.recognizerFactory = speechRecognizerFactoryWithRemoteFallback(
        serviceSpeechTranscriber(services.cleanup, &settings, services.personalization));
    return services;
}

OnboardingDictationDemo::OnboardingDictationDemo(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Cleanup, permissions and recogniser get defaults, so later code uses them without a null
    // check. Settings, personalization and the audio factory may stay null and are tested where
    // they are used.
    if (!m_services.cleanup)
        m_services.cleanup = std::make_shared<DictationCleanupService>();
    if (!m_services.permissions)
        m_services.permissions = &PermissionProvider::system();
    if (!m_services.recognizerFactory)
        m_services.recognizerFactory = defaultSpeechRecognizerFactory();
}

OnboardingDictationDemo::~OnboardingDictationDemo()
{
    // The microphone and the recogniser never outlive the demo.
    stopRecognition();
}

float OnboardingDictationDemo::levelForBuffer(const AudioBuffer& buffer)
{
    return dictationAudioLevel(buffer);
}

QCoro::Task<void> OnboardingDictationDemo::start()
{
    if (m_starting || m_listening || m_transcribing)
        co_return;
    m_starting = true;
    // The number identifies this attempt across the waits. If this start takes 1, a stop makes it
    // 2 and a new start 3, the late answer to the first sees 3 and leaves.
    const quint64 attempt = ++m_generation;
    setErrorMessage(std::nullopt);

    QPointer<OnboardingDictationDemo> self(this);
    PermissionProvider* permissions = m_services.permissions;
    const bool microphone = co_await permissions->requestMicrophonePermission();
    // `self` is tested first because reading m_generation needs a living demo. An overtaken start
    // leaves m_starting alone: stop() has cleared it, and a newer start may have set it again.
    if (!self || attempt != m_generation)
        co_return;
    if (!microphone) {
        m_starting = false;
        setErrorMessage(kMicrophoneRefused);
        co_return;
    }
    const bool speech = co_await permissions->requestSpeechRecognitionPermission();
    if (!self || attempt != m_generation)
        co_return;
    m_starting = false;
    if (!speech) {
        setErrorMessage(kSpeechRefused);
        co_return;
    }
    if (const std::optional<QString> failure = startRecognition()) {
        qWarning().noquote() << QStringLiteral("Zelm onboarding demo: start failed: ") + *failure;
        setErrorMessage(kMicrophonePrefix + *failure);
        // A failure can come after the recogniser, request and task already exist, so whatever was
        // built is torn down. The previous transcript stays, as it is cleared only after a
        // successful start.
        stopRecognition();
        co_return;
    }
    setTranscript(QString());
    setListening(true);
}

// The recognition task is running before the microphone starts, so the first buffer already has a
// request to go to. On failure the members made so far are left for the caller to release.
std::optional<QString> OnboardingDictationDemo::startRecognition()
{
    QString language = QString::fromLatin1(kFallbackLanguage);
    if (m_services.settings && !m_services.settings->dictationLanguages().isEmpty())
        language = m_services.settings->dictationLanguages().first().rawValue;
    m_recognizer = m_services.recognizerFactory(language);
    if (!m_recognizer || !m_recognizer->isAvailable())
        return kUnavailable;

    auto request = std::make_shared<SpeechRecognitionRequest>();
    request->setShouldReportPartialResults(true);
    request->setAddsPunctuation(true);
    if (m_recognizer->supportsOnDeviceRecognition())
        request->setRequiresOnDeviceRecognition(true);
    m_request = request;
    // The callback holds the request weakly, so it does not keep it alive, and uses it to tell
    // which recognition a result belongs to.
    std::weak_ptr<SpeechRecognitionRequest> weakRequest = request;
    m_task = m_recognizer->recognitionTask(
        request,
        [this, weakRequest](const std::optional<SpeechRecognitionResult>& result,
                            const std::optional<SpeechRecognitionError>& error) {
            handleRecognitionResult(weakRequest, result, error);
        },
        this);

    m_audioInput = m_services.audioInputFactory ? m_services.audioInputFactory() : nullptr;
    if (!m_audioInput || !m_audioInput->format().isValid())
        return QStringLiteral("No microphone was found.");
    // The request does not change while the tap is installed: the tap holds it. The demo
    // removes the tap (which waits for a running callback) before it dies, so the queued level
    // never reaches a dead demo.
    OnboardingDictationDemo* demo = this;
    m_audioInput->installTap([request, demo](const AudioBuffer& buffer) {
        request->append(buffer);
        const float level = levelForBuffer(buffer);
        QMetaObject::invokeMethod(
            demo,
            [demo, level] {
                // Checked on delivery, not when queued: a level still in the queue when listening
                // ends would otherwise lift the orb again after it was set to 0.
                if (demo->m_listening)
                    demo->setAudioLevel(level);
            },
            Qt::QueuedConnection);
    });
    // A present but empty string is still a failure; it gets a text so that the message does not
    // end after its prefix.
    if (std::optional<QString> failure = m_audioInput->start())
        return failure->isEmpty() ? QStringLiteral("The audio input did not start.") : *failure;
    return std::nullopt;
}

void OnboardingDictationDemo::stopAudio()
{
    if (!m_audioInput)
        return;
    // The tap goes first, so no buffer callback is running while the input is stopped and
    // destroyed.
    m_audioInput->removeTap();
    m_audioInput->stop();
    m_audioInput.reset();
}

void OnboardingDictationDemo::stopRecognition()
{
    // Audio stops before endAudio(), so the tap appends nothing to a request that has been closed.
    stopAudio();
    // The request is dropped before the task is cancelled: a result or error that the cancellation
    // still reports then fails the comparison in handleRecognitionResult() and is ignored.
    if (m_request) {
        m_request->endAudio();
        m_request.reset();
    }
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    m_recognizer.reset();
}

void OnboardingDictationDemo::handleRecognitionResult(const std::weak_ptr<SpeechRecognitionRequest>& weakRequest,
                                                      const std::optional<SpeechRecognitionResult>& result,
                                                      const std::optional<SpeechRecognitionError>& error)
{
    // Results of an earlier recognition are dropped, either because their request is gone or
    // because it is not the current one. The local pointer also keeps the request alive while
    // endTranscription() resets the member.
    const auto request = weakRequest.lock();
    if (!request || request != m_request)
        return;
    if (result)
        setTranscript(result->formattedString);
    if (error && !error->isCancellation())
        qWarning().noquote() << QStringLiteral("Zelm onboarding demo: recognition error: ") + error->description;
    // Where the service hears the words, its failure ends the test with nothing to show: the
    // user learns why and may tap again, which clears the message.
    if (m_transcribing && error && !error->isCancellation())
        setErrorMessage(kTranscriptionFailed.arg(error->description));
    // While listening, a final result or an error does not end the session; the user's stop does.
    // While transcribing, either one ends it, a cancellation too, though that shows no message.
    if (m_transcribing && ((result && result->isFinal) || error))
        endTranscription();
}

void OnboardingDictationDemo::endTranscription()
{
    stopRecognition();
    setTranscribing(false);
    const QString text = m_transcript.trimmed();
    // The returned task is not awaited; the coroutine has already started and runs on by itself.
    // Words received before an error are polished as well.
    if (!text.isEmpty())
        polish(text);
}

QCoro::Task<void> OnboardingDictationDemo::stopAndPolish()
{
    const QString text = m_transcript.trimmed();
    if (m_listening && m_recognizer && m_recognizer->answersAtEndOfAudio()) {
        // The text is still to come: the microphone stops, the recognition runs on to its answer.
        stopAudio();
        if (m_request)
            m_request->endAudio();
        // Set before listening is cleared, so whoever reacts to listeningChanged already sees the
        // transcribing state and no idle moment in between.
        setTranscribing(true);
        setListening(false);
        setAudioLevel(0);
        co_return;
    }
    stop();
    if (text.isEmpty())
        co_return;
    co_await polish(text);
}

void OnboardingDictationDemo::stop()
{
    // Counted even when nothing runs yet: a start waiting for a permission has no audio or task,
    // so the early return below is taken and this count alone makes it give up.
    ++m_generation;
    m_starting = false;
    if (!m_listening && !m_audioInput && !m_transcribing && !m_task)
        return;
    stopRecognition();
    setTranscribing(false);
    setListening(false);
    setAudioLevel(0);
}

QCoro::Task<void> OnboardingDictationDemo::polish(QString text)
{
    changePolishing(+1);
    const DictationStyle style = m_services.settings ? m_services.settings->dictationStyle() : DictationStyle::casual;
    const QString languages = m_services.settings ? m_services.settings->dictationLanguageCodes()
                                                  : QString::fromLatin1(kFallbackLanguage);
    const QStringList words = m_services.personalization ? m_services.personalization->dictionaryWords() : QStringList();
    // The local copy keeps the service alive through the wait, even if the demo is destroyed
    // meanwhile.
    const std::shared_ptr<DictationCleanupService> cleanup = m_services.cleanup;
    if (!cleanup->endpoint().isSecure()) {
        qWarning().noquote() << QStringLiteral("Zelm onboarding polish failed: ")
                                    + describe(CleanupError::notConfigured());
        changePolishing(-1);
        co_return;
    }
    QPointer<OnboardingDictationDemo> self(this);
    const CleanupResult polished
        = co_await cleanup->polish(text, QString(), style, languages, words, HostAppContext::generic);
    // With the demo gone there is no counter left to lower; on the other paths each +1 is matched
    // by a -1.
    if (!self)
        co_return;
    // A failed polish leaves the raw transcript on screen and is only logged.
    if (polished.ok())
        setTranscript(polished.text);
    else
        qWarning().noquote() << QStringLiteral("Zelm onboarding polish failed: ") + describe(*polished.failure);
    changePolishing(-1);
}

void OnboardingDictationDemo::setTranscript(const QString& text)
{
    if (m_transcript == text)
        return;
    m_transcript = text;
    Q_EMIT transcriptChanged();
}

void OnboardingDictationDemo::setAudioLevel(float level)
{
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT audioLevelChanged();
}

void OnboardingDictationDemo::setListening(bool listening)
{
    if (m_listening == listening)
        return;
    m_listening = listening;
    Q_EMIT listeningChanged();
}

void OnboardingDictationDemo::setTranscribing(bool transcribing)
{
    if (m_transcribing == transcribing)
        return;
    m_transcribing = transcribing;
    Q_EMIT transcribingChanged();
}

void OnboardingDictationDemo::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void OnboardingDictationDemo::changePolishing(int delta)
{
    // Polishes may overlap, so they are counted and the signal marks the crossing of zero: 0, 1,
    // 2, 1, 0 emits twice, at the first rise and the last fall.
    const bool before = m_polishing > 0;
    m_polishing += delta;
    if (before != (m_polishing > 0))
        Q_EMIT polishingChanged();
}

} // namespace zelm
