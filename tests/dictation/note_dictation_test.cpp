/*
 * Checks the note dictation engine and its text and level helpers against a fake microphone,
 * recogniser, clock, network and permissions, and a local service that plays scripted answers. A
 * test scripts those answers, builds an engine from services() and starts it, then feeds sound and
 * partial results through the pointers the factories left in the fixture. From there the dictation
 * ends in cancel(), which throws everything away, or in finish(), which has the recording
 * transcribed and polished and returns the text. Results arrive through the event loop, so tests
 * wait or spin before they look. Fixture state lasts for a whole test, so counters and settings
 * carry over from one engine to the next.
 */
#include "common/fake_service.h"
#include "common/run_task.h"

#include "dictation/note_dictation_view_model.h"
#include "platform/audio/fake_audio_input.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/network/fake_network_path_source.h"
#include "platform/network/network_path_source.h"
#include "platform/permissions/fake_permission_provider.h"
#include "platform/speech/fake_speech_recognizer.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"
#include "settings/personalization_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

using namespace zelm;
using zelm::test::FakeService;
using zelm::test::runTask;
using zelm::test::ScriptedAnswer;
using zelm::test::waitUntil;
using Phase = NoteDictationViewModel::Phase;

namespace {

class NoteDictationTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The service has to be up before
    // services() reads its base URL.
    void SetUp() override
    {
        ASSERT_TRUE(m_recordings.isValid());
        ASSERT_TRUE(m_service.start());
    }

    // Builds a fresh value on every call, so a test can replace single members before it makes an
    // engine. The lambdas hold the fixture's address and read its members when they are called,
    // not when this function runs.
    NoteDictationServices services()
    {
        NoteDictationServices s;
        s.settings = &m_settings;
        s.personalization = &m_personalization;
        s.networkMonitor = &m_network;
        s.permissions = &m_permissions;
        s.clock = &m_clock;
        s.audioInputFactory = [this]() -> std::unique_ptr<AudioInput> {
            // Counts inputs made, not inputs started, which is how tests tell that the microphone
            // was left alone or looked up twice.
            ++m_audioInputsMade;
            // The error is read when the engine asks for an input, so a test may set it any time
            // before start(). Unset means the fake starts normally.
            auto input = std::make_unique<FakeAudioInput>(m_audioStartError);
            // The caller of the factory owns the input and this is a bare pointer to the latest
            // one. It is valid just as long as that input lives, so do not use it after its engine
            // is gone.
            m_input = input.get();
            return input;
        };
        s.recognizerFactory = [this](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
            m_locales.append(locale);
            auto recognizer = std::make_unique<FakeSpeechRecognizer>(locale);
            // Borrowed in the same way as m_input: the latest recogniser, owned by whoever called
            // the factory.
            m_recognizer = recognizer.get();
            return recognizer;
        };
        ServiceEndpoint endpoint{m_service.baseUrl(), QString(64, QLatin1Char('a')),
                                 ServiceEndpoint::trusting(FakeService::caCertificates())};
        s.cleanup = std::make_shared<DictationCleanupService>(endpoint);
        // The transport's pauses end at once, so tests with failing answers do not sit through
        // real waiting time.
        s.cleanup->transport().setPauseFunction([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
        s.recordWords = [this](qint64 words) { m_recordedWords.append(words); };
        s.recordingDirectory = m_recordings.path();
        return s;
    }

    QStringList recordingsLeft() const { return QDir(m_recordings.path()).entryList(QDir::Files); }

    // Speaks for the newest recognition task, so start() must have run. The engine sees the text
    // later, which is why callers wait on rawTranscript() before going on.
    void partial(const QString& text) { m_recognizer->lastTask()->sendPartial(text); }

    // Lets the engine's 0.2 s check run after the fake clock moved on.
    void pauseFor(qint64 ms)
    {
        m_clock.advanceMs(ms);
        // The check runs on a real timer but reads the fake clock. Spinning for two intervals and
        // a bit (2 × 200 + 50 = 450 ms) lets it run at least once, while the pause it measures
        // grows by exactly the ms given, not by the time spent spinning.
        zelm::test::spin(std::chrono::milliseconds(2 * NoteDictationViewModel::kControlIntervalMs + 50));
    }

    // The order of these members matters: the settings and the personalization store are built on
    // the suites, and the monitor on its source, so each must follow what it refers to.
    MemoryDefaultsSuites m_suites;
    AppSettings m_settings{m_suites};
    PersonalizationStore m_personalization{m_suites};
    FakeNetworkPathSource m_networkSource;
    NetworkMonitor m_network{m_networkSource};
    FakePermissionProvider m_permissions;
    FakeClock m_clock;
    FakeService m_service;
    QTemporaryDir m_recordings;
    std::optional<QString> m_audioStartError;
    FakeAudioInput* m_input = nullptr;
    FakeSpeechRecognizer* m_recognizer = nullptr;
    QStringList m_locales;
    int m_audioInputsMade = 0;
    QList<qint64> m_recordedWords;
};

} // namespace

// One space joins the parts, and no space is added when either side is empty after trimming:
// "hello" with a blank segment stays "hello". Since the committed text is taken as it is, "hello "
// and "world" end up two spaces apart.
TEST(JoinTranscriptSegments, TrimsOnlySpacesAndTabsOfTheSegment)
{
    const struct {
        const char* committed;
        const char* segment;
        const char* expected;
    } cases[] = {
        {"", "  hello \t", "hello"},
        {"hello", "world", "hello world"},
        {"hello", "  ", "hello"},
        {"hello ", "world", "hello  world"}, // the committed text is not trimmed
        {"", "", ""},
        {"a", "\nb", "a \nb"}, // line breaks are not spaces or tabs
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinTranscriptSegments(QString::fromUtf8(c.committed), QString::fromUtf8(c.segment)),
                  QString::fromUtf8(c.expected));
}

// The greeting must open the text, leading blanks aside, and be a whole word: "Hiking" does not
// pass for "Hi", and "Well, hello there" comes too late. Case does not matter and Polish letters
// may lack their accents. A context other than generic is returned unchanged, whatever the text
// says.
TEST(RefineHostContext, GenericBecomesEmailOnlyWithAGreetingAndASignOff)
{
    const struct {
        HostAppContext context;
        const char* text;
        HostAppContext expected;
    } cases[] = {
        {HostAppContext::generic, "Dzień dobry, przesyłam raport. Z wyrazami szacunku, Anna", HostAppContext::email},
        {HostAppContext::generic, "dzien dobry, raport w zalaczniku. pozdrawiam", HostAppContext::email},
        {HostAppContext::generic, "Cześć Marku, do jutra! Pozdrawiam", HostAppContext::email},
        {HostAppContext::generic, "  Hello Tom, see you soon. Best regards, Ann", HostAppContext::email},
        {HostAppContext::generic, "SZANOWNI PAŃSTWO, dziękuję i pozdrawiam", HostAppContext::email},
        {HostAppContext::generic, "Hello Tom, see you soon.", HostAppContext::generic},
        {HostAppContext::generic, "The report, best regards, is attached", HostAppContext::generic},
        {HostAppContext::generic, "Hiking was fun. Regards", HostAppContext::generic},
        {HostAppContext::generic, "Well, hello there. Regards", HostAppContext::generic},
        {HostAppContext::messaging, "Hello Tom. Best regards", HostAppContext::messaging},
        {HostAppContext::email, "no greeting at all", HostAppContext::email},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refineHostContext(c.context, QString::fromUtf8(c.text)), c.expected) << c.text;
}

// The level is not linear: a fivefold amplitude, 0.01 to 0.05, raises it from 0.177 to 0.563,
// about 3.2 times, and 0.2 already gives the full 1.0.
TEST(NoteDictationLevel, FollowsTheRmsOfChannelZero)
{
    const struct {
        float amplitude;
        int frames;
        float expected;
    } cases[] = {{0.0f, 1024, 0.0f}, {0.05f, 1024, 0.563f}, {0.01f, 1024, 0.177f}, {0.2f, 1024, 1.0f}, {0.5f, 0, 0.0f}};
    for (const auto& c : cases) {
        AudioBuffer buffer({48000, 2, true}, 1024);
        // The last case has no frames at all. Its level must be 0, where a plain mean over zero
        // samples would give NaN and fail the comparison.
        buffer.setFrameLength(c.frames);
        for (int i = 0; i < c.frames; ++i) {
            // Samples that switch between +a and -a all have the square a², so their RMS is
            // exactly a and the expected level follows from the amplitude alone.
            buffer.setSample(0, i, i % 2 ? c.amplitude : -c.amplitude);
            buffer.setSample(1, i, 0.9f); // only channel 0 counts
        }
        EXPECT_NEAR(NoteDictationViewModel::levelForBuffer(buffer), c.expected, 0.002f) << c.amplitude;
    }
}

// Follows one transcript through both ways of committing, by a pause on the clock and by a final
// result, and counts recognition tasks to see when a new request was opened.
TEST_F(NoteDictationTest, PausesCommitSegmentsAndFinalResultsCommitAtOnce)
{
    NoteDictationViewModel engine(services());
    runTask(engine.start());
    ASSERT_EQ(engine.phase(), Phase::listening);
    EXPECT_EQ(m_locales, QStringList{QStringLiteral("pl-PL")});

    partial(QStringLiteral("Hello"));
    // A partial result replaces the one before it within the same request, so the raw text is
    // "Hello world" and not "Hello Hello world".
    partial(QStringLiteral("Hello world"));
    ASSERT_TRUE(waitUntil([&] { return engine.rawTranscript() == QStringLiteral("Hello world"); }));
    pauseFor(500);
    EXPECT_TRUE(engine.committedText().isEmpty()); // 0.5 s is no pause yet
    // Both steps add up, as no new result came in between: 1.0 s since the last partial is past
    // the 0.9 s threshold. The text moves from raw to committed and a second task takes over.
    pauseFor(500);
    EXPECT_EQ(engine.committedText(), QStringLiteral("Hello world"));
    EXPECT_TRUE(engine.rawTranscript().isEmpty());
    ASSERT_EQ(m_recognizer->tasks().size(), 2u);

    // A late result for the replaced request changes nothing.
    m_recognizer->tasks()[0]->sendPartial(QStringLiteral("stale"));
    partial(QStringLiteral("  "));
    // Nothing visible should change, so there is no condition to wait for. The spin gives the
    // stale and the blank result time to arrive before the clock moves.
    zelm::test::spin(std::chrono::milliseconds(50));
    pauseFor(1000);
    EXPECT_EQ(engine.committedText(), QStringLiteral("Hello world")); // blanks are never committed

    // A final result commits without the clock moving. The third task is its successor, which also
    // shows that the blank pause before it opened none.
    m_recognizer->lastTask()->sendFinal(QStringLiteral("more"));
    ASSERT_TRUE(waitUntil([&] { return engine.committedText() == QStringLiteral("Hello world more"); }));
    EXPECT_EQ(m_recognizer->tasks().size(), 3u);
    engine.cancel();
}

// Three failures at successive steps of start(): permission, recogniser, microphone. Each must
// undo what the earlier steps had set up.
TEST_F(NoteDictationTest, StartFailuresLeaveTheEngineIdleWithTheirMessage)
{
    {
        m_permissions.setSpeechRecognitionGranted(false);
        NoteDictationViewModel engine(services());
        runTask(engine.start());
        EXPECT_EQ(engine.phase(), Phase::idle);
        EXPECT_EQ(engine.errorMessage(),
                  QStringLiteral("Zelm needs microphone and speech access. Enable them in Settings."));
        EXPECT_EQ(m_permissions.requests().size(), 2); // both are always asked
        // Refused access ends the start before any input is made, so the microphone is not even
        // looked up.
        EXPECT_EQ(m_audioInputsMade, 0);
        // The provider is shared by the whole test. Left refused, it would stop the next two
        // blocks at this same step.
        m_permissions.setSpeechRecognitionGranted(true);
    }
    {
        auto s = services();
        // The real factory replaces the fake one, which would accept any locale. No recogniser
        // exists for "xx-XX", so start() stops before the microphone. The language stays set for
        // the last block, where the fake takes it.
        s.recognizerFactory = defaultSpeechRecognizerFactory();
        m_settings.setDictationLanguages({SpeechLanguage(QStringLiteral("xx-XX"))});
        NoteDictationViewModel engine(s);
        runTask(engine.start());
        EXPECT_EQ(engine.phase(), Phase::idle);
        EXPECT_EQ(engine.errorMessage(), QStringLiteral("Speech recognition is unavailable"));
        EXPECT_EQ(m_audioInputsMade, 0);
    }
    {
        m_audioStartError = QStringLiteral("No audio input device is available.");
        NoteDictationViewModel engine(services());
        runTask(engine.start());
        EXPECT_EQ(engine.phase(), Phase::idle);
        EXPECT_EQ(engine.errorMessage(),
                  QStringLiteral("Could not start the microphone: No audio input device is available."));
        // Recognition is already running when the microphone fails, so the failure has to cancel
        // that task and delete the recording file begun for it.
        EXPECT_TRUE(m_recognizer->lastTask()->isCancelled());
        EXPECT_TRUE(recordingsLeft().isEmpty());
    }
}

// The second start() has to return without effect. Another input or another file in the folder
// would mean that the running dictation had been replaced or doubled.
TEST_F(NoteDictationTest, ASecondStartWhileListeningOpensNothing)
{
    NoteDictationViewModel engine(services());
    runTask(engine.start());
    runTask(engine.start());
    EXPECT_EQ(m_audioInputsMade, 1);
    EXPECT_EQ(recordingsLeft().size(), 1);
    engine.cancel();
}

// Readying the engine looks the microphone up and nothing more: no recording, no recogniser.
TEST_F(NoteDictationTest, PrepareMakesAnInputItNeverStarts)
{
    NoteDictationViewModel engine(services());
    engine.prepare();
    EXPECT_EQ(m_audioInputsMade, 1);
    m_input = nullptr; // dropped unstarted
    EXPECT_TRUE(m_locales.isEmpty());
    EXPECT_TRUE(recordingsLeft().isEmpty());
    EXPECT_EQ(engine.phase(), NoteDictationViewModel::Phase::idle);

    runTask(engine.start());
    // The input made by prepare() is not kept for later: start() asks the factory again, which
    // makes two. As m_input was cleared above, a non-null value can come only from this second
    // call.
    EXPECT_EQ(m_audioInputsMade, 2);
    ASSERT_NE(m_input, nullptr);
    EXPECT_TRUE(m_input->isRunning());
    engine.cancel();
}

TEST_F(NoteDictationTest, CancelDeletesTheRecordingAndResetsTheLevel)
{
    NoteDictationViewModel engine(services());
    engine.cancel(); // idle: nothing happens
    runTask(engine.start());
    // Amplitude 0.3 lies above the 0.2 that already gives full level, so the wait below can ask
    // for more than 0.9.
    m_input->feed(0.3f, 20);
    partial(QStringLiteral("Hello"));
    ASSERT_TRUE(waitUntil([&] { return engine.audioLevel() > 0.9f && !engine.rawTranscript().isEmpty(); }));
    engine.cancel();
    // Level updates and results still on their way get time to arrive. None of them may bring back
    // the level or the text once the engine is idle.
    zelm::test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.phase(), Phase::idle);
    EXPECT_EQ(engine.audioLevel(), 0.0f);
    EXPECT_TRUE(engine.liveTranscript().isEmpty());
    EXPECT_TRUE(recordingsLeft().isEmpty());
    EXPECT_FALSE(engine.errorMessage().has_value());
}

// Follows a text through the whole of finish(). The polished "Send it to my address, zelm said."
// becomes "Send it to 1 Main St, Zelm said.": the snippet replaces its trigger and the dictionary
// restores the spelling, both after polishing, so the service cannot reword them.
TEST_F(NoteDictationTest, FinishPolishesThenAppliesDictionaryAndSnippets)
{
    m_settings.setDictationLanguages({SpeechLanguage(QStringLiteral("en-US")), SpeechLanguage(QStringLiteral("pl-PL"))});
    m_personalization.upsertDictionaryEntry({QUuid::createUuid(), QStringLiteral("Zelm"), std::nullopt});
    m_personalization.upsertSnippet({QUuid::createUuid(), QStringLiteral("my address"), QStringLiteral("1 Main St")});
    // The scripted transcript is one word shorter than the on-device text and the polished answer.
    // The count of 6 further down, where those two have 7, can therefore come only from the
    // service's transcript.
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("send it to my address zelm")));
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Send it to my address, zelm said.")));

    NoteDictationViewModel engine(services());
    runTask(engine.start());
    m_input->feed(0.2f, 10);
    partial(QStringLiteral("send it to my  address\nzelm said"));
    ASSERT_TRUE(waitUntil([&] { return !engine.rawTranscript().isEmpty(); }));

    // Flags are four UTF-16 units each: a cut by units would leave half a flag in front.
    const QString preceding = QStringLiteral("🇵🇱").repeated(350) + QStringLiteral("END");
    const QString text = runTask(engine.finish(preceding, HostAppContext::messaging));
    EXPECT_EQ(text, QStringLiteral("Send it to 1 Main St, Zelm said."));
    EXPECT_EQ(engine.phase(), Phase::idle);
    EXPECT_FALSE(engine.errorMessage().has_value());
    EXPECT_EQ(m_recordedWords, QList<qint64>{6}); // the transcript's words, before polishing
    EXPECT_TRUE(recordingsLeft().isEmpty());

    // Fatal on purpose, as the lines below index both requests.
    ASSERT_EQ(m_service.requestCount(), 2);
    EXPECT_EQ(m_service.requests()[0].path, QByteArray("/transcribe"));
    EXPECT_TRUE(m_service.requests()[0].body.contains("en-US, pl-PL"));
    const QJsonObject polish = QJsonDocument::fromJson(m_service.requests()[1].body).object();
    EXPECT_EQ(polish.value(QStringLiteral("language")).toString(), QStringLiteral("en-US, pl-PL"));
    EXPECT_EQ(polish.value(QStringLiteral("context")).toString(), QStringLiteral("messaging"));
    // The limit is 300 visible characters taken from the end: 297 flags and the three letters of
    // END, which is 297 × 4 + 3 = 1191 UTF-16 units out of the 1403 passed in.
    EXPECT_EQ(polish.value(QStringLiteral("preceding")).toString(), QStringLiteral("🇵🇱").repeated(297) + QStringLiteral("END"));
    EXPECT_FALSE(m_service.requests()[1].body.contains("\\ud"));
}

TEST_F(NoteDictationTest, FailedPolishKeepsThePersonalisedTranscriptWithAMessage)
{
    m_personalization.upsertSnippet({QUuid::createUuid(), QStringLiteral("sig"), QStringLiteral("-- Ann")});
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("")));        // empty transcript: keep on-device text
    // Queued answers go first, the fallback serves whatever comes after them. Transcription thus
    // gets the empty text and polishing gets the 400.
    m_service.setFallback(ScriptedAnswer::withStatus(400, "nope"));     // polishing fails
    NoteDictationViewModel engine(services());
    runTask(engine.start());
    m_input->feed(0.2f, 5);
    partial(QStringLiteral("thanks sig"));
    ASSERT_TRUE(waitUntil([&] { return !engine.rawTranscript().isEmpty(); }));
    // The snippet is applied even though polishing failed, so the user keeps a usable text and the
    // message comes on top of it. The two words counted are "thanks sig", before the snippet
    // expanded.
    EXPECT_EQ(runTask(engine.finish({}, HostAppContext::generic)), QStringLiteral("thanks -- Ann"));
    EXPECT_EQ(engine.errorMessage(), QStringLiteral("Network error \u2013 dictation could not be polished."));
    EXPECT_EQ(m_recordedWords, QList<qint64>{2});
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

// The same silent recording is finished online and offline. Neither run uploads or counts
// anything; the difference is the message, since silence alone is no error.
TEST_F(NoteDictationTest, SilenceSendsNothingAndNamesTheMissingConnectionOnlyWhenOffline)
{
    for (const bool online : {true, false}) {
        m_networkSource.deliver(online ? NetworkPathSource::PathStatus::satisfied
                                       : NetworkPathSource::PathStatus::unsatisfied);
        // The monitor learns of the new path through the event loop. Starting the engine sooner
        // could let it read the state of the previous round.
        ASSERT_TRUE(waitUntil([&] { return m_network.isConnected() == online; }));
        NoteDictationViewModel engine(services());
        runTask(engine.start());
        m_input->feed(0.0f, 30);
        EXPECT_TRUE(runTask(engine.finish({}, HostAppContext::generic)).isEmpty());
        EXPECT_EQ(engine.errorMessage().has_value(), !online);
        if (!online) {
            EXPECT_EQ(engine.errorMessage(),
                      QStringLiteral("No internet connection. Zelm needs it to transcribe and polish your dictation."));
        }
        EXPECT_EQ(m_service.requestCount(), 0);
        EXPECT_TRUE(m_recordedWords.isEmpty());
        EXPECT_TRUE(recordingsLeft().isEmpty());
    }
}

// Trimming takes the allocator's locks: it must wait until the engine has stayed idle, never
// run while the user dictates, and run once per quiet spell.
TEST_F(NoteDictationTest, MemoryIsTrimmedOnlyOnceTheEngineHasStayedIdle)
{
    int trims = 0;
    NoteDictationServices s = services();
    // The engine calls this in place of a real trim, so the number of calls can be checked. The
    // counter is declared before the engine, which holds a reference to it through the lambda.
    s.trimMemory = [&trims] { ++trims; };
    NoteDictationViewModel engine(std::move(s));
    // Half a second more than the engine's own delay, so a trim that is due has happened by the
    // end of the spin.
    const auto longerThanTheDelay = std::chrono::milliseconds(NoteDictationViewModel::kTrimMemoryDelayMs + 500);

    runTask(engine.start());
    engine.cancel();
    // Pressed again at once: the trim the cancellation scheduled never comes.
    runTask(engine.start());
    ASSERT_EQ(engine.phase(), Phase::listening);
    // Silence, so that the later finish() returns an empty text without needing an answer from the
    // service.
    m_input->feed(0.0f, 30);
    // Long enough for the trim scheduled by cancel() to have fired, had the second start() not
    // called it off.
    zelm::test::spin(longerThanTheDelay);
    EXPECT_EQ(trims, 0) << "trimmed while a dictation ran";

    EXPECT_TRUE(runTask(engine.finish({}, HostAppContext::generic)).isEmpty());
    EXPECT_EQ(trims, 0) << "trimmed on the way to the text";
    ASSERT_TRUE(waitUntil([&] { return trims > 0; }, std::chrono::seconds(30)));
    // A second full delay with nothing dictated: a trim that repeated itself would raise the count
    // to 2.
    zelm::test::spin(longerThanTheDelay);
    EXPECT_EQ(trims, 1);
}

TEST_F(NoteDictationTest, VoicedSpeechRecognisedOnlyRemotelyIsTranscribedOrReported)
{
    // 1.2 voiced seconds, nothing recognised on the device: the recording goes to the service.
    const int voicedBuffers = int(std::ceil(1.2 * 48000 / AudioInput::kTapFrames));
    {
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("three words here")));
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Three words here.")));
        NoteDictationViewModel engine(services());
        runTask(engine.start());
        m_input->feed(0.3f, voicedBuffers);
        EXPECT_EQ(runTask(engine.finish({}, HostAppContext::generic)), QStringLiteral("Three words here."));
        EXPECT_EQ(m_recordedWords, QList<qint64>{3});
    }
    {
        // Every request now fails, and with nothing recognised on the device there is no text to
        // fall back on. The result is empty and the message says "transcribed", where a failed
        // polish says "polished".
        m_service.setFallback(ScriptedAnswer::withStatus(503, "down"));
        NoteDictationViewModel engine(services());
        runTask(engine.start());
        m_input->feed(0.3f, voicedBuffers);
        EXPECT_TRUE(runTask(engine.finish({}, HostAppContext::generic)).isEmpty());
        EXPECT_EQ(engine.errorMessage(), QStringLiteral("Network error \u2013 dictation could not be transcribed."));
        // The single entry is left from the first block, since the list belongs to the fixture.
        EXPECT_EQ(m_recordedWords.size(), 1); // nothing more counted
    }
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

// A language without an on-device recogniser ("pl-PL" by default) never has on-device text: a
// short word is uploaded all the same, silence still is not.
TEST_F(NoteDictationTest, AShortWordInALanguageWithoutAnOnDeviceModelIsUploaded)
{
    auto remoteOnly = services();
    remoteOnly.recognizerFactory = [this](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
        auto recognizer = std::make_unique<FakeSpeechRecognizer>(locale);
        // Set before the engine receives the recogniser, so it finds the language without
        // on-device support from its first look.
        recognizer->setSupportsOnDeviceRecognition(false);
        m_recognizer = recognizer.get();
        return recognizer;
    };
    const int shortWordBuffers = int(std::ceil(0.3 * 48000 / AudioInput::kTapFrames));
    {
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("tak")));
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Tak.")));
        // The engine gets a copy of the services, which lets the second block build another engine
        // from the same set.
        NoteDictationViewModel engine(remoteOnly);
        runTask(engine.start());
        m_input->feed(0.3f, shortWordBuffers);
        EXPECT_EQ(runTask(engine.finish({}, HostAppContext::generic)), QStringLiteral("Tak."));
        // One request to transcribe and one to polish. The second block expects this same total,
        // as its silence adds none.
        EXPECT_EQ(m_service.requestCount(), 2);
    }
    {
        NoteDictationViewModel engine(remoteOnly);
        runTask(engine.start());
        m_input->feed(0.0f, shortWordBuffers);
        EXPECT_TRUE(runTask(engine.finish({}, HostAppContext::generic)).isEmpty());
        EXPECT_EQ(m_service.requestCount(), 2) << "silence is not uploaded";
    }
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

TEST_F(NoteDictationTest, AnEngineDestroyedWhileFinishingTouchesNothingFreed)
{
    // The delay keeps the answer away while the engine is destroyed, so it arrives with its engine
    // already gone.
    m_service.setFallback(ScriptedAnswer::text(QStringLiteral("late")).after(std::chrono::milliseconds(300)));
    auto engine = std::make_unique<NoteDictationViewModel>(services());
    runTask(engine->start());
    m_input->feed(0.2f, 5);
    partial(QStringLiteral("hello there"));
    ASSERT_TRUE(waitUntil([&] { return !engine->rawTranscript().isEmpty(); }));
    // A QCoro task starts running as soon as it is called, up to its first suspension. Finishing
    // is thus under way when the next line destroys the engine.
    auto finishing = engine->finish({}, HostAppContext::generic);
    engine.reset();
    // The task belongs to the test and outlives the engine. It must still complete, with an empty
    // text and without using the engine's members, and the recording has to be deleted all the
    // same.
    EXPECT_TRUE(runTask(std::move(finishing)).isEmpty());
    EXPECT_TRUE(recordingsLeft().isEmpty());
}
