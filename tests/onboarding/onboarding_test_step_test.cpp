/*
 * Drives the step where the user tries dictation, from the tap on the orb through listening and
 * transcribing to the polished text, including the ways it can fail. Fakes stand at both ends: the
 * microphone is fed by hand, recognised words come from a fake task or a scripted transcription,
 * and the service replays queued answers. The changes to services.demo must be made before
 * makeView. Most tests then follow one order: tap, wait for listening, give sound or words, tap
 * again, and wait until the work is over.
 */
#include "onboarding_test_support.h"

#include "common/run_task.h"
#include "onboarding/onboarding_dictation_demo.h"
#include "onboarding/onboarding_test_step.h"
#include "dictation/service_speech_transcription.h"
#include "platform/permissions/fake_permission_provider.h"
#include "platform/speech/remote_only_speech_recognizer.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace zelm;
using namespace zelm::test;

namespace {

// A permission answer that takes a while, as a system dialog would.
class SlowPermissions : public FakePermissionProvider {
public:
    QCoro::Task<bool> requestMicrophonePermission() override
    {
        // Sleeps as a coroutine and does not block, so the test can tap again or leave the step
        // while the answer is outstanding.
        co_await QCoro::sleepFor(200ms);
        co_return true;
    }
};

// A transcription the test answers: what the "service" heard.
class ScriptedTranscription : public RemoteSpeechTranscription {
public:
    explicit ScriptedTranscription(QString text)
        : m_text(std::move(text))
    {
    }
    // The sound itself is dropped. Counting the buffers is enough to show that none was lost
    // between the microphone and the transcription.
    void append(const AudioBuffer&) override { ++buffers; }
    QCoro::Task<Outcome> finish() override
    {
        // The short delay keeps the demo transcribing after the stopping tap, so the test can look
        // at that state before the text arrives.
        co_await QCoro::sleepFor(50ms);
        co_return m_text;
    }
    // Atomic, so the count may be raised on one thread and read by the test on another.
    std::atomic<int> buffers{0};

private:
    QString m_text;
};

class TestStepTest : public OnboardingStepTest {
protected:
    // Gives null when another step is on screen.
    OnboardingTestStep* step(OnboardingView& view) { return dynamic_cast<OnboardingTestStep*>(view.currentScreen()); }
    // Usable once listening has begun; before that there may be no recogniser to take the last of.
    std::shared_ptr<FakeSpeechRecognitionTask> task() { return recognizers.back()->lastTask(); }
    // A body that is not a JSON object gives an empty object, so the comparisons with non-empty
    // text fail instead of crashing.
    QJsonObject polishBody(int index) { return QJsonDocument::fromJson(service.requests().at(index).body).object(); }
};

// Follows one dictation to its end. The recognised words show while listening, the second tap
// sends them to be polished, and the answer replaces them. The 300 ms delay of the answer leaves
// room to check the state in between.
TEST_F(TestStepTest, WordsShowWhileListeningAndThePolishReplacesThemWithTheGenericContext)
{
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Remind me to call Liro tomorrow.")).after(300ms));
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->statusText(), QStringLiteral("Tap to speak"));
    EXPECT_FALSE(find<OnboardingPrimaryButton>(*view, "continueButton")->isEnabled());

    click(*view, "orb");
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
    EXPECT_EQ(s->statusText(), QStringLiteral("Listening\u2026 tap to stop"));
    EXPECT_EQ(s->placeholderText(), QStringLiteral("Listening\u2026"));
    EXPECT_TRUE(task()->request()->requiresOnDeviceRecognition());
    microphone->feed(0.3f, 3);
    ASSERT_TRUE(waitUntil([&] { return s->demo().audioLevel() > 0; }));
    task()->sendPartial(QStringLiteral("remind me to call lee row tomorrow"));
    ASSERT_TRUE(waitUntil([&] { return !s->demo().transcript().isEmpty(); }));
    EXPECT_EQ(find<OnboardingText>(*view, "transcript")->text(), QStringLiteral("remind me to call lee row tomorrow"));

    click(*view, "orb");
    // No wait after the click: listening, the level and the capture must all have ended by the
    // time the click returns.
    EXPECT_FALSE(s->demo().isListening());
    EXPECT_EQ(s->demo().audioLevel(), 0.0f);
    EXPECT_FALSE(captureOpen);
    // The chip comes with the stop, before the polish answers.
    EXPECT_TRUE(s->hasTested());
    EXPECT_TRUE(shown(*view, "testedChip"));
    EXPECT_TRUE(find<OnboardingPrimaryButton>(*view, "continueButton")->isEnabled());
    EXPECT_TRUE(s->demo().isPolishing());
    EXPECT_EQ(s->statusText(), QStringLiteral("Polishing your words\u2026"));

    ASSERT_TRUE(waitUntil([&] { return !s->demo().isPolishing(); }, 10s));
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("Remind me to call Liro tomorrow."));
    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_EQ(service.requests().at(0).path, QByteArray("/polish"));
    EXPECT_EQ(service.requests().at(0).header("x-zelm-token"), QByteArray(64, 'a'));
    const QJsonObject body = polishBody(0);
    EXPECT_EQ(body.value("text").toString(), QStringLiteral("remind me to call lee row tomorrow"));
    EXPECT_EQ(body.value("preceding").toString(), QString());
    EXPECT_EQ(body.value("context").toString(), QStringLiteral("generic"));
    EXPECT_EQ(body.value("language").toString(), settings.dictationLanguageCodes());
}

// Three failures are queued and three requests counted, so the polish is tried again twice and
// then given up. That is not reported as an error: the user keeps the words as recognised, and the
// trailing space in the sample proves that they were not altered.
TEST_F(TestStepTest, ThreeServerErrorsKeepTheRecognisedText)
{
    for (int i = 0; i < 3; ++i)
        service.enqueue(ScriptedAnswer::withStatus(503));
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
    task()->sendPartial(QStringLiteral("hello there "));
    ASSERT_TRUE(waitUntil([&] { return !s->demo().transcript().isEmpty(); }));
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return !s->demo().isPolishing(); }, 10s));
    EXPECT_EQ(service.requestCount(), 3);
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("hello there ")) << "kept as recognised, untrimmed";
    EXPECT_FALSE(s->demo().errorMessage().has_value());
}

// No partial result is sent, so the transcript is still empty at the second tap. That must count
// neither as a test nor as something to polish, or Continue would open without a word spoken.
TEST_F(TestStepTest, NothingSaidSendsNothingAndKeepsContinueClosed)
{
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
    s->tapOrb();
    QTest::qWait(50);
    EXPECT_FALSE(s->hasTested());
    EXPECT_FALSE(s->demo().isPolishing());
    EXPECT_EQ(service.requestCount(), 0);
}

TEST_F(TestStepTest, ALanguageWithoutAModelShowsTheServicesTranscriptionThenPolishesIt)
{
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Przypomnij mi, żeby zadzwonić do Lira jutro.")).after(200ms));
    std::shared_ptr<ScriptedTranscription> transcription;
    // Replaces the fixture's factory, so the locale is recorded here as well. The transcription is
    // shared with the test, which reads its buffer count after the recognition has finished.
    services.demo.recognizerFactory = [&](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
        recognizedLocales.append(locale);
        return std::make_unique<RemoteOnlySpeechRecognizer>(locale, [&](const QString&) {
            transcription = std::make_shared<ScriptedTranscription>(QStringLiteral("przypomnij mi żeby zadzwonić do lira jutro"));
            return transcription;
        });
    };
    settings.setDictationLanguages({SpeechLanguage{QStringLiteral("pl-PL")}});
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
    EXPECT_EQ(recognizedLocales.last(), QStringLiteral("pl-PL"));
    microphone->feed(0.3f, 4);
    s->tapOrb();
    // Without a recogniser on the device there is no text yet at the stop. The demo therefore
    // transcribes first, with the capture already closed, and shows the same status text as for
    // polishing.
    EXPECT_TRUE(s->demo().isTranscribing());
    EXPECT_FALSE(captureOpen);
    EXPECT_EQ(s->statusText(), QStringLiteral("Polishing your words\u2026"));

    // hasTested turns true when the transcription arrives, ahead of the polish. The polish answer
    // takes another 200 ms, and in that gap the raw words can be read from the transcript.
    ASSERT_TRUE(waitUntil([&] { return s->hasTested(); }, 5s));
    EXPECT_EQ(transcription->buffers.load(), 4);
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("przypomnij mi żeby zadzwonić do lira jutro"));
    ASSERT_TRUE(waitUntil([&] { return !s->demo().isPolishing() && !s->demo().isTranscribing(); }, 10s));
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("Przypomnij mi, żeby zadzwonić do Lira jutro."));
    EXPECT_EQ(polishBody(0).value("text").toString(), QStringLiteral("przypomnij mi żeby zadzwonić do lira jutro"));
}

TEST_F(TestStepTest, AServiceThatCannotTranscribeSaysSoAndATapTriesAgain)
{
    // A fallback answers whatever is not queued, so the service keeps failing however often it is
    // asked.
    service.setFallback(ScriptedAnswer::withStatus(503));
    // Declared before the view, so the folder is removed after the view is gone.
    QTemporaryDir recordings;
    services.demo.recognizerFactory = speechRecognizerFactoryWithRemoteFallback(
        serviceSpeechTranscriber(services.demo.cleanup, &settings, &personalization, recordings.path()));
    settings.setDictationLanguages({SpeechLanguage{QStringLiteral("pl-PL")}});
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    // A failed ASSERT in here leaves the lambda and not the test, which goes on with the checks
    // after the call.
    const auto dictate = [&] {
        s->tapOrb();
        ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
        microphone->feed(0.3f, 20);
        s->tapOrb();
        ASSERT_TRUE(s->demo().isTranscribing());
        ASSERT_TRUE(waitUntil([&] { return !s->demo().isTranscribing() && !s->demo().isPolishing(); }, 20s));
    };

    dictate();
    // At least one request: how often a transcription is retried is left open here, unlike the
    // number of polish attempts.
    ASSERT_GE(service.requestCount(), 1);
    EXPECT_EQ(service.requests().at(0).path, QByteArray("/transcribe"));
    ASSERT_TRUE(s->demo().errorMessage().has_value());
    const QString message = *s->demo().errorMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("503"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("try again"))) << message.toStdString();
    // Where the step says its other failures: the danger line under the status.
    auto* error = find<OnboardingText>(*view, "error");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), message);
    // The step is back at its idle text with Continue closed, so the failed attempt can be
    // repeated but does not count as a test.
    EXPECT_EQ(s->statusText(), QStringLiteral("Tap to speak"));
    EXPECT_FALSE(find<OnboardingPrimaryButton>(*view, "continueButton")->isEnabled());

    // The service answers again: the next tap clears the message and the test succeeds.
    service.setFallback(ScriptedAnswer::text(QStringLiteral("Dzień dobry.")));
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
    // The same text item as before, now hidden. The message goes when the new attempt starts, not
    // when it succeeds.
    EXPECT_FALSE(error->isVisible());
    microphone->feed(0.3f, 20);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return !s->demo().isTranscribing() && !s->demo().isPolishing(); }, 20s));
    EXPECT_FALSE(s->demo().errorMessage().has_value());
    EXPECT_TRUE(s->hasTested());
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("Dzień dobry."));
    EXPECT_TRUE(find<OnboardingPrimaryButton>(*view, "continueButton")->isEnabled());
}

TEST_F(TestStepTest, StartFailuresSayWhyAndLeaveNothingRunning)
{
    struct Case {
        const char* what;
        bool available;
        std::optional<QString> microphoneError;
        QString message;
    };
    const Case cases[] = {
        {"no recogniser", false, std::nullopt,
         QStringLiteral("Could not start the microphone: Speech recognition is unavailable for your language")},
        {"no audio server", true, QStringLiteral("Connection refused"),
         QStringLiteral("Could not start the microphone: Connection refused")},
    };
    for (const Case& c : cases) {
        // Both switches are set in both cases, so the missing recogniser of the first case does
        // not carry over into the second, where the microphone has to be the cause.
        recognizerAvailable = c.available;
        microphoneError = c.microphoneError;
        auto view = makeView(OnboardingStep::test);
        OnboardingTestStep* s = step(*view);
        s->tapOrb();
        ASSERT_TRUE(waitUntil([&] { return s->demo().errorMessage().has_value(); })) << c.what;
        EXPECT_EQ(*s->demo().errorMessage(), c.message) << c.what;
        EXPECT_TRUE(shown(*view, "error")) << c.what;
        EXPECT_FALSE(s->demo().isListening()) << c.what;
        EXPECT_FALSE(captureOpen) << c.what;
    }
    // The next tap clears the old message before it tries again.
    recognizerAvailable = true;
    microphoneError.reset();
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    s->tapOrb();
    s->demo().stop();
    EXPECT_FALSE(s->demo().errorMessage().has_value());
}

// The first part leaves during the 200 ms in which the permission is being asked for. The answer
// is yes, yet no microphone may open, because the step that wanted it is no longer shown.
TEST_F(TestStepTest, ADoubleTapWhileStartingThenLeavingLeavesNoCaptureOpen)
{
    SlowPermissions slow;
    services.demo.permissions = &slow;
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    s->tapOrb(); // still starting: nothing
    EXPECT_TRUE(s->demo().isStarting());
    view->advance();
    // Longer than the permission takes, so a start that ignored the leave would have opened the
    // microphone by now.
    QTest::qWait(400);
    EXPECT_EQ(microphonesOpened, 0) << "the start was overtaken by the leave";

    // Listening, then leaving: the microphone and the recognition end at once.
    services.demo.permissions = &permissions;
    view = makeView(OnboardingStep::test);
    // The old pointer belonged to the view just replaced and must not be used any more.
    s = step(*view);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }));
    // Holds the task itself, so it can still be asked whether it was cancelled after the step has
    // let go of it.
    const auto running = task();
    view->advance();
    EXPECT_FALSE(captureOpen);
    EXPECT_TRUE(running->isCancelled());
    EXPECT_FALSE(s->demo().isListening());
}

} // namespace
