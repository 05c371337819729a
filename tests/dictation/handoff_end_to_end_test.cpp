// A whole keyboard hand-off as the companion keyboard drives it: from another process, through
// the group suite on disk and nothing else, with speech into the virtual microphone and the
// remote service answering.
#include "common/missing.h"
#include "common/fake_service.h"
#include "common/run_task.h"
#include "platform/speech_samples.h"

#include "dictation/dictation_session.h"
#include "platform/defaults/sqlite_defaults.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"
#include "settings/app_settings.h"
#include "settings/personalization_store.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace zelm;
using namespace std::chrono_literals;
using zelm::test::FakeService;
using zelm::test::ScriptedAnswer;
using zelm::test::waitUntil;

namespace {

// Named on the tool's command line, while the session gets suites.group() directly. Both must mean
// the same suite, or neither side sees what the other writes.
const QString kGroup = QLatin1String(DefaultsSuites::kGroupSuiteName);

// The keyboard's side: every read and write is a zelm-defaults process. The event loop keeps
// running meanwhile, so the engine in this process goes on beating.
class Keyboard {
public:
    // With ZELM_BINARY_DIR unset the path becomes "/tools/zelm-defaults", which isBuilt() then
    // tests like any other path.
    Keyboard()
        : m_tool(qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/tools/zelm-defaults"))
    {
    }
    bool isBuilt() const { return QFileInfo(m_tool).isExecutable(); }

    // The value of a key (typed JSON decoded to its plain value), or nothing.
    std::optional<QJsonValue> read(const QString& key)
    {
        const auto out = run({QStringLiteral("read"), kGroup, key});
        if (!out)
            return std::nullopt;
        // The tool prints an object whose member name is the type, so {"string":"paused"} yields
        // "paused". Output that does not parse becomes an empty object and counts as no value,
        // just like a failed run.
        const QJsonObject typed = QJsonDocument::fromJson(*out).object();
        if (typed.isEmpty())
            return std::nullopt;
        return typed.begin().value();
    }
    // A missing key reads as an empty string, so a caller that must tell "absent" from "empty" has
    // to use read() itself.
    QString readString(const QString& key) { return read(key).value_or(QJsonValue()).toString(); }
    // A missing key or a value that is no number gives 0, and a fraction is cut toward zero: 0.7
    // reads as 0.
    qint64 readInteger(const QString& key) { return qint64(read(key).value_or(QJsonValue()).toDouble()); }

    bool writeState(const QString& command)
    {
        // The same typed form that read() unwraps. It travels as one process argument with no
        // shell in between, so its quotes need no escaping.
        const QByteArray value = QJsonDocument(QJsonObject{{QStringLiteral("string"), command}}).toJson(QJsonDocument::Compact);
        return run({QStringLiteral("write"), kGroup, HandoffKeys::state, QString::fromUtf8(value)}).has_value();
    }

    // Every check starts a tool process and looks at the state of that moment. A state that comes
    // and goes between two checks is missed, so wait for states the session stays in.
    bool waitForState(const QString& state, std::chrono::milliseconds timeout)
    {
        return waitUntil([&] { return readString(HandoffKeys::state) == state; }, timeout);
    }

private:
    std::optional<QByteArray> run(const QStringList& arguments)
    {
        QProcess process;
        process.start(m_tool, arguments);
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10s)) {
            // The process must have ended before this local QProcess is destroyed on return, hence
            // the wait after the kill.
            process.kill();
            process.waitForFinished();
            return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }

    QString m_tool;
};

// Returns once playback has ended, with the event loop running meanwhile so that the session can
// take in the sound as it plays. Recognition may still lag behind, so callers wait for the
// transcript afterwards.
bool speak(const QString& wav)
{
    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), wav});
    return waitUntil([&] { return paplay.state() == QProcess::NotRunning; }, 30s) && paplay.exitCode() == 0;
}

} // namespace

TEST(HandoffEndToEnd, TheKeyboardDrivesAWholeHandOffThroughTheGroupSuite)
{
    if (const auto missing = zelm::test::missingSpeechIntoMicrophone())
        ZELM_SKIP_MISSING() << missing->toStdString();
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.isBuilt()) << "build the zelm-defaults target";
    const auto first = test::synthesizeSpeech(QStringLiteral("hello world this is zelm"), QStringLiteral("handoff-1"));
    const auto second = test::synthesizeSpeech(QStringLiteral("see you tomorrow"), QStringLiteral("handoff-2"));
    if (!first || !second)
        ZELM_SKIP_MISSING() << "flite is not installed";
    // As the application does before the first dictation: the model is ready when speech begins.
    ASSERT_TRUE(PocketsphinxModel::shared().acquire());

    FakeService service;
    ASSERT_TRUE(service.start());
    // Answers are used up in the order of the requests: transcription then polishing for the first
    // phrase, the same for the second. Swapping two of them would put an unpolished text into
    // finalText.
    service.enqueue(ScriptedAnswer::text(QStringLiteral("hello world this is zelm")));
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Hello world, this is Zelm.")));
    service.enqueue(ScriptedAnswer::text(QStringLiteral("see you tomorrow")));
    service.enqueue(ScriptedAnswer::text(QStringLiteral("See you tomorrow!")));

    // The suites of this test process's own XDG folders, which the tool finds too.
    SqliteDefaultsSuites suites;
    // The session receives plain pointers to these objects and a reference to counted, so they are
    // all declared before it and destroyed after it.
    AppSettings settings(suites);
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("en-US"))});
    PersonalizationStore personalization(suites);
    QTemporaryDir recordings;
    QList<qint64> counted;

    DictationSessionServices services;
    services.group = suites.group();
    ASSERT_NE(services.group, nullptr);
    services.settings = &settings;
    services.personalization = &personalization;
    services.audioInputFactory = defaultAudioInputFactory();
    services.recognizerFactory = defaultSpeechRecognizerFactory();
    // The endpoint carries the fake service's own CA certificates, without which the TLS
    // connection would be refused. The service must already be running here, as its base URL is
    // read now.
    services.cleanup = std::make_shared<DictationCleanupService>(ServiceEndpoint{
        service.baseUrl(), QString(64, QLatin1Char('a')), ServiceEndpoint::trusting(FakeService::caCertificates())});
    services.recordWords = [&counted](qint64 words) { counted.append(words); };
    services.reloadStatisticsWidget = [] {};
    services.rescheduleDailySummaries = [] {};
    services.recordingDirectory = recordings.path();
    DictationSession session(std::move(services));

    // "zelm://dictate" from the keyboard.
    session.start();
    // The microphone opens on its own thread: the hand-off is active once it runs.
    ASSERT_TRUE(waitUntil([&] { return session.isActive() || session.errorMessage().has_value(); }, 10s));
    // The wait above also ends on an error, so a microphone that fails to open shows its message
    // here and not just a timeout.
    ASSERT_TRUE(session.isActive()) << session.errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(keyboard.waitForState(HandoffStates::recording, 10s));
    // The microphone delivers once the level is written.
    ASSERT_TRUE(waitUntil([&] { return keyboard.read(HandoffKeys::audioLevel).has_value(); }, 30s));

    ASSERT_TRUE(speak(*first));
    EXPECT_TRUE(waitUntil([&] { return !keyboard.readString(HandoffKeys::transcript).isEmpty(); }, 30s))
        << "the live transcript reaches the keyboard";
    // Requests and replies share one key: the keyboard overwrites the state with its request, and
    // the session answers by writing the next state over it.
    ASSERT_TRUE(keyboard.writeState(HandoffStates::stopRequested));
    ASSERT_TRUE(keyboard.waitForState(HandoffStates::paused, 60s)) << keyboard.readString(HandoffKeys::state).toStdString();
    EXPECT_EQ(keyboard.readString(HandoffKeys::finalText), QStringLiteral("Hello world, this is Zelm."));
    EXPECT_EQ(keyboard.readInteger(HandoffKeys::finalSeq), 1);
    EXPECT_FALSE(session.showHandoff());

    // Resumes the same session through the suite alone, with no second session.start(). The old
    // live transcript has to be gone by the time "recording" can be read.
    ASSERT_TRUE(keyboard.writeState(HandoffStates::startRequested));
    ASSERT_TRUE(keyboard.waitForState(HandoffStates::recording, 10s));
    EXPECT_EQ(keyboard.readString(HandoffKeys::transcript), QString());
    ASSERT_TRUE(speak(*second));
    EXPECT_TRUE(waitUntil([&] { return !keyboard.readString(HandoffKeys::transcript).isEmpty(); }, 30s));
    // Ending finishes the running phrase as a stop does, with its text transcribed and polished,
    // but leads to "finished" and an inactive session where a stop leads to "paused".
    ASSERT_TRUE(keyboard.writeState(HandoffStates::endRequested));
    ASSERT_TRUE(keyboard.waitForState(HandoffStates::finished, 60s)) << keyboard.readString(HandoffKeys::state).toStdString();
    EXPECT_EQ(keyboard.readString(HandoffKeys::finalText), QStringLiteral("See you tomorrow!"));
    // The number goes up with each final text, so the second phrase gives 2 after the first gave
    // 1.
    EXPECT_EQ(keyboard.readInteger(HandoffKeys::finalSeq), 2);
    EXPECT_EQ(keyboard.readString(HandoffKeys::transcript), QStringLiteral("See you tomorrow!"));
    EXPECT_EQ(keyboard.readInteger(HandoffKeys::audioLevel), 0);
    EXPECT_FALSE(session.isActive());

    // Five words in "hello world this is zelm", three in "see you tomorrow": one entry per phrase,
    // not a running total.
    EXPECT_EQ(counted, (QList<qint64>{5, 3}));
    EXPECT_EQ(service.requestCount(), 4);
    EXPECT_TRUE(QDir(recordings.path()).entryList(QDir::Files).isEmpty());
}
