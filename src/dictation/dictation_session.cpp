/*
 * Runs one hand-off at a time as a state machine on the main thread, with the group suite as its
 * channel to the keyboard. A start opens the recogniser and the microphone, and once the device
 * runs the engine writes "recording" and starts the control timer. Each tick reads the keyboard's
 * command from the suite, then applies pauses and limits. Live text gathers in m_rawTranscript and
 * moves segment by segment into m_committedRaw. A stop or an end takes that text and the recording
 * through finish(), and a completion then publishes the outcome. Coroutines suspend in between, so
 * each checks that the engine still exists before touching it again.
 */
#include "dictation/dictation_session.h"

#include "dictation/dictation_capture.h"
#include "dictation/dictation_statistics.h"
#include "dictation/note_dictation_view_model.h"
#include "settings/app_settings.h"
#include "settings/daily_notification_scheduler.h"
#include "settings/host_app_context.h"
#include "settings/personalization_store.h"

#include <QCoroFuture>
#include <QFile>

#include <cmath>
#include <limits>

namespace zelm {

namespace {
const QString kGroupUnavailableMessage = QStringLiteral("App Group unavailable");
// Travels as the reason of a failed start, so it is shown behind kMicrophoneFailurePrefix, while
// the message above is shown as it stands.
const QString kUnavailableRecognizer = QStringLiteral("Speech recognition is unavailable");

// Called once the upload has been answered or ruled out, since transcribe() is given only the
// file's address.
void deleteRecording(const std::optional<DictationAudioRecorder::Recording>& recording)
{
    if (recording)
        QFile::remove(recording->url.toLocalFile());
}
} // namespace

DictationSessionServices DictationSessionServices::production()
{
    // The log callback stays empty here, which sends log lines to qWarning() in logLine().
    DictationSessionServices s;
    s.group = DefaultsSuites::shared().group();
    s.settings = &AppSettings::shared();
    s.personalization = &PersonalizationStore::shared();
    s.clock = &Clock::system();
    s.audioInputFactory = defaultAudioInputFactory();
    s.recognizerFactory = defaultSpeechRecognizerFactory();
    s.cleanup = std::make_shared<DictationCleanupService>();
    s.recordWords = [](qint64 words) { recordDictatedWords(words); };
    s.reloadStatisticsWidget = [] {};
    s.rescheduleDailySummaries = [] { DailyNotificationScheduler::shared().reschedule(); };
    return s;
}

// The recorder is built from m_services, not from the moved-from parameter; this relies on
// m_services being declared before m_recorder.
DictationSession::DictationSession(DictationSessionServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_recorder(std::make_shared<DictationAudioRecorder>(m_services.recordingDirectory))
    , m_pausedForTap(std::make_shared<std::atomic<bool>>(false))
{
    // The clock and the cleanup client are dereferenced without a check elsewhere, so they must
    // exist from here on. The group may stay null and is tested where it is used.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    if (!m_services.cleanup)
        m_services.cleanup = std::make_shared<DictationCleanupService>();
    // Neither timer runs yet: this one starts when the microphone is open, the retry timer when a
    // write finds the suite busy. The retry comes every 200 / 4 = 50 ms.
    m_controlTimer.setInterval(kTickIntervalMs);
    connect(&m_controlTimer, &QTimer::timeout, this, &DictationSession::tick);
    m_writeRetry.setInterval(kTickIntervalMs / 4);
    connect(&m_writeRetry, &QTimer::timeout, this, &DictationSession::flushWrites);
}

DictationSession::~DictationSession()
{
    // The tap and the recogniser reach into this object: they go first. A completion still
    // waiting for the service finds the engine gone and stops there.
    stopAudioEngine();
    // A recording still open has no completion left to take it, so it is thrown away.
    if (m_recorder->isRecording())
        m_recorder->discard();
    // The last chance for what the suite was too busy to take.
    flushWrites();
}

DictationSession& DictationSession::shared()
{
    static auto* session = new DictationSession(DictationSessionServices::production());
    return *session;
}

// --- Observable state -------------------------------------------------------------------------

void DictationSession::setActive(bool active)
{
    // As in the setters below, the signal goes out only for a real change, so a repeated value
    // causes no notification.
    if (assignIfChanged(m_isActive, active))
        Q_EMIT isActiveChanged();
}

void DictationSession::setShowHandoff(bool show)
{
    if (assignIfChanged(m_showHandoff, show))
        Q_EMIT showHandoffChanged();
}

void DictationSession::setTranscribedText(const QString& text)
{
    if (assignIfChanged(m_transcribedText, text))
        Q_EMIT transcribedTextChanged();
}

void DictationSession::setAudioLevel(float level)
{
    if (assignIfChanged(m_audioLevel, level))
        Q_EMIT audioLevelChanged();
}

void DictationSession::setErrorMessage(std::optional<QString> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message)))
        Q_EMIT errorMessageChanged();
}

// --- Helpers ----------------------------------------------------------------------------------

void DictationSession::write(const QString& key, const QVariant& value)
{
    writeValues({{key, value}});
}

// Each list is one unit for the suite. Everything passes through the queue, even when the suite is
// free, so a new write cannot overtake one that is waiting. Without a group the values are
// dropped.
void DictationSession::writeValues(QList<std::pair<QString, QVariant>> values)
{
    if (!m_services.group)
        return;
    // A value still waiting is replaced by a newer one of the same key (a transcript growing
    // while the suite is busy), so the queue stays short; anything else keeps its place.
    if (!m_pendingWrites.empty() && values.size() == 1 && m_pendingWrites.back().size() == 1
        && m_pendingWrites.back().front().first == values.front().first) {
        // Only the newest entry may be replaced. With "transcript" then "state" waiting, a further
        // transcript is appended, because putting it in the older place would show it ahead of the
        // state written before it.
        m_pendingWrites.back() = std::move(values);
    } else {
        m_pendingWrites.push_back(std::move(values));
    }
    flushWrites();
}

void DictationSession::flushWrites()
{
    // Writes from the front until the queue is empty or the suite is busy. A busy entry stays in
    // front, so the order holds across retries.
    const auto& group = m_services.group;
    while (group && !m_pendingWrites.empty()) {
        const UserDefaults::WriteResult result = group->setValuesUnlessBusy(m_pendingWrites.front());
        if (result == UserDefaults::WriteResult::busy) {
            // Starting a running QTimer would begin its interval again, and frequent writes could
            // then keep putting the retry off.
            if (!m_writeRetry.isActive())
                m_writeRetry.start();
            return;
        }
        // A value the suite refuses is refused again: it is dropped, as a plain write drops it.
        m_pendingWrites.pop_front();
    }
    m_writeRetry.stop();
}

double DictationSession::nowSeconds() const
{
    // Wall-clock time, for the values another process reads. Durations inside the engine use
    // secondsSince() instead.
    return double(m_services.clock->now().toMSecsSinceEpoch()) / 1000.0;
}

double DictationSession::secondsSince(qint64 monotonicMs) const
{
    // Expects an earlier monotonicMs() reading, never a wall-clock one. A reading taken 1500 ms
    // ago gives 1.5.
    return double(m_services.clock->monotonicMs() - monotonicMs) / 1000.0;
}

void DictationSession::logLine(const QString& line) const
{
    if (m_services.log)
        m_services.log(line);
    else
        qWarning().noquote() << line;
}

QString DictationSession::currentTranscript() const
{
    // The segments already closed, followed by what the recogniser currently makes of the open
    // one.
    return joinTranscriptSegments(m_committedRaw, m_rawTranscript);
}

DictationStyle DictationSession::effectiveStyle() const
{
    // A missing or unknown name falls through to the setting, and without settings to casual.
    if (m_services.group) {
        if (const auto name = m_services.group->string(HandoffKeys::style)) {
            if (const auto style = fromCaseName<DictationStyle>(*name))
                return *style;
        }
    }
    return m_services.settings ? m_services.settings->dictationStyle() : DictationStyle::casual;
}

bool DictationSession::isCleanupAvailable() const
{
    return isDictationCleanupAvailable(*m_services.cleanup, m_services.settings);
}

// --- Start and capture ------------------------------------------------------------------------

void DictationSession::start(std::optional<QString> languageCode)
{
    // m_isActive rises only after the device has opened, so m_isStarting covers the time before
    // that.
    if (m_isActive || m_isStarting)
        return;
    // The outer optional of m_pendingStart says that a start is waiting, the inner one whether it
    // named a language. A later start replaces the waiting one.
    if (m_completionRunning) {
        // The last hand-off is still being finished; it writes "finished" and lowers the
        // screen when done, which must not land on the new one.
        m_pendingStart = std::move(languageCode);
        return;
    }
    if (!m_services.group) {
        setErrorMessage(kGroupUnavailableMessage);
        return;
    }

    // An empty code counts as none given. The order is the caller's language, the first one in the
    // settings, then the fallback.
    QString language = kFallbackDictationLanguage;
    if (languageCode && !languageCode->isEmpty())
        language = *languageCode;
    else if (m_services.settings && !m_services.settings->dictationLanguages().isEmpty())
        language = m_services.settings->dictationLanguages().first().rawValue;
    m_languageCode = language;
    m_committedRaw.clear();
    m_rawTranscript.clear();
    m_isFinishing = false;
    m_endAfterPolish = false;
    setTranscribedText({});
    setErrorMessage(std::nullopt);
    QFuture<std::optional<QString>> started = startRecognition();
    // The handshake runs while the user speaks, not when the utterance ends; the microphone was
    // asked first.
    m_services.cleanup->connectAhead();
    // The returned task can be dropped: a QCoro task starts running at once and goes on without
    // its handle.
    activateOnceListening(std::move(started));
}

QCoro::Task<void> DictationSession::activateOnceListening(QFuture<std::optional<QString>> started)
{
    QPointer<DictationSession> self(this);
    // The device opens on the audio thread; this one goes on meanwhile.
    m_isStarting = true;
    // An empty optional means the microphone is running; a value is the reason it is not.
    const std::optional<QString> failure = co_await started;
    if (!self)
        co_return;
    m_isStarting = false;
    // Cleared on failure as well, or a leftover end would close the next hand-off as soon as it
    // started.
    const bool endedMeanwhile = std::exchange(m_endWhileStarting, false);
    if (failure) {
        logLine(QStringLiteral("Zelm dictation: start failed: ") + *failure);
        setErrorMessage(kMicrophoneFailurePrefix + *failure);
        stopAudioEngine();
        m_recorder->discard();
        write(HandoffKeys::state, HandoffStates::idle);
        co_return;
    }

    setActive(true);
    setShowHandoff(true);
    m_isPaused = false;
    m_pausedForTap->store(false);
    m_utteranceCounted = false;
    m_lastPartialAtMs.reset();
    m_recordingStartedAtMs = m_services.clock->monotonicMs();

    // Order matters from here on: the emptied transcript and the fresh times go out before
    // "recording", so a reader that sees the new state does not find the last hand-off's values
    // beside it.
    write(HandoffKeys::transcript, QString(""));
    const double now = nowSeconds();
    write(HandoffKeys::startedAt, now);
    write(HandoffKeys::heartbeat, now);
    write(HandoffKeys::state, HandoffStates::recording);
    m_controlTimer.start();
    // Ended while the microphone opened: as if the end had come right after the start.
    if (endedMeanwhile)
        end();
}

QFuture<std::optional<QString>> DictationSession::startRecognition()
{
    // Every failure to start leaves through the returned future, at once or later, so
    // activateOnceListening() has a single place to clean up.
    m_speechRecognizer = m_services.recognizerFactory ? m_services.recognizerFactory(m_languageCode) : nullptr;
    if (!m_speechRecognizer || !m_speechRecognizer->isAvailable())
        return QtFuture::makeReadyFuture(std::optional<QString>(kUnavailableRecognizer));
    // The capture below is set up once, with the slot of m_recognition. Later segments start new
    // tasks through the same slot and leave the microphone alone.
    startRecognitionTask();

    DictationSession* engine = this;
    // The pause flag is captured as a shared pointer of its own, so the capture can read it
    // without going through the engine.
    DictationCapture capture = startDictationCapture(
        m_services.audioInputFactory, m_recognition.slot(), m_recorder, this,
        [engine](float level) { engine->applyAudioLevel(level); },
        [paused = m_pausedForTap] { return !paused->load(); });
    m_audioInput = std::move(capture.input);
    if (!m_audioInput)
        return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("no audio input")));
    m_audioFormat = capture.format;
    return capture.started;
}

void DictationSession::startRecognitionTask()
{
    if (!m_speechRecognizer)
        return;
    m_recognition.start(*m_speechRecognizer, m_services.personalization, this,
                        [this](const std::optional<SpeechRecognitionResult>& result,
                               const std::optional<SpeechRecognitionError>& error) {
                            handleRecognitionResult(result, error);
                        });
}

void DictationSession::applyAudioLevel(float level)
{
    // A buffer queued before a pause or an end arrives afterwards: it changes nothing.
    if (m_isPaused || !m_isActive)
        return;
    setAudioLevel(level);
    // The property follows every level, but the suite gets one only after more than 0.05 s. With a
    // write at 1000 ms, a level at 1040 ms is skipped and one at 1060 ms is written.
    const qint64 now = m_services.clock->monotonicMs();
    if (m_lastLevelWriteMs && double(now - *m_lastLevelWriteMs) / 1000.0 <= kLevelWriteInterval)
        return;
    m_lastLevelWriteMs = now;
    // The level is written again within 0.05 s: never wait for another process's lock.
    if (m_services.group)
        m_services.group->setUnlessBusy(HandoffKeys::audioLevel, double(level));
}

void DictationSession::handleRecognitionResult(const std::optional<SpeechRecognitionResult>& result,
                                               const std::optional<SpeechRecognitionError>& error)
{
    if (result) {
        // A result holds the whole text of the open segment, so it replaces the last partial
        // instead of being added to it.
        m_rawTranscript = result->formattedString;
        m_lastPartialAtMs = m_services.clock->monotonicMs();
        const QString t = currentTranscript();
        setTranscribedText(t);
        write(HandoffKeys::transcript, t);
        if (result->isFinal) {
            // Without a time of the last partial, commitPausedSegment() skips its pause check. The
            // final segment is committed at once and a new task takes over.
            m_lastPartialAtMs.reset();
            commitPausedSegment();
        }
    }
    // Other errors are only logged: the hand-off goes on with the text it has.
    if (error && !error->isCancellation())
        logLine(QStringLiteral("Zelm dictation: recognition error: ") + error->description);
}

// --- Control ----------------------------------------------------------------------------------

void DictationSession::tick()
{
    if (!m_isActive)
        return;
    if (const auto& group = m_services.group) {
        // Another beat follows in 0.2 s: a busy file skips this one rather than stall a frame.
        group->setUnlessBusy(HandoffKeys::heartbeat, nowSeconds());
        const QString command = group->string(HandoffKeys::state).value_or(QString());
        // An end is obeyed in every phase, even while an utterance is being finished; end() sorts
        // out the cases.
        if (command == HandoffStates::endRequested) {
            end();
            return;
        }
        // A stop that cannot apply now is passed over, but the beat still ends here, without
        // looking at the limits.
        if (command == HandoffStates::stopRequested) {
            if (!m_isPaused && !m_isFinishing)
                stop();
            return;
        }
        if (command == HandoffStates::startRequested) {
            if (m_isPaused)
                resume();
            return;
        }
    }
    // While the last utterance is being finished there is no segment to commit and no warm
    // time-out to count.
    if (m_isFinishing)
        return;
    if (!m_isPaused) {
        // Reaching 180 s acts like the keyboard's stop: the utterance is finished and the
        // microphone stays open. The time counts from the start of this utterance, not of the
        // hand-off.
        if (m_recordingStartedAtMs && secondsSince(*m_recordingStartedAtMs) > kMaxContinuous) {
            stop();
            return;
        }
        commitPausedSegment();
        return;
    }
    // A negative or NaN setting keeps the session warm without limit, and 0 ends it on the first
    // beat after the pause. With 60, a pause begun at 10000 ms ends on the first beat after 70000
    // ms.
    const double timeout = m_services.settings ? m_services.settings->warmSessionTimeout() : 60.0;
    if (std::isnan(timeout) || timeout < 0)
        return;
    if (timeout == 0 || secondsSince(m_pausedAtMs) > timeout)
        end();
}

// Closes the open segment once the speaker has been silent for long enough, and starts a new
// recognition task for what follows. With the last partial at 5.0 s, nothing happens up to 6.6 s,
// and the next beat commits.
void DictationSession::commitPausedSegment()
{
    const QString raw = trimmedHorizontalWhiteSpace(m_rawTranscript);
    if (raw.isEmpty())
        return;
    if (m_lastPartialAtMs && secondsSince(*m_lastPartialAtMs) <= kPauseThreshold)
        return;
    // The segment moves from the raw text to the committed text. Leaving it in both would make
    // currentTranscript() show it twice.
    m_committedRaw = joinTranscriptSegments(m_committedRaw, raw);
    stopRecognition();
    m_rawTranscript.clear();
    startRecognitionTask();
    const QString t = currentTranscript();
    setTranscribedText(t);
    write(HandoffKeys::transcript, t);
}

// Hands over the utterance's text and empties both buffers, so no words carry over into the next
// utterance.
QString DictationSession::takeUtteranceText()
{
    const QString raw = trimmedHorizontalWhiteSpace(m_rawTranscript);
    stopRecognition();
    m_rawTranscript.clear();
    const QString text = joinTranscriptSegments(m_committedRaw, raw);
    m_committedRaw.clear();
    return text;
}

void DictationSession::stop()
{
    if (!m_isActive || m_isPaused || m_isFinishing)
        return;
    // Blocks a second stop and the time limits until completeAfterStop() clears it. It also covers
    // the time when "polishing" is still queued and the suite still shows the keyboard's stop
    // request.
    m_isFinishing = true;
    write(HandoffKeys::state, HandoffStates::polishing);
    const QString text = takeUtteranceText();
    const Recording recording = m_recorder->finish();
    setAudioLevel(0);
    write(HandoffKeys::audioLevel, 0.0);
    // The microphone stays open for the next utterance.
    completeAfterStop(text, recording);
}

// Leaves the pause that completeAfterStop() entered. The input was never closed, so only
// recognition and the recorder start again, in the format kept from the start.
void DictationSession::resume()
{
    if (!m_isActive || !m_isPaused)
        return;
    m_committedRaw.clear();
    m_rawTranscript.clear();
    m_isFinishing = false;
    m_utteranceCounted = false;
    setTranscribedText({});
    write(HandoffKeys::transcript, QString(""));
    m_isPaused = false;
    m_pausedForTap->store(false);
    m_lastPartialAtMs.reset();
    // Gives each utterance its own 180 s.
    m_recordingStartedAtMs = m_services.clock->monotonicMs();
    m_services.cleanup->connectAhead();
    startRecognitionTask();
    if (m_audioInput)
        m_recorder->start(m_audioFormat);
    write(HandoffKeys::state, HandoffStates::recording);
}

// What happens depends on the phase. While the device opens, the end is put off; when nothing
// runs, it cancels a waiting start; while finishing, the running completion publishes; after a
// pause, the last text is published; while recording, the utterance is finished first.
void DictationSession::end()
{
    if (m_isStarting) {
        m_endWhileStarting = true;
        return;
    }
    if (!m_isActive) {
        // The user stopped before a start waiting for the last completion got its turn.
        m_pendingStart.reset();
        return;
    }
    // Kept because the flag is cleared below, before the case is chosen.
    const bool wasPaused = m_isPaused;
    stopAudioEngine();
    setActive(false);
    m_isPaused = false;
    m_pausedForTap->store(true);
    write(HandoffKeys::audioLevel, 0.0);
    if (m_isFinishing) {
        // completeAfterStop() finds this flag and writes "finished" instead of "paused".
        m_endAfterPolish = true;
        return;
    }
    if (wasPaused) {
        // completeAfterStop() has already delivered this text, so it is not delivered again; a
        // second delivery would raise the number for the same words.
        publishResult(m_transcribedText, false);
        Q_EMIT completionFinished();
        return;
    }
    const QString text = takeUtteranceText();
    const Recording recording = m_recorder->finish();
    completeAfterEnd(text, recording);
}

void DictationSession::stopRecognition()
{
    m_recognition.end();
}

// Can be called with nothing open, as after a failed start. The tap goes first, so that no more
// buffers arrive while the input closes. The retry timer is left running, because queued writes
// must still reach the suite.
void DictationSession::stopAudioEngine()
{
    if (m_audioInput) {
        m_audioInput->removeTap();
        m_audioInput->stop();
        m_audioInput.reset();
    }
    stopRecognition();
    m_controlTimer.stop();
}

// --- Finishing --------------------------------------------------------------------------------

QCoro::Task<void> DictationSession::completeAfterStop(QString text, Recording recording)
{
    // Set before the first suspension, so a start that arrives from now on is deferred.
    m_completionRunning = true;
    QPointer<DictationSession> self(this);
    const QString final = co_await finish(std::move(text), std::move(recording));
    if (!self)
        co_return;
    countUtterance(final);
    setTranscribedText(final);
    write(HandoffKeys::transcript, final);
    if (!final.isEmpty())
        deliverFinalText(final);
    m_isFinishing = false;
    if (m_endAfterPolish) {
        m_endAfterPolish = false;
        // The text went out just above, so only the state and the screen are left to settle.
        publishResult(final, false);
    } else {
        m_isPaused = true;
        m_pausedForTap->store(true);
        // The warm time-out counts from here, not from the stop, so a slow answer from the service
        // does not shorten it.
        m_pausedAtMs = m_services.clock->monotonicMs();
        setShowHandoff(false);
        write(HandoffKeys::state, HandoffStates::paused);
    }
    completionDone();
}

// Finishes an utterance cut off by end(), with the microphone already closed. m_isFinishing stays
// down on this path, and only m_completionRunning holds back a new start.
QCoro::Task<void> DictationSession::completeAfterEnd(QString text, Recording recording)
{
    m_completionRunning = true;
    QPointer<DictationSession> self(this);
    const QString final = co_await finish(std::move(text), std::move(recording));
    if (!self)
        co_return;
    countUtterance(final);
    publishResult(final, true);
    completionDone();
}

void DictationSession::completionDone()
{
    // Lowered before the signal, so a listener that calls start() is not deferred once more.
    m_completionRunning = false;
    Q_EMIT completionFinished();
    if (m_pendingStart) {
        // Copied out and cleared first, so the request is used only once.
        const std::optional<QString> language = *m_pendingStart;
        m_pendingStart.reset();
        start(language);
    }
}

// Improves the text in stages, each falling back to the one before: the on-device text, the
// service's transcript, the polished text. The personal replacements come last, whichever text
// won. An empty result means there is nothing to deliver.
QCoro::Task<QString> DictationSession::finish(QString text, Recording recording)
{
    QPointer<DictationSession> self(this);
    // Whatever the requests use stays alive in this frame while the engine may go away.
    const std::shared_ptr<DictationCleanupService> cleanup = m_services.cleanup;
    const std::shared_ptr<UserDefaults> group = m_services.group;
    QString t = trimmedHorizontalWhiteSpace(text);

    // The utterance's own language comes first and is not repeated: "pl-PL" with the settings
    // en-US and pl-PL gives "pl-PL, en-US".
    QStringList languages{m_languageCode};
    if (m_services.settings) {
        for (const SpeechLanguage& language : m_services.settings->dictationLanguages()) {
            if (language.rawValue != m_languageCode)
                languages.append(language.rawValue);
        }
    }
    const QString language = languages.join(QLatin1String(", "));
    const QStringList words = m_services.personalization ? m_services.personalization->dictionaryWords() : QStringList();

    if (recording) {
        if (isCleanupAvailable() && DictationCleanupService::shouldUpload(t, recording)) {
            const CleanupResult transcript = co_await cleanup->transcribe(recording->url, language, words);
            // Comes before the check below, so the file is removed even when the engine has gone
            // in the meantime.
            deleteRecording(recording);
            if (!self)
                co_return QString();
            if (transcript.ok()) {
                // A successful but empty transcript does not wipe out what the device recognised.
                if (!transcript.text.isEmpty())
                    t = transcript.text;
            } else {
                logLine(QStringLiteral("Zelm transcribe failed (falling back to Apple): ")
                        + describe(*transcript.failure));
            }
        } else {
            deleteRecording(recording);
        }
    }
    if (t.isEmpty())
        co_return QString();

    const std::optional<QString> bundleId = group ? group->string(HandoffKeys::hostBundleId) : std::nullopt;
    const HostAppContext context = refineHostContext(hostAppContextForBundleIdentifier(bundleId), t);

    if (!isCleanupAvailable())
        co_return personalizeDictation(t, m_services.personalization);

    // Begins as a failure, so a base address that is not https skips the request and takes the
    // same path as a failed one: a log line and the unpolished text.
    CleanupResult polished = CleanupResult::error(CleanupError::notConfigured());
    if (cleanup->endpoint().baseUrl.toString().startsWith(QLatin1String("https://"))) {
        polished = co_await cleanup->polish(t, QString(), effectiveStyle(), language, words, context);
        if (!self)
            co_return QString();
    }
    if (polished.ok())
        co_return personalizeDictation(polished.text, m_services.personalization);
    logLine(QStringLiteral("Zelm cleanup failed: ") + describe(*polished.failure));
    co_return personalizeDictation(t, m_services.personalization);
}

// Counts an utterance at most once; a new start or a resume opens the count again. A text without
// words leaves the flag down and tells nobody.
void DictationSession::countUtterance(const QString& finalText)
{
    if (m_utteranceCounted)
        return;
    const qint64 words = countDictatedWords(finalText);
    if (words <= 0)
        return;
    m_utteranceCounted = true;
    if (m_services.recordWords)
        m_services.recordWords(words);
    if (m_services.reloadStatisticsWidget)
        m_services.reloadStatisticsWidget();
    if (m_services.rescheduleDailySummaries)
        m_services.rescheduleDailySummaries();
}

// The state is written last, so a reader that sees "finished" finds the final text already there.
void DictationSession::publishResult(const QString& text, bool deliver)
{
    setTranscribedText(text);
    setShowHandoff(false);
    write(HandoffKeys::transcript, text);
    if (deliver && !text.isEmpty())
        deliverFinalText(text);
    write(HandoffKeys::state, HandoffStates::finished);
}

void DictationSession::deliverFinalText(const QString& text)
{
    const auto& group = m_services.group;
    if (!group)
        return;
    // The suite lags behind while writes wait, so the highest number counts. With 7 stored and 8
    // waiting, this text gets 9; taking the stored number alone would give 8 twice.
    qint64 seq = group->integer(HandoffKeys::finalSeq);
    // A text still waiting for the suite holds the number this one follows.
    for (const auto& values : m_pendingWrites) {
        for (const auto& [key, value] : values) {
            if (key == HandoffKeys::finalSeq)
                seq = std::max(seq, value.toLongLong());
        }
    }
    // At the largest value the number stays put, since adding one would overflow a signed integer.
    const qint64 next = seq < std::numeric_limits<qint64>::max() ? seq + 1 : seq;
    // One transaction: the keyboard never sees the new number with the old text.
    writeValues({{HandoffKeys::finalText, text}, {HandoffKeys::finalSeq, next}});
}

} // namespace zelm
