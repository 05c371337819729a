/*
 * Plays whole dictation hand-offs against DictationSession with fakes for the microphone,
 * recogniser, clock and HTTP service, and a defaults suite shared with a pretended keyboard. The
 * suite's state key carries control both ways: a test writes a command there and calls tick(), and
 * the engine answers with its own states, a live transcript and a numbered final text. Microphone
 * and recogniser come into being inside start(), so sound and words can be fed only after it has
 * run. Results arrive queued, so a test must pump the Qt event loop or wait on a condition before
 * it checks them. Checks on order read the log of engine writes, while checks on outcome read the
 * stored values.
 */
#include "common/fake_service.h"
#include "common/run_task.h"

#include "dictation/dictation_session.h"
#include "platform/audio/fake_audio_input.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/defaults/sqlite_defaults.h"
#include "platform/speech/fake_speech_recognizer.h"
#include "settings/app_settings.h"
#include "settings/personalization_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace zelm;
using namespace std::chrono_literals;
using zelm::test::FakeService;
using zelm::test::RecordedRequest;
using zelm::test::ScriptedAnswer;
using zelm::test::waitUntil;

namespace {

// The group suite as the keyboard would see it, with every write in order.
class RecordingDefaults : public MemoryDefaults {
public:
    // One engine write. Entries with the same non-zero transaction came from one setValues call.
    struct Write {
        QString key;
        QVariant value;
        int transaction = 0; // 0: a write of its own
    };
    // This is where the log grows, so a batch shows up with its number only because its values
    // pass through this virtual method while m_transaction is set.
    void set(const QString& key, const QVariant& value) override
    {
        // The entry is made even when the value equals the stored one, so a test can count
        // repeated writes of the same text.
        m_log.append({key, value, m_transaction});
        MemoryDefaults::set(key, value);
    }
    bool setValues(const QList<std::pair<QString, QVariant>>& values) override
    {
        // Numbers start at 1 and are not reused: the first batch is 1, the next 2. That leaves 0
        // free to mean a single write.
        m_transaction = ++m_transactions;
        const bool ok = MemoryDefaults::setValues(values);
        // Without this reset, later single writes would look like part of the finished batch.
        m_transaction = 0;
        return ok;
    }
    // A write of the other side: not in the engine's log.
    void keyboardWrite(const QString& key, const QVariant& value) { MemoryDefaults::set(key, value); }
    // The values written under a key, in order.
    QVariantList valuesOf(const QString& key) const
    {
        QVariantList values;
        for (const Write& w : m_log) {
            if (w.key == key)
                values.append(w.value);
        }
        return values;
    }
    // Holds the engine's states only, repeats included. Commands are missing because
    // keyboardWrite() goes past the log, so an expected list never names stopRequested or the
    // like.
    QStringList states() const
    {
        QStringList states;
        for (const QVariant& v : valuesOf(HandoffKeys::state))
            states.append(v.toString());
        return states;
    }
    const QList<Write>& log() const { return m_log; }
    // Forgets the history but not the stored values or the batch counter, so object() still
    // returns what was written before.
    void clearLog() { m_log.clear(); }

private:
    // Grows in the order of the calls, across all keys, which lets a test check order between
    // different keys.
    QList<Write> m_log;
    int m_transaction = 0;
    int m_transactions = 0;
};

// A microphone whose device opens when the test says so.
class SlowOpeningAudioInput : public FakeAudioInput {
public:
    explicit SlowOpeningAudioInput(std::shared_ptr<QPromise<std::optional<QString>>> opening)
        : m_opening(std::move(opening))
    {
    }
    // The session gets a future that stays pending until the test finishes the promise. An empty
    // optional means the device opened, a string is the reason it did not.
    QFuture<std::optional<QString>> startWithoutWaiting() override { return m_opening->future(); }

private:
    // Shared with the fixture, since the test completes the promise while the session owns this
    // input.
    std::shared_ptr<QPromise<std::optional<QString>>> m_opening;
};

class DictationSessionTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test starts without its folder
    // or its service.
    void SetUp() override
    {
        ASSERT_TRUE(m_recordings.isValid());
        ASSERT_TRUE(m_service.start());
        // With one known language, a start() without an argument gives a fixed languageCode(),
        // en-US.
        m_settings.setDictationLanguages({SpeechLanguage(QStringLiteral("en-US"))});
    }

    // Group and clock are taken over at this call, so a test that swaps m_group or m_clock must do
    // so before it makes the session. The factories read the other switches, such as
    // m_audioStartError, when a start calls them, so those can change between two starts of one
    // session.
    DictationSessionServices services(bool withService = true)
    {
        DictationSessionServices s;
        s.group = m_group;
        s.settings = &m_settings;
        s.personalization = &m_personalization;
        s.clock = m_clock;
        s.audioInputFactory = [this]() -> std::unique_ptr<AudioInput> {
            // A set m_opening wins: m_audioStartError is then ignored and a failure has to come
            // through the promise.
            auto input = m_opening ? std::make_unique<SlowOpeningAudioInput>(m_opening)
                                   : std::make_unique<FakeAudioInput>(m_audioStartError);
            // The raw pointer is taken before ownership goes to the session. It is good only as
            // long as the session keeps this input, and the next start replaces it.
            m_input = input.get();
            return input;
        };
        s.recognizerFactory = [this](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
            // One entry per recogniser made, so the length tells how many starts got this far.
            m_locales.append(locale);
            auto recognizer = std::make_unique<FakeSpeechRecognizer>(locale);
            recognizer->setAvailable(m_recognizerAvailable);
            m_recognizer = recognizer.get();
            return recognizer;
        };
        // Without the service the session gets a plain http address the fake does not serve, so
        // the fake's requestCount() stays 0 and the delivered text is the recogniser's own.
        ServiceEndpoint endpoint{withService ? m_service.baseUrl() : QUrl(QStringLiteral("http://127.0.0.1:9")),
                                 QString(64, QLatin1Char('a')), ServiceEndpoint::trusting(FakeService::caCertificates())};
        s.cleanup = std::make_shared<DictationCleanupService>(endpoint);
        // A pause the transport asks for ends at once, so it costs the tests no real time.
        s.cleanup->transport().setPauseFunction([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
        s.recordWords = [this](qint64 words) { m_recordedWords.append(words); };
        s.reloadStatisticsWidget = [this] { ++m_widgetReloads; };
        s.rescheduleDailySummaries = [this] { ++m_summaryPlans; };
        s.log = [this](const QString& line) { m_logs.append(line); };
        // A temporary folder per test, so a file found there can only be a recording of this
        // test's sessions.
        s.recordingDirectory = m_recordings.path();
        return s;
    }

    // The session must not outlive the fixture, because its callbacks capture this and write to
    // the fixture's members.
    std::unique_ptr<DictationSession> makeSession(bool withService = true)
    {
        return std::make_unique<DictationSession>(services(withService));
    }

    // The keyboard writes a command; the engine reads it at its next beat.
    void command(DictationSession& session, const QString& value)
    {
        m_group->keyboardWrite(HandoffKeys::state, value);
        session.tick();
    }
    // Reads the stored value, so unlike states() it also shows a command the engine has not yet
    // replaced.
    QString state() const { return m_group->string(HandoffKeys::state).value_or(QString()); }
    // Results and levels reach the engine queued, as from the recogniser's and the audio thread.
    void partial(const QString& text)
    {
        // The newest task belongs to the segment being spoken. A result sent to an earlier one
        // would be dropped.
        m_recognizer->lastTask()->sendPartial(text);
        QCoreApplication::processEvents();
    }
    QStringList recordingsLeft() const { return QDir(m_recordings.path()).entryList(QDir::Files); }
    QList<RecordedRequest> requestsTo(const QByteArray& path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : m_service.requests()) {
            if (r.path == path)
                found.append(r);
        }
        return found;
    }
    // With no such request the object is empty, so the checks on its fields fail instead of
    // reading past the end of a list.
    QJsonObject lastPolishBody() const
    {
        const auto polishes = requestsTo("/polish");
        return polishes.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(polishes.last().body).object();
    }
    // Speaks an utterance the on-device recogniser heard, with enough voice to be uploaded.
    void speak(const QString& text)
    {
        // partial() alone brings text without sound. Tests that expect a request to the service
        // need the voice fed here as well.
        m_input->feed(0.3f, 40);
        QCoreApplication::processEvents();
        partial(text);
    }

    // Must stay above m_settings and m_personalization: members are built in the order they are
    // declared, and both take the suites in their initialisers.
    MemoryDefaultsSuites m_suites;
    AppSettings m_settings{m_suites};
    PersonalizationStore m_personalization{m_suites};
    // Shared with the session, so the test sees a write as soon as the engine has made it.
    std::shared_ptr<RecordingDefaults> m_group = std::make_shared<RecordingDefaults>();
    FakeClock m_fakeClock;
    // Points at the fake clock unless a test replaces it before makeSession(). Fake time moves
    // only when a test advances it, which makes exact limits testable.
    const Clock* m_clock = &m_fakeClock;
    FakeService m_service;
    QTemporaryDir m_recordings;
    // Empty lets the fake microphone start, a text makes the start fail with that text as the
    // reason.
    std::optional<QString> m_audioStartError;
    // Set: the microphone opens when the test finishes this promise.
    std::shared_ptr<QPromise<std::optional<QString>>> m_opening;
    bool m_recognizerAvailable = true;
    // Not owned, and null until a start has called the factory, which one test uses to show that
    // nothing was opened.
    FakeAudioInput* m_input = nullptr;
    FakeSpeechRecognizer* m_recognizer = nullptr;
    QStringList m_locales;
    QList<qint64> m_recordedWords;
    QStringList m_logs;
    int m_widgetReloads = 0;
    int m_summaryPlans = 0;
};

} // namespace

// Runs on real time and the engine's own timer, without tick(), because the rhythm itself is under
// test.
TEST_F(DictationSessionTest, StartWritesItsKeysInOrderThenBeatsEveryFifthOfASecond)
{
    // Has to come before makeSession(), which copies the pointer into the services.
    m_clock = &Clock::system();
    auto session = makeSession();
    session->start();
    ASSERT_TRUE(session->isActive());
    EXPECT_TRUE(session->showHandoff());
    EXPECT_EQ(session->languageCode(), QStringLiteral("en-US"));

    QStringList keys;
    for (const auto& w : m_group->log())
        keys.append(w.key);
    // The state comes last, so a keyboard that sees "recording" already finds an emptied
    // transcript, a start time and a first heartbeat.
    EXPECT_EQ(keys, (QStringList{HandoffKeys::transcript, HandoffKeys::startedAt, HandoffKeys::heartbeat,
                                 HandoffKeys::state}));
    EXPECT_EQ(m_group->object(HandoffKeys::transcript), QVariant(QString()));
    EXPECT_EQ(state(), HandoffStates::recording);
    const double startedAt = m_group->object(HandoffKeys::startedAt).toDouble();
    // Times on the wire are seconds since the epoch as a double, hence the milliseconds divided by
    // 1000. Five seconds leave room for a slow machine.
    EXPECT_NEAR(startedAt, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, 5.0);

    // A second start changes nothing on the wire.
    m_group->clearLog();
    session->start();
    EXPECT_TRUE(m_group->log().isEmpty());

    // The log was cleared after the start, so these four beats come from the timer and not from
    // start().
    ASSERT_TRUE(waitUntil([&] { return m_group->valuesOf(HandoffKeys::heartbeat).size() >= 4; }, 10s));
    const QVariantList beats = m_group->valuesOf(HandoffKeys::heartbeat);
    for (int i = 1; i < beats.size(); ++i) {
        const double gap = beats[i].toDouble() - beats[i - 1].toDouble();
        EXPECT_GT(gap, 0.0);
        EXPECT_LT(gap, 1.5) << "a busy machine stretches beats, never by this much";
    }
    // One late beat shortens the gap after it, as the timer keeps its rhythm: the mean holds.
    const double meanGap = (beats.last().toDouble() - beats.first().toDouble()) / double(beats.size() - 1);
    // Four beats at 0, 0.2, 0.4 and 0.6 s give 0.6 / 3 = 0.2. Beats that came in a rush would pull
    // the mean below 0.15.
    EXPECT_GT(meanGap, 0.15);
    // Beats leave the start time alone, so it still marks the beginning of the hand-off.
    EXPECT_EQ(m_group->object(HandoffKeys::startedAt).toDouble(), startedAt);
}

// Two utterances in one session. The answers are used up in the order of the requests:
// transcription then polish for the first, and the same again for the second.
TEST_F(DictationSessionTest, EachStopDeliversThePolishedPersonalisedTextAndPauses)
{
    // The replacements work on the polished answer: "Hello zelm. my sign" becomes "Hello Zelm.
    // Ann", with the snippet expanded and the dictionary's spelling applied.
    m_personalization.setSnippets({Snippet{QUuid::createUuid(), QStringLiteral("my sign"), QStringLiteral("Ann")}});
    m_personalization.upsertDictionaryEntry(DictionaryEntry{QUuid::createUuid(), QStringLiteral("zelm"), QStringLiteral("Zelm")});
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("hello zelm")));
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Hello zelm. my sign")));
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("second one here")));
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Second one here.")));

    auto session = makeSession();
    session->start();
    // The recogniser hears "helm" where the service answers "zelm", so the live transcript and the
    // final text show which source each came from.
    speak(QStringLiteral("hello helm"));
    EXPECT_EQ(m_group->object(HandoffKeys::transcript).toString(), QStringLiteral("hello helm"));
    EXPECT_GT(session->audioLevel(), 0.0f);
    ASSERT_TRUE(waitUntil([&] { return m_group->contains(HandoffKeys::audioLevel); }));

    m_group->clearLog();
    command(*session, HandoffStates::stopRequested);
    // The tick itself moves to polishing. The answers need the event loop, so this state can be
    // checked before any of them arrives.
    EXPECT_EQ(state(), HandoffStates::polishing);
    // The stop writes a zero level, so the keyboard is not left with the last loud value.
    EXPECT_EQ(m_group->object(HandoffKeys::audioLevel).toDouble(), 0.0);
    EXPECT_EQ(session->audioLevel(), 0.0f);
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::paused; }, 10s));

    EXPECT_EQ(m_group->states(), (QStringList{HandoffStates::polishing, HandoffStates::paused}));
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("Hello Zelm. Ann"));
    EXPECT_EQ(m_group->object(HandoffKeys::finalSeq), QVariant(qint64(1)));
    EXPECT_EQ(m_group->object(HandoffKeys::transcript).toString(), QStringLiteral("Hello Zelm. Ann"));
    EXPECT_EQ(session->transcribedText(), QStringLiteral("Hello Zelm. Ann"));
    EXPECT_FALSE(session->showHandoff());
    EXPECT_TRUE(session->isActive());
    EXPECT_TRUE(session->isPaused());
    // The text and its number land together, the number raised by one.
    int textTransaction = -1;
    // The two starting values differ, so the comparison below fails if neither key was written.
    int seqTransaction = -2;
    for (const auto& w : m_group->log()) {
        if (w.key == HandoffKeys::finalText)
            textTransaction = w.transaction;
        if (w.key == HandoffKeys::finalSeq)
            seqTransaction = w.transaction;
    }
    // Two separate writes would both carry 0 and compare equal, so the number must also be above
    // 0.
    EXPECT_GT(textTransaction, 0);
    EXPECT_EQ(textTransaction, seqTransaction);
    // Words are counted in the delivered text: "Hello Zelm. Ann" is 3, while the polished answer
    // before the snippet had 4.
    EXPECT_EQ(m_recordedWords, (QList<qint64>{3}));
    EXPECT_EQ(m_widgetReloads, 1);
    EXPECT_EQ(m_summaryPlans, 1);
    EXPECT_TRUE(recordingsLeft().isEmpty());

    // While paused no level is measured.
    m_group->clearLog();
    m_input->feed(0.5f, 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_group->valuesOf(HandoffKeys::audioLevel).isEmpty());
    EXPECT_EQ(session->audioLevel(), 0.0f);

    // A stop while paused is no command for a paused hand-off.
    command(*session, HandoffStates::stopRequested);
    EXPECT_TRUE(session->isPaused());

    m_group->clearLog();
    command(*session, HandoffStates::startRequested);
    EXPECT_EQ(m_group->states(), QStringList{HandoffStates::recording});
    // A resume empties the transcript, so the first text does not show under the second utterance.
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::transcript), QVariantList{QString()});
    // The tick that reads the command may beat once. The resume adds no heartbeat of its own.
    EXPECT_TRUE(m_group->valuesOf(HandoffKeys::heartbeat).size() <= 1);
    EXPECT_FALSE(session->showHandoff()) << "a resume does not show the screen again";

    speak(QStringLiteral("second one hear"));
    command(*session, HandoffStates::stopRequested);
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::paused; }, 10s));
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("Second one here."));
    // The number goes on from 1 to 2 within the session, which lets the keyboard tell a new text
    // from the one it has.
    EXPECT_EQ(m_group->object(HandoffKeys::finalSeq), QVariant(qint64(2)));
    EXPECT_EQ(m_recordedWords, (QList<qint64>{3, 3}));
    // Two requests per utterance, a transcription and a polish, make 4.
    EXPECT_EQ(m_service.requestCount(), 4);
}

TEST_F(DictationSessionTest, ASilentUtteranceDeliversAndCountsNothing)
{
    // An earlier result is put in place first, so "left alone" can be told from "never written".
    m_group->set(HandoffKeys::finalText, QStringLiteral("earlier"));
    m_group->set(HandoffKeys::finalSeq, qint64(7));
    auto session = makeSession();
    session->start();
    m_input->feed(0.0f, 20);
    command(*session, HandoffStates::stopRequested);
    // A silent stop still ends in paused, so the keyboard is not left waiting for a text.
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::paused; }));
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("earlier"));
    EXPECT_EQ(m_group->object(HandoffKeys::finalSeq), QVariant(qint64(7)));
    EXPECT_EQ(m_group->object(HandoffKeys::transcript), QVariant(QString()));
    EXPECT_TRUE(m_recordedWords.isEmpty());
    EXPECT_EQ(m_widgetReloads, 0);
    // Silence is not uploaded, and its recording is removed all the same.
    EXPECT_EQ(m_service.requestCount(), 0);
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

// The end arrives while the polish answer is still out. The pending text must be delivered exactly
// once, and the hand-off then goes to finished without passing through paused.
TEST_F(DictationSessionTest, AnEndDuringASlowPolishDeliversOnceThenFinishes)
{
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("slow words")));
    // The delay holds the polish open long enough for the end command to fall inside it.
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Slow words.")).after(800ms));
    auto session = makeSession();
    session->start();
    speak(QStringLiteral("slow words"));
    command(*session, HandoffStates::stopRequested);
    // Once the polish request has arrived, the transcription is over and the answer is still to
    // come, which is the moment this test needs.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/polish").size() == 1; }, 10s));

    m_group->clearLog();
    command(*session, HandoffStates::endRequested);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(m_group->object(HandoffKeys::audioLevel).toDouble(), 0.0);
    EXPECT_EQ(state(), HandoffStates::endRequested) << "the command stays until the finishing ends";
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::finished; }, 10s));

    EXPECT_EQ(m_group->states(), QStringList{HandoffStates::finished}) << "never paused";
    // One delivery means one number, although both the stop and the end asked for the utterance to
    // finish.
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::finalSeq), QVariantList{qint64(1)});
    // The same text is written twice: once with the delivery and once more when the hand-off
    // finishes.
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::transcript),
              (QVariantList{QStringLiteral("Slow words."), QStringLiteral("Slow words.")}));
    EXPECT_EQ(m_recordedWords, (QList<qint64>{2}));
    EXPECT_FALSE(session->showHandoff());
}

TEST_F(DictationSessionTest, EndWhileRecordingFinishesTheUtteranceAndEndWhilePausedDeliversNothingAgain)
{
    auto session = makeSession(false);
    session->start();
    partial(QStringLiteral("quick note"));
    m_input->feed(0.4f, 2);
    QCoreApplication::processEvents();
    // Kept for comparison, because an end writes a zero level to the suite but leaves the
    // session's own level as it was.
    const float measured = session->audioLevel();
    EXPECT_GT(measured, 0.0f);
    session->end(); // the screen's button
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::finished; }));
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("quick note"));
    EXPECT_EQ(m_group->object(HandoffKeys::finalSeq), QVariant(qint64(1)));
    EXPECT_EQ(m_group->object(HandoffKeys::audioLevel).toDouble(), 0.0);
    EXPECT_EQ(session->audioLevel(), measured) << "the orb keeps the last level";
    EXPECT_FALSE(m_input == nullptr);

    // The same session can start again after it has finished, and its numbering continues with 2.
    session->start();
    partial(QStringLiteral("again"));
    command(*session, HandoffStates::stopRequested);
    // No wait is needed: this stop runs through to paused within command().
    ASSERT_EQ(state(), HandoffStates::paused);
    EXPECT_EQ(m_group->object(HandoffKeys::finalSeq), QVariant(qint64(2)));
    m_group->clearLog();
    session->end();
    // Ending a paused hand-off writes the transcript again but no new final text or number, so the
    // keyboard has nothing to insert twice.
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::transcript), QVariantList{QStringLiteral("again")});
    EXPECT_EQ(state(), HandoffStates::finished);
    EXPECT_EQ(m_group->object(HandoffKeys::finalSeq), QVariant(qint64(2)));
    // The service is not https and there is no key: nothing was asked of it.
    EXPECT_EQ(m_service.requestCount(), 0);
}

// The timeout is in seconds and must be exceeded: after 30000 ms a limit of 30 still leaves the
// session paused, after 30100 ms it is finished. With -1 even an hour does not end it.
TEST_F(DictationSessionTest, WarmTimeOutEndsAPausedHandOffAsSet)
{
    struct Case {
        double timeout;
        qint64 waitMs;
        bool ends;
    };
    for (const Case c : {Case{30, 30000, false}, Case{30, 30100, true}, Case{-1, 3600000, false}}) {
        SCOPED_TRACE(c.timeout);
        m_settings.setWarmSessionTimeout(c.timeout);
        auto session = makeSession(false);
        session->start();
        // Nothing was spoken, so the stop only pauses and the warm time starts to count.
        command(*session, HandoffStates::stopRequested);
        ASSERT_TRUE(session->isPaused());
        // Only fake time passes, so the tick below sees exactly this wait.
        m_fakeClock.advanceMs(c.waitMs);
        session->tick();
        EXPECT_EQ(!session->isActive(), c.ends);
        EXPECT_EQ(state(), c.ends ? HandoffStates::finished : HandoffStates::paused);
    }
}

// With a timeout of 0 the stop still reaches paused first, and the end follows from the event
// loop, not inside the same tick.
TEST_F(DictationSessionTest, WarmTimeOutZeroEndsAtOnceUnlessACommandWaits)
{
    m_settings.setWarmSessionTimeout(0);
    auto session = makeSession(false);
    session->start();
    command(*session, HandoffStates::stopRequested);
    ASSERT_EQ(state(), HandoffStates::paused);
    // Written before the next beat: a leftover stop holds the pause open.
    m_group->keyboardWrite(HandoffKeys::state, HandoffStates::stopRequested);
    // Runs the event loop for a second, which gives the engine ample chance to end the pause if
    // the leftover command did not hold it.
    zelm::test::spin(1000ms);
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(state(), HandoffStates::stopRequested);

    // Puts back the engine's own state, so no command waits any more and the held-up end can go
    // ahead.
    m_group->keyboardWrite(HandoffKeys::state, HandoffStates::paused);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::finished; }, 5s));
    // Real time, since the fake clock stands still here. 400 ms is about two beats of a fifth of a
    // second.
    EXPECT_LT(timer.elapsed(), 400);
    EXPECT_FALSE(session->isActive());
}

TEST_F(DictationSessionTest, LongRecordingStopsByItselfAndCommandsSuspendTheLimit)
{
    auto session = makeSession(false);
    session->start();
    partial(QStringLiteral("long talk"));
    // A start request while recording is no command, and while it stays the limit waits.
    m_group->keyboardWrite(HandoffKeys::state, HandoffStates::startRequested);
    // 181 s is past both the recording limit and the pause that commits a segment, so this tick
    // would do both if the waiting command did not hold them back.
    m_fakeClock.advanceMs(181000);
    session->tick();
    EXPECT_FALSE(session->isPaused());
    EXPECT_EQ(session->transcribedText(), QStringLiteral("long talk")) << "no pause commit either";

    m_group->keyboardWrite(HandoffKeys::state, HandoffStates::recording);
    // With "recording" back in place the overdue limit acts on the next tick, and here the stop
    // runs through polishing to paused within that one call.
    session->tick();
    // The log still begins with the "recording" of the start, so only the last two states are
    // compared.
    EXPECT_EQ(m_group->states().mid(m_group->states().size() - 2),
              (QStringList{HandoffStates::polishing, HandoffStates::paused}));
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("long talk"));
}

// A commit keeps the text so far and opens a new recogniser task, so the number of tasks counts
// the segments.
TEST_F(DictationSessionTest, SegmentsCommitAfterAPauseOrAtAFinalResult)
{
    auto session = makeSession(false);
    session->start();
    partial(QStringLiteral("hello"));
    m_fakeClock.advanceMs(1600);
    session->tick();
    EXPECT_EQ(m_recognizer->tasks().size(), 1u) << "1.6 s is not more than 1.6 s";
    // Together with the step before, 1700 ms have passed since "hello", which is over the limit,
    // so the second task appears.
    m_fakeClock.advanceMs(100);
    session->tick();
    ASSERT_EQ(m_recognizer->tasks().size(), 2u);
    // The leading blanks are dropped and one space joins the segments: "hello" and "  world" give
    // "hello world".
    partial(QStringLiteral("  world"));
    EXPECT_EQ(m_group->object(HandoffKeys::transcript).toString(), QStringLiteral("hello world"));
    // A final result replaces the segment's partial text, "world" becoming "world again", and
    // commits without waiting for a pause.
    m_recognizer->lastTask()->sendFinal(QStringLiteral("world again"));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_recognizer->tasks().size(), 3u);
    EXPECT_EQ(session->transcribedText(), QStringLiteral("hello world again"));
    // The old segment's task no longer speaks for the utterance.
    m_recognizer->tasks().front()->sendPartial(QStringLiteral("stale"));
    QCoreApplication::processEvents();
    EXPECT_EQ(session->transcribedText(), QStringLiteral("hello world again"));
}

// Levels and heartbeats are worth something only when fresh, so those missed while the suite is
// busy are not made up for later.
TEST_F(DictationSessionTest, LevelAndHeartbeatAreSkippedWhileTheSuiteIsBusy)
{
    auto session = makeSession(false);
    session->start();
    m_group->clearLog();
    m_group->setBusy(true);
    m_input->feed(0.4f, 3);
    QCoreApplication::processEvents();
    session->tick();
    // The session's own level still follows the sound, so only the keyboard's copy stands still.
    EXPECT_GT(session->audioLevel(), 0.0f);
    EXPECT_TRUE(m_group->log().isEmpty());

    m_group->setBusy(false);
    // Moves past the 0.05 s that must lie between two level writes.
    m_fakeClock.advanceMs(60);
    m_input->feed(0.4f, 3);
    QCoreApplication::processEvents();
    session->tick();
    // The three feeds share one moment of fake time, so only the first of their levels may be
    // written.
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::audioLevel).size(), 1) << "one write per 0.05 s";
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::heartbeat).size(), 1);
}

// Another process holding the group file's write lock never holds up the main thread: the
// hand-off's writes wait in order and reach the keyboard once the lock is gone.
TEST_F(DictationSessionTest, ABusyGroupFileNeverHoldsTheMainThread)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.app.Zelm.sqlite"));
    auto file = std::make_shared<SqliteDefaults>(path);
    ASSERT_TRUE(file->isOpen());
    DictationSessionServices s = services(false);
    // Replaces the fixture's suite with a real file. command() and state() still work on m_group,
    // so this test calls the session and the file directly.
    s.group = file;
    DictationSession session(std::move(s));
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.isActive(); }));
    m_recognizer->lastTask()->sendPartial(QStringLiteral("first words"));
    QCoreApplication::processEvents();
    session.tick(); // a beat with the file free

    // The other process: a write transaction held open.
    sqlite3* other = nullptr;
    // SQLite locks by connection, so a second connection in this process blocks the first just as
    // another process would.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write and
    // block nobody yet.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer held;
    held.start();
    session.end();
    // The session finishes from its own point of view although its writes are still waiting for
    // the file.
    ASSERT_TRUE(waitUntil([&] { return !session.showHandoff(); }, 5s));
    session.start();
    ASSERT_TRUE(waitUntil([&] { return session.isActive(); }, 5s));
    m_recognizer->lastTask()->sendPartial(QStringLiteral("second words"));
    QCoreApplication::processEvents();
    session.end();
    ASSERT_TRUE(waitUntil([&] { return !session.showHandoff() && !session.isActive(); }, 5s));
    session.tick();
    EXPECT_LT(held.elapsed(), 1500) << "two hand-offs ended while the file was locked";
    // Reading works beside the held write lock, so the old state can still be seen.
    EXPECT_NE(file->string(HandoffKeys::state), HandoffStates::finished) << "nothing could be written yet";

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The number 2 shows that both deliveries were kept: had the first been lost, the second would
    // have been numbered 1.
    ASSERT_TRUE(waitUntil([&] { return file->integer(HandoffKeys::finalSeq) == 2; }, 5s));
    EXPECT_EQ(file->string(HandoffKeys::finalText), QStringLiteral("second words"));
    EXPECT_EQ(file->string(HandoffKeys::state), HandoffStates::finished);
}

// Writes the suite is too busy for are kept in order and made from the engine's own timer, so
// the keyboard sees every final text with its number.
TEST_F(DictationSessionTest, WritesSkippedWhileBusyFollowInOrder)
{
    auto session = makeSession(false);
    session->start();
    partial(QStringLiteral("one"));
    m_group->clearLog();
    m_group->setBusy(true);
    // The stop runs its full course inside the session while the suite refuses writes.
    command(*session, HandoffStates::stopRequested);
    EXPECT_TRUE(m_group->log().isEmpty());
    m_group->setBusy(false);
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::paused; }));
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::finalText), QVariantList{QStringLiteral("one")});
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::finalSeq), QVariantList{qint64(1)});
    // Both states are written, not just the latest, so the keyboard sees the same order as with a
    // free suite.
    EXPECT_EQ(m_group->states(), (QStringList{HandoffStates::polishing, HandoffStates::paused}));

    command(*session, HandoffStates::startRequested);
    partial(QStringLiteral("two"));
    m_group->clearLog();
    m_group->setBusy(true);
    // Two deliveries now pile up while the suite is busy. They must come out as two texts with two
    // numbers, not merged into the last one.
    session->end();
    ASSERT_TRUE(waitUntil([&] { return !session->showHandoff(); }));
    session->start(); // waits for nothing: the last completion is over
    ASSERT_TRUE(waitUntil([&] { return session->isActive(); }));
    partial(QStringLiteral("three"));
    session->end();
    ASSERT_TRUE(waitUntil([&] { return !session->showHandoff() && !session->isActive(); }));
    EXPECT_TRUE(m_group->log().isEmpty());
    m_group->setBusy(false);
    ASSERT_TRUE(waitUntil([&] { return m_group->valuesOf(HandoffKeys::finalSeq).size() == 2; }));
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::finalText), (QVariantList{QStringLiteral("two"), QStringLiteral("three")}));
    // Numbers 2 and 3 follow the 1 from above, although the stored number was still 1 when both
    // were given out.
    EXPECT_EQ(m_group->valuesOf(HandoffKeys::finalSeq), (QVariantList{qint64(2), qint64(3)}));
    EXPECT_EQ(m_group->states().last(), HandoffStates::finished);
}

TEST_F(DictationSessionTest, StyleContextAndLanguageOfThePolishing)
{
    // The style from the settings applies when the keyboard's style key is missing or not usable.
    m_settings.setDictationStyle(DictationStyle::excited);
    m_settings.setDictationLanguages({SpeechLanguage(QStringLiteral("pl-PL")), SpeechLanguage(QStringLiteral("de-DE")),
                                      SpeechLanguage(QStringLiteral("en-US"))});
    struct Case {
        QVariant style;
        QVariant hostBundleId;
        const char* expectedStyle;
        const char* expectedContext;
    };
    // "formal" matches exactly and wins. "Formal" differs in case and the number 1 is no text, so
    // both fall back to excited. The context follows the host app, and is generic when none is
    // given.
    const Case cases[] = {
        {QStringLiteral("formal"), QStringLiteral("com.apple.mail"), "formal", "email"},
        {QStringLiteral("Formal"), QVariant(), "excited", "generic"},
        {qint64(1), QStringLiteral("com.tinyspeck.slackmacgap"), "excited", "messaging"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedStyle);
        // Both keys are cleared first, since the suite is shared by the loop's sessions and a
        // leftover would hide a missing value.
        m_group->remove(HandoffKeys::style);
        m_group->remove(HandoffKeys::hostBundleId);
        // An invalid QVariant in the table means the key stays absent.
        if (c.style.isValid())
            m_group->set(HandoffKeys::style, c.style);
        if (c.hostBundleId.isValid())
            m_group->set(HandoffKeys::hostBundleId, c.hostBundleId);
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("ja")));
        m_service.enqueue(ScriptedAnswer::text(QStringLiteral("Ja.")));
        auto session = makeSession();
        session->start(QStringLiteral("de-DE"));
        speak(QStringLiteral("ja"));
        command(*session, HandoffStates::stopRequested);
        ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::paused; }, 10s));
        const QJsonObject body = lastPolishBody();
        EXPECT_EQ(body.value(QLatin1String("style")).toString(), QLatin1String(c.expectedStyle));
        EXPECT_EQ(body.value(QLatin1String("context")).toString(), QLatin1String(c.expectedContext));
        // The language of the start comes first and the others keep the order of the settings,
        // without a repeat: pl, de, en started with de gives de, pl, en.
        EXPECT_EQ(body.value(QLatin1String("language")).toString(), QStringLiteral("de-DE, pl-PL, en-US"));
        EXPECT_EQ(body.value(QLatin1String("preceding")).toString(), QString());
    }
    EXPECT_EQ(m_locales.last(), QStringLiteral("de-DE"));
    // The transcription request carries the same list. It is searched as raw bytes, since this
    // body is not read as JSON here.
    EXPECT_TRUE(requestsTo("/transcribe").last().body.contains("de-DE, pl-PL, en-US"));
}

TEST_F(DictationSessionTest, AnUnreachableServiceDeliversTheOnDeviceTextAndLogsBoth)
{
    // With a key in the settings the session does try the service, so both steps fail and leave a
    // log line.
    m_settings.setOpenAIAPIKey(QStringLiteral("sk-own"));
    auto session = makeSession(false);
    session->start();
    speak(QStringLiteral("offline words"));
    command(*session, HandoffStates::stopRequested);
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::paused; }));
    // The failed steps cost only the improvement: the recogniser's text is still delivered,
    // numbered and counted.
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("offline words"));
    ASSERT_EQ(m_logs.size(), 2);
    // The first line belongs to the transcription and the second to the polish, as the second is
    // tried even after the first has failed.
    EXPECT_TRUE(m_logs[0].startsWith(QStringLiteral("Zelm transcribe failed (falling back to Apple): ")));
    EXPECT_TRUE(m_logs[1].startsWith(QStringLiteral("Zelm cleanup failed: ")));
    EXPECT_EQ(m_recordedWords, (QList<qint64>{2}));
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

TEST_F(DictationSessionTest, FailedStartsWriteIdleOrNothing)
{
    {
        // Must be null before makeSession() copies it. The helpers that read the suite cannot be
        // used in this block.
        m_group = nullptr;
        auto session = makeSession();
        session->start();
        EXPECT_EQ(session->errorMessage(), std::optional(QStringLiteral("App Group unavailable")));
        EXPECT_FALSE(session->isActive());
        EXPECT_EQ(m_recognizer, nullptr) << "nothing was opened";
        EXPECT_TRUE(m_logs.isEmpty());
    }
    m_group = std::make_shared<RecordingDefaults>();
    {
        m_recognizerAvailable = false;
        auto session = makeSession();
        session->start();
        EXPECT_EQ(session->errorMessage(),
                  std::optional(QStringLiteral("Could not start the microphone: Speech recognition is unavailable")));
        EXPECT_EQ(m_group->states(), QStringList{HandoffStates::idle});
        // A failed start writes "idle" and nothing else, so no transcript, start time or heartbeat
        // hints at a running hand-off.
        EXPECT_EQ(m_group->log().size(), 1);
        EXPECT_FALSE(session->showHandoff());
        EXPECT_EQ(m_logs, QStringList{QStringLiteral("Zelm dictation: start failed: Speech recognition is unavailable")});
    }
    {
        m_recognizerAvailable = true;
        m_audioStartError = QStringLiteral("no device");
        auto session = makeSession();
        session->start();
        EXPECT_EQ(session->errorMessage(), std::optional(QStringLiteral("Could not start the microphone: no device")));
        EXPECT_FALSE(session->isActive());
        // The failure of the microphone leaves no recording file behind.
        EXPECT_TRUE(recordingsLeft().isEmpty());
        // The factory reads this at the next start, so the same session can show that a failure
        // does not block a later start and that its message is cleared.
        m_audioStartError.reset();
        session->start();
        EXPECT_TRUE(session->isActive());
        EXPECT_EQ(session->errorMessage(), std::nullopt);
    }
}

// The device opens without the main thread waiting for it: the hand-off starts once it runs, an
// end that comes meanwhile ends it right after, and a device that fails leaves "idle".
TEST_F(DictationSessionTest, TheHandOffStartsOnceTheMicrophoneRuns)
{
    // The future has its result after addResult(), but counts as finished only after finish(), so
    // both are needed.
    auto openWith = [this](std::optional<QString> failure) {
        m_opening->addResult(std::move(failure));
        m_opening->finish();
    };
    // A finished promise cannot be used again, so every block makes a new one, and before start(),
    // because the factory hands over whatever m_opening holds then.
    auto newOpening = [this] {
        m_opening = std::make_shared<QPromise<std::optional<QString>>>();
        m_opening->start();
    };
    {
        newOpening();
        auto session = makeSession();
        session->start();
        EXPECT_FALSE(session->isActive());
        // While the device opens the keyboard is told nothing, so it cannot take the hand-off for
        // running.
        EXPECT_TRUE(m_group->states().isEmpty());
        session->start();
        openWith(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return session->isActive(); }));
        EXPECT_TRUE(session->showHandoff());
        EXPECT_EQ(m_group->states(), QStringList{HandoffStates::recording});
        EXPECT_EQ(m_locales.size(), 1) << "a start while the first one opens the device is ignored";
    }
    {
        m_group->clearLog();
        newOpening();
        auto session = makeSession();
        session->start();
        // An end before the device runs is remembered, not lost.
        session->end();
        EXPECT_TRUE(m_group->states().isEmpty());
        openWith(std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return m_group->states().size() == 2; }));
        // The start is still announced before the finish, so the keyboard sees a complete, very
        // short hand-off.
        EXPECT_EQ(m_group->states(), (QStringList{HandoffStates::recording, HandoffStates::finished}));
        EXPECT_FALSE(session->isActive());
    }
    {
        m_group->clearLog();
        newOpening();
        auto session = makeSession();
        session->start();
        openWith(QStringLiteral("device busy"));
        ASSERT_TRUE(waitUntil([&] { return session->errorMessage().has_value(); }));
        EXPECT_EQ(session->errorMessage(), std::optional(QStringLiteral("Could not start the microphone: device busy")));
        EXPECT_EQ(m_group->states(), QStringList{HandoffStates::idle});
        EXPECT_FALSE(session->isActive());
        EXPECT_TRUE(recordingsLeft().isEmpty());
    }
}

// A start during the last completion is put off, so the old text is delivered and finished before
// the new hand-off clears the transcript.
TEST_F(DictationSessionTest, AStartDuringTheLastCompletionWaitsForItsFinish)
{
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("first")));
    // The delay keeps the completion running while the second start is made.
    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("First.")).after(600ms));
    auto session = makeSession();
    session->start();
    speak(QStringLiteral("first"));
    session->end();
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/polish").size() == 1; }, 10s));

    m_group->clearLog();
    session->start(); // the keyboard asks again while the last words are polished
    EXPECT_FALSE(session->isActive());
    EXPECT_TRUE(session->hasPendingStart());
    ASSERT_TRUE(waitUntil([&] { return session->isActive(); }, 10s));

    // This order is the point: had the new start gone first, the late "finished" would have closed
    // the new hand-off on the keyboard.
    EXPECT_EQ(m_group->states(), (QStringList{HandoffStates::finished, HandoffStates::recording}));
    EXPECT_EQ(m_group->object(HandoffKeys::finalText).toString(), QStringLiteral("First."));
    EXPECT_TRUE(session->showHandoff()) << "the old completion lowered the screen before the new start";
    EXPECT_EQ(session->transcribedText(), QString());

    // The screen's button before the waiting start got its turn cancels it.
    session->end();
    ASSERT_TRUE(waitUntil([&] { return state() == HandoffStates::finished; }));
    session->start();
    session->end();
    EXPECT_FALSE(session->hasPendingStart());
}

// Destroys the session twice: while it records, and while an answer is still out. In both cases
// the recording has to go, and in the second no write may follow.
TEST_F(DictationSessionTest, DyingWhileRecordingOrFinishingLeavesNothingBehind)
{
    {
        auto session = makeSession();
        session->start();
        speak(QStringLiteral("bye"));
        // Shows that the file exists while recording, so its absence below means it was removed.
        EXPECT_EQ(recordingsLeft().size(), 1);
    }
    EXPECT_TRUE(recordingsLeft().isEmpty());

    m_service.enqueue(ScriptedAnswer::text(QStringLiteral("bye")).after(300ms));
    auto session = makeSession();
    session->start();
    speak(QStringLiteral("bye"));
    command(*session, HandoffStates::stopRequested);
    // The request has arrived and its answer is delayed, so the finish is in flight when the
    // session dies.
    ASSERT_TRUE(waitUntil([&] { return m_service.requestCount() == 1; }, 10s));
    m_input->feed(0.3f, 2); // a level queued for the main thread
    // Destroys the session with a level queued and a request out. m_input and m_recognizer must
    // not be used after this.
    session.reset();
    // Cleared after the destruction, so a write found later must come from work that outlived the
    // session.
    m_group->clearLog();
    // The finish in flight removes the recording once the service has answered, however late
    // that is on a busy machine; it writes nothing on its way out.
    EXPECT_TRUE(waitUntil([&] { return recordingsLeft().isEmpty(); }, 10s));
    // Gives stray events and late answers time to run before the log is checked.
    zelm::test::spin(300ms);
    EXPECT_TRUE(m_group->log().isEmpty()) << "nothing is written once the engine is gone";
}
