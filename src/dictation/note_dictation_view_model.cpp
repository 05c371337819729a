/*
 * Runs one dictation at a time for a note: start() asks for permissions and opens the microphone,
 * finish() returns the text, cancel() drops it. While listening, audio goes to a recogniser, whose
 * partial text replaces the raw transcript, and to a recorder. A pause or a final result moves the
 * raw text to the committed text and restarts recognition. finish() joins both, may have the
 * recording transcribed by the cleanup service, then has the text polished, falling back to the
 * unpolished text. Phase and m_starting decide which calls are accepted, and both coroutines check
 * that the object still exists after each wait.
 */
#include "dictation/note_dictation_view_model.h"

#include "dictation/dictation_capture.h"
#include "dictation/dictation_statistics.h"
#include "platform/memory/heap_trim.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"
#include "settings/personalization_store.h"

#include <QCoroFuture>
#include <QFile>
#include <QRegularExpression>

#include <utility>

namespace zelm {

namespace {
const QString kPermissionMessage = QStringLiteral("Zelm needs microphone and speech access. Enable them in Settings.");
const QString kUnavailableMessage = QStringLiteral("Speech recognition is unavailable");
const QString kOfflineMessage
    = QStringLiteral("No internet connection. Zelm needs it to transcribe and polish your dictation.");
const QString kPolishFailedMessage = QStringLiteral("Network error \u2013 dictation could not be polished.");
const QString kTranscribeFailedMessage = QStringLiteral("Network error \u2013 dictation could not be transcribed.");

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Moves two indexes inwards and copies what lies between: "  a\t" gives begin 2 and end 3, so "a".
// Blank text makes them meet and gives an empty string. Line breaks stay, unlike with
// QString::trimmed().
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Case- and diacritic-insensitive folding: marks go after canonical decomposition; letters of
// their own such as ł stay.
QString foldForMatching(const QString& text)
{
    // Decomposition turns "ś" into "s" plus a combining mark, which the loop can drop as a unit of
    // its own. A surrogate half is not a mark, so pairs pass through whole.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (!c.isMark())
            folded.append(c);
    }
    return folded.normalized(QString::NormalizationForm_C).toCaseFolded().toLower();
}
} // namespace

// Puts exactly one space between the parts: "one" and " two " give "one two". If either side is
// empty after trimming the segment, the other comes back without a stray space.
QString joinTranscriptSegments(const QString& committed, const QString& segment)
{
    const QString s = trimmedSpacesAndTabs(segment);
    if (committed.isEmpty())
        return s;
    if (s.isEmpty())
        return committed;
    return committed + QLatin1Char(' ') + s;
}

// Only a generic context is refined; a context the caller already knows is returned as it is.
// Email needs both a greeting at the very start and a sign-off somewhere in the text, as either
// alone is common in ordinary notes.
HostAppContext refineHostContext(HostAppContext context, const QString& text)
{
    if (context != HostAppContext::generic)
        return context;
    // Patterns are lower case and without accents because they meet folded text: "Cześć" arrives
    // as "czesc". The closing \b keeps "history" from passing as "hi", and the Unicode option
    // makes letters such as ł count as word characters there.
    static const QRegularExpression greeting(
        QStringLiteral("^\\s*(czesc|dzien dobry|szanowni panstwo|witam|hej|hi|hello|dear|good morning|good "
                       "afternoon|good evening)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression signOff(
        QStringLiteral("\\b(pozdrawiam|z pozdrowieniami|serdecznie pozdrawiam|dziekuje i pozdrawiam|z wyrazami "
                       "szacunku|best regards|kind regards|regards|sincerely|looking forward to hearing from you)\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString folded = foldForMatching(text);
    if (greeting.match(folded).hasMatch() && signOff.match(folded).hasMatch())
        return HostAppContext::email;
    return HostAppContext::generic;
}

NoteDictationServices NoteDictationServices::production()
{
    // The addresses taken here carry no ownership, so those objects must outlive the view model
    // that uses them.
    NoteDictationServices s;
    s.settings = &AppSettings::shared();
    s.personalization = &PersonalizationStore::shared();
    s.networkMonitor = &NetworkMonitor::shared();
    s.permissions = &PermissionProvider::system();
    s.clock = &Clock::system();
    s.audioInputFactory = defaultAudioInputFactory();
    s.recognizerFactory = defaultSpeechRecognizerFactory();
    s.cleanup = std::make_shared<DictationCleanupService>();
    // Picks the overload that finds the suites, clock and notification centre by itself.
    s.recordWords = [](qint64 words) { recordDictatedWords(words); };
    s.trimMemory = trimHeapInBackground;
    s.preloadBackends = [] {
        SpeechRecognizer::preloadOnDevice();
        DictationAudioRecorder::preloadEncoder();
    };
    return s;
}

NoteDictationViewModel::NoteDictationViewModel(QObject* parent)
    : NoteDictationViewModel(NoteDictationServices::production(), parent)
{
}

// The recorder reads its directory from m_services, as the parameter has been moved from by then.
// m_services must therefore stay declared before m_recorder.
NoteDictationViewModel::NoteDictationViewModel(NoteDictationServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_recorder(std::make_shared<DictationAudioRecorder>(m_services.recordingDirectory))
{
    // Cleanup, clock and permissions are dereferenced later without a test, so they get defaults
    // here. Settings, personalization and network monitor may stay null; finish() tests them
    // before use.
    if (!m_services.cleanup)
        m_services.cleanup = std::make_shared<DictationCleanupService>();
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    if (!m_services.permissions)
        m_services.permissions = &PermissionProvider::system();
    // Silence brings no new result that could trigger a commit, so a timer keeps looking for a
    // pause.
    m_controlTimer.setInterval(kControlIntervalMs);
    connect(&m_controlTimer, &QTimer::timeout, this, &NoteDictationViewModel::commitPausedSegment);
    // A dictation frees much of what it allocated on several threads (decoding, recording,
    // requests); glibc would keep those pages resident until the next one.
    m_trimMemoryTimer.setSingleShot(true);
    m_trimMemoryTimer.setInterval(kTrimMemoryDelayMs);
    connect(&m_trimMemoryTimer, &QTimer::timeout, this, [this] {
        // The phase is still idle while start() waits, so m_starting has to be tested as well.
        if (m_phase == Phase::idle && !m_starting && m_services.trimMemory)
            m_services.trimMemory();
    });
}

NoteDictationViewModel::~NoteDictationViewModel()
{
    // The tap must be gone before the members it reaches are.
    stopRecognition();
    // stopRecognition() does not touch the recorder, so an unfinished recording is dropped here.
    if (m_recorder->isRecording())
        m_recorder->discard();
}

float NoteDictationViewModel::levelForBuffer(const AudioBuffer& buffer)
{
    return dictationAudioLevel(buffer);
}

// Leaves phase, texts and m_audioInput untouched. A factory or preload function that is not set is
// skipped.
void NoteDictationViewModel::prepare()
{
    // An input made and dropped unstarted: making it is what connects and looks up.
    if (m_services.audioInputFactory)
        (void)m_services.audioInputFactory();
    if (m_services.preloadBackends)
        m_services.preloadBackends();
}

// Reaches the listening phase only after both permissions, a usable recogniser and a started
// input. Each failure before that sets an error message and leaves the phase idle, so start() can
// be called again.
QCoro::Task<void> NoteDictationViewModel::start()
{
    if (m_phase != Phase::idle || m_starting)
        co_return;
    // Set before the first wait: the phase does not change until the end, and a second call during
    // a permission prompt would otherwise start a second dictation.
    m_starting = true;
    m_trimMemoryTimer.stop();
    setErrorMessage(std::nullopt);

    // Lives in the coroutine frame, so it can still be read when the object is gone. No member may
    // be touched after a wait before this is checked.
    QPointer<NoteDictationViewModel> self(this);
    PermissionProvider* permissions = m_services.permissions;
    const bool microphone = co_await permissions->requestMicrophonePermission();
    if (!self)
        co_return;
    const bool speech = co_await permissions->requestSpeechRecognitionPermission();
    if (!self)
        co_return;
    m_starting = false;
    if (!microphone || !speech) {
        setErrorMessage(kPermissionMessage);
        co_return;
    }

    setCommittedText({});
    setRawTranscript({});

    // The recogniser works in one language, the first chosen one; finish() passes the codes of the
    // whole choice to the cleanup service.
    QString language = kFallbackDictationLanguage;
    if (m_services.settings && !m_services.settings->dictationLanguages().isEmpty())
        language = m_services.settings->dictationLanguages().first().rawValue;
    // Kept from one dictation to the next in the same language: its decoder is loaded and stays
    // its own, where a new recogniser would wait for the last one's to come back or load another.
    if (!m_speechRecognizer || m_speechRecognizer->locale() != language)
        m_speechRecognizer = m_services.recognizerFactory ? m_services.recognizerFactory(language) : nullptr;
    // An unavailable recogniser is kept, and is asked again at the next start() in the same
    // language.
    if (!m_speechRecognizer || !m_speechRecognizer->isAvailable()) {
        setErrorMessage(kUnavailableMessage);
        co_return;
    }
    // Runs before the capture starts, as the capture is handed m_recognition.slot(). From here on,
    // each failure has to stop recognition again.
    startRecognitionTask();

    NoteDictationViewModel* engine = this;
    DictationCapture capture = startDictationCapture(m_services.audioInputFactory, m_recognition.slot(), m_recorder, this,
                                                     [engine](float level) {
                                                         // A level arriving after cancel() or finish() is
                                                         // dropped, or it would undo their reset to 0.
                                                         if (engine->m_phase == Phase::listening)
                                                             engine->setAudioLevel(level);
                                                     });
    // Stored before the wait, so that stopRecognition() can take the input down if starting fails
    // or the object is destroyed meanwhile.
    m_audioInput = std::move(capture.input);
    if (!m_audioInput) {
        setErrorMessage(kMicrophoneFailurePrefix + QStringLiteral("no audio input"));
        stopRecognition();
        m_recorder->discard();
        co_return;
    }
    // The handshake runs while the user speaks, not after the release; the microphone was asked
    // first, as the first syllable is already being spoken.
    m_services.cleanup->connectAhead();
    // Closes start() to a second call again while the input is starting, as the phase is still
    // idle.
    m_starting = true;
    const std::optional<QString> failure = co_await capture.started;
    if (!self)
        co_return;
    m_starting = false;
    if (failure) {
        setErrorMessage(kMicrophoneFailurePrefix + *failure);
        stopRecognition();
        m_recorder->discard();
        co_return;
    }
    // A final result that came during the wait was not committed, because the phase was idle. Its
    // text is still in m_rawTranscript, and a timer tick can commit it now.
    setPhase(Phase::listening);
    m_controlTimer.start();
}

void NoteDictationViewModel::startRecognitionTask()
{
    if (!m_speechRecognizer)
        return;
    m_recognition.start(*m_speechRecognizer, m_services.personalization, this,
                        [this](const std::optional<SpeechRecognitionResult>& result,
                               const std::optional<SpeechRecognitionError>& error) {
                            handleRecognitionResult(result, error);
                        });
}

// Each result carries the text of the current task so far, so it replaces the raw transcript
// instead of being appended. An error is only logged; phase and texts stay as they are.
void NoteDictationViewModel::handleRecognitionResult(const std::optional<SpeechRecognitionResult>& result,
                                                     const std::optional<SpeechRecognitionError>& error)
{
    if (result) {
        setRawTranscript(result->formattedString);
        m_lastPartialAtMs = m_services.clock->monotonicMs();
        if (result->isFinal) {
            // Without a time stamp commitPausedSegment() skips its pause test, so a final result
            // is committed at once.
            m_lastPartialAtMs.reset();
            commitPausedSegment();
        }
    }
    if (error && !error->isCancellation())
        qWarning().noquote() << QStringLiteral("Zelm note dictation: recognition error: ") + error->description;
}

// Called on timer ticks and on final results. Blank text is left alone, so silence does not
// restart recognition over and over.
void NoteDictationViewModel::commitPausedSegment()
{
    if (m_phase != Phase::listening)
        return;
    const QString raw = trimmedSpacesAndTabs(m_rawTranscript);
    if (raw.isEmpty())
        return;
    // With the last partial at 5000 ms and the clock at 5800 ms the pause is 0.8 s, which must
    // exceed kPauseThreshold; an equal pause still waits.
    if (m_lastPartialAtMs
        && double(m_services.clock->monotonicMs() - *m_lastPartialAtMs) / 1000.0 <= kPauseThreshold)
        return;
    // Must come before the restart, which clears the raw transcript.
    setCommittedText(joinTranscriptSegments(m_committedText, raw));
    restartRecognition();
}

void NoteDictationViewModel::restartRecognition()
{
    // The old task ends before the text is cleared and a new one starts. Raw text left in place
    // would be joined to the committed text a second time.
    m_recognition.end();
    setRawTranscript({});
    startRecognitionTask();
}

// Leaves phase, texts and recorder to the caller, since cancel() discards the recording while
// finish() still needs it.
void NoteDictationViewModel::stopRecognition()
{
    if (m_audioInput) {
        // Audio is cut off at its source before recognition ends, so no buffer is delivered to a
        // finished task.
        m_audioInput->removeTap();
        m_audioInput->stop();
        m_audioInput.reset();
    }
    m_recognition.end();
    m_controlTimer.stop();
}

void NoteDictationViewModel::cancel()
{
    if (m_phase != Phase::listening)
        return;
    // The phase changes last, so listeners to phaseChanged find texts and level already cleared.
    stopRecognition();
    m_recorder->discard();
    setCommittedText({});
    setRawTranscript({});
    setAudioLevel(0);
    setPhase(Phase::idle);
}

bool NoteDictationViewModel::isCleanupAvailable() const
{
    return isDictationCleanupAvailable(*m_services.cleanup, m_services.settings);
}

QString NoteDictationViewModel::applyPersonalization(const QString& text) const
{
    return personalizeDictation(text, m_services.personalization);
}

// Uses no state of the object, so the guard in finish() can call it even after the view model is
// gone. An empty optional does nothing.
void NoteDictationViewModel::deleteRecording(const std::optional<DictationAudioRecorder::Recording>& recording)
{
    if (recording)
        QFile::remove(recording->url.toLocalFile());
}

// Returns the text to insert, or an empty string when not listening, when nothing was recognised
// or when the object died during a wait. The way out is through the idle phase as long as the
// object exists.
QCoro::Task<QString> NoteDictationViewModel::finish(QString precedingText, HostAppContext context)
{
    if (m_phase != Phase::listening)
        co_return QString();
    stopRecognition();
    // Includes the words since the last commit: committed "hello" and raw "world" give "hello
    // world". It has to be read before the two setters below clear both parts.
    QString text = joinTranscriptSegments(m_committedText, m_rawTranscript).trimmed();
    setCommittedText({});
    setRawTranscript({});
    setAudioLevel(0);

    const std::optional<DictationAudioRecorder::Recording> recording = m_recorder->finish();
    const bool onDevice = m_speechRecognizer && m_speechRecognizer->supportsOnDeviceRecognition();
    const bool upload = DictationCleanupService::shouldUpload(text, recording, onDevice);

    // Empty text alone does not end the dictation: if the recording is to be uploaded, the service
    // may still find words in it.
    if (text.isEmpty() && !upload) {
        deleteRecording(recording);
        if (m_services.networkMonitor && !m_services.networkMonitor->isConnected())
            setErrorMessage(kOfflineMessage);
        setPhase(Phase::idle);
        co_return QString();
    }
    if (!isCleanupAvailable()) {
        deleteRecording(recording);
        setPhase(Phase::idle);
        co_return applyPersonalization(text);
    }

    // Leaving the listening phase before the first wait makes further calls to start(), cancel()
    // and finish() return at once.
    setPhase(Phase::polishing);
    // The engine may die while a request runs (a note editor closing): keep what the requests
    // use alive in this frame and check the engine after every wait.
    QPointer<NoteDictationViewModel> self(this);
    const std::shared_ptr<DictationCleanupService> cleanup = m_services.cleanup;
    const QStringList noWords;

    // The uploaded recording goes once the polishing request is out (deleting it takes up to a
    // millisecond of this thread), or on any way out before that.
    struct UploadedRecording {
        std::optional<DictationAudioRecorder::Recording> recording;
        ~UploadedRecording() { deleteRecording(recording); }
    } uploaded;
    bool transcriptionFailed = false;
    if (recording && upload) {
        const QString languages = m_services.settings ? m_services.settings->dictationLanguageCodes() : kFallbackDictationLanguage;
        const QStringList words = m_services.personalization ? m_services.personalization->dictionaryWords() : noWords;
        uploaded.recording = recording;
        const CleanupResult transcript = co_await cleanup->transcribe(recording->url, languages, words);
        if (!self)
            co_return QString();
        // A failed or empty transcription keeps the locally recognised text, which then goes on to
        // polishing. The failure matters below only if there is no text at all.
        if (transcript.ok() && !transcript.text.isEmpty())
            text = transcript.text;
        transcriptionFailed = !transcript.ok();
    } else {
        deleteRecording(recording);
    }

    if (text.isEmpty()) {
        // Uploaded for its voiced time, recognised nothing here: a failed transcription is the
        // user's to know about, or the dictation would vanish silently.
        if (transcriptionFailed) {
            const bool offline = m_services.networkMonitor && !m_services.networkMonitor->isConnected();
            setErrorMessage(offline ? kOfflineMessage : kTranscribeFailedMessage);
        }
        setPhase(Phase::idle);
        co_return QString();
    }

    // Judged on the final transcript, as the uploaded recording may have brought a greeting or
    // sign-off the local text lacked.
    const HostAppContext refined = refineHostContext(context, text);

    // The text is sent for polishing only to an https endpoint. Otherwise the unpolished words are
    // counted and returned with an error message, and the guard removes the recording.
    if (!cleanup->endpoint().baseUrl.toString().startsWith(QLatin1String("https://"))) {
        recordWords(text);
        setErrorMessage(kPolishFailedMessage);
        setPhase(Phase::idle);
        co_return applyPersonalization(text);
    }
    const DictationStyle style = m_services.settings ? m_services.settings->dictationStyle() : DictationStyle::casual;
    const QString languages = m_services.settings ? m_services.settings->dictationLanguageCodes() : kFallbackDictationLanguage;
    const QStringList words = m_services.personalization ? m_services.personalization->dictionaryWords() : noWords;
    // Whole: the client keeps its last 300 user-perceived characters, and a cut here would split
    // flags and emoji into lone surrogates.
    QCoro::Task<CleanupResult> polishing = cleanup->polish(text, std::move(precedingText), style, languages, words, refined);
    // Counted once the request is out: the statistics write is not on the way to it.
    recordWords(text);
    // The exchange empties the guard, so its destructor has nothing left to delete.
    deleteRecording(std::exchange(uploaded.recording, std::nullopt));
    const CleanupResult polished = co_await std::move(polishing);
    if (!self)
        co_return QString();
    if (polished.ok()) {
        setPhase(Phase::idle);
        co_return applyPersonalization(polished.text);
    }
    // A failed request still returns the user's words, personalized but unpolished, along with the
    // message.
    setErrorMessage(kPolishFailedMessage);
    setPhase(Phase::idle);
    co_return applyPersonalization(text);
}

// Gets the text as it was before polishing, so the count reflects what was dictated: "hello
// big\nworld" counts as 3, whatever the service makes of it.
void NoteDictationViewModel::recordWords(const QString& text)
{
    if (m_services.recordWords)
        m_services.recordWords(countDictatedWords(text));
}

void NoteDictationViewModel::setPhase(Phase phase)
{
    if (!assignIfChanged(m_phase, phase))
        return;
    // Each return to idle starts the delay for trimming memory, and leaving idle calls it off.
    // Setting the same phase again has no effect on the timer.
    if (m_phase == Phase::idle)
        m_trimMemoryTimer.start();
    else
        m_trimMemoryTimer.stop();
    Q_EMIT phaseChanged();
}

// Signals only a real change. start() clears the message first, so the same error in the next
// dictation is signalled again.
void NoteDictationViewModel::setErrorMessage(std::optional<QString> message)
{
    if (assignIfChanged(m_errorMessage, std::move(message)))
        Q_EMIT errorMessageChanged();
}

void NoteDictationViewModel::setAudioLevel(float level)
{
    if (assignIfChanged(m_audioLevel, level))
        Q_EMIT audioLevelChanged();
}

void NoteDictationViewModel::setCommittedText(const QString& text)
{
    if (assignIfChanged(m_committedText, text))
        Q_EMIT committedTextChanged();
}

// A partial result with unchanged text emits nothing, yet handleRecognitionResult() still renews
// its time stamp, which puts off the pause.
void NoteDictationViewModel::setRawTranscript(const QString& text)
{
    if (assignIfChanged(m_rawTranscript, text))
        Q_EMIT rawTranscriptChanged();
}

} // namespace zelm
