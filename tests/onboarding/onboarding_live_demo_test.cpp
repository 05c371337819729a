// The live test dictation on a real (virtual) microphone: speech played into the test services'
// PulseAudio, the on-device recogniser for English, the service's transcription for Polish, and
// the loopback service for both.
#include "onboarding_test_support.h"

#include "common/missing.h"
#include "common/run_task.h"
#include "dictation/service_speech_transcription.h"
#include "onboarding/onboarding_dictation_demo.h"
#include "onboarding/onboarding_test_step.h"
#include "modules/pocketsphinx/pocketsphinx_model.h"
#include "platform/speech_samples.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using namespace zelm;
using namespace zelm::test;

namespace {

// The system microphone, telling the test whether a capture is open.
class WatchedInput : public AudioInput {
public:
    // The counter is held by reference and shared by all inputs the fixture's factory makes, so it
    // must outlive each of them.
    WatchedInput(std::unique_ptr<AudioInput> input, std::atomic<int>& open)
        : m_input(std::move(input))
        , m_open(open)
    {
    }
    // Stopping here takes a capture off the count even when its owner destroys the input without
    // calling stop() first.
    ~WatchedInput() override { stop(); }
    AudioFormat format() const override { return m_input->format(); }
    void installTap(Tap tap) override { m_input->installTap(std::move(tap)); }
    void removeTap() override { m_input->removeTap(); }
    std::optional<QString> start() override
    {
        auto failure = m_input->start();
        // Only a successful start counts, and m_running lets one input add at most one: starting
        // twice still leaves the count at 1, and a failed start leaves it unchanged.
        if (!failure && !m_running) {
            m_running = true;
            ++m_open;
        }
        return failure;
    }
    void stop() override
    {
        // The inner input is stopped on each call, but the count drops only if this input had
        // raised it. Repeated stops, or the destructor after a stop(), therefore cannot push it
        // below zero.
        m_input->stop();
        if (m_running) {
            m_running = false;
            --m_open;
        }
    }
    bool isRunning() const override { return m_input->isRunning(); }

private:
    std::unique_ptr<AudioInput> m_input;
    std::atomic<int>& m_open;
    bool m_running = false;
};

// Runs the test step with real capture and recognisers while the service's answers are scripted.
// Each test taps the orb, may play speech, then checks the transcript, the requests the service
// recorded and the number of open captures.
class LiveDemoTest : public OnboardingStepTest {
protected:
    void SetUp() override
    {
        OnboardingStepTest::SetUp();
        if (const auto missing = missingSpeechIntoMicrophone())
            ZELM_SKIP_MISSING() << missing->toStdString();
        // Wraps the default input, so the demo still records from the system microphone while
        // openCaptures follows its starts and stops.
        services.demo.audioInputFactory = [this]() -> std::unique_ptr<AudioInput> {
            return std::make_unique<WatchedInput>(defaultAudioInputFactory()(), openCaptures);
        };
        // The real recognisers, the remote fallback on the loopback service.
        services.demo.recognizerFactory = speechRecognizerFactoryWithRemoteFallback(
            serviceSpeechTranscriber(services.demo.cleanup, &settings, &personalization, recordings.path()));
    }

    // Plays the synthesised text into the zelm_speaker sink and returns once playback has ended,
    // so a caller can tap the orb right afterwards without cutting the speech short. It returns
    // void because the ASSERT macros need that.
    void speak(const QString& text, const QString& name)
    {
        const auto speech = synthesizeSpeech(text, name);
        if (!speech)
            ZELM_SKIP_MISSING() << "flite is not installed";
        QProcess paplay;
        paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), *speech});
        ASSERT_TRUE(waitUntil([&] { return paplay.state() == QProcess::NotRunning; }, 30s));
        ASSERT_EQ(paplay.exitCode(), 0) << paplay.readAllStandardError().toStdString();
    }
    // Copies the matching requests in the order the service lists them, so first() is the earliest
    // one to that path.
    QList<RecordedRequest> requestsTo(const QByteArray& path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& request : service.requests())
            if (request.path == path)
                found.append(request);
        return found;
    }
    // Gives null when the current screen is not the test step.
    static OnboardingTestStep* step(OnboardingView& view) { return dynamic_cast<OnboardingTestStep*>(view.currentScreen()); }

    QTemporaryDir recordings;
    // Back at 0 once each input that started has been stopped.
    std::atomic<int> openCaptures{0};
};

TEST_F(LiveDemoTest, EnglishShowsTheLiveTranscriptAndTheChipBeforeThePolish)
{
    settings.setDictationLanguages({SpeechLanguage{QStringLiteral("en-US")}});
    // The half second of delay keeps the polish answer away long enough to see the chip and the
    // polishing state straight after the second tap.
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Hello world, this is Zelm.")).after(500ms));
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }, 10s)) << s->demo().errorMessage().value_or("").toStdString();
    QTest::qWait(500);
    speak(QStringLiteral("hello world this is zelm"), QStringLiteral("onboarding-en"));
    // Waits while the demo is still listening: text that appears before the second tap can only be
    // live.
    ASSERT_TRUE(waitUntil([&] { return !s->demo().transcript().isEmpty(); }, 20s)) << "a live transcript";
    // Kept before the tap because the polished answer later replaces the transcript. This is the
    // text the polish request must carry, trimmed.
    const QString heard = s->demo().transcript();
    s->tapOrb();
    EXPECT_TRUE(shown(*view, "testedChip")) << "the chip comes before the polish answer";
    EXPECT_TRUE(s->demo().isPolishing());
    ASSERT_TRUE(waitUntil([&] { return !s->demo().isPolishing(); }, 20s));
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("Hello world, this is Zelm."));
    EXPECT_TRUE(requestsTo("/transcribe").isEmpty()) << "English is recognised on the device";
    const auto polishes = requestsTo("/polish");
    // An ASSERT, since first() below needs a non-empty list.
    ASSERT_EQ(polishes.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(polishes.first().body).object();
    EXPECT_EQ(body.value("text").toString(), heard.trimmed());
    EXPECT_EQ(body.value("preceding").toString(), QString());
    EXPECT_EQ(body.value("context").toString(), QStringLiteral("generic"));
    EXPECT_EQ(polishes.first().header("x-zelm-token"), QByteArray(64, 'a'));
    EXPECT_EQ(openCaptures.load(), 0);
}

TEST_F(LiveDemoTest, PolishShowsTheServicesTranscriptionAndPolishesIt)
{
    settings.setDictationLanguages({SpeechLanguage{QStringLiteral("pl-PL")}});
    // The answers are queued in the order the requests come: the transcription takes the first,
    // the polish the second.
    service.enqueue(ScriptedAnswer::text(QStringLiteral("dzień dobry to jest zelm")));
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Dzień dobry, to jest Zelm.")));
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->demo().isListening(); }, 10s)) << s->demo().errorMessage().value_or("").toStdString();
    QTest::qWait(500);
    // English speech will do here: the transcript comes from the scripted answer, so only the fact
    // that something was recorded matters.
    speak(QStringLiteral("hello world this is zelm"), QStringLiteral("onboarding-pl"));
    // No wait for live text as in the English test; the transcription is awaited after this tap.
    s->tapOrb();
    ASSERT_TRUE(waitUntil([&] { return s->hasTested(); }, 30s));
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("dzień dobry to jest zelm"));
    ASSERT_TRUE(waitUntil([&] { return !s->demo().isPolishing() && !s->demo().isTranscribing(); }, 20s));
    EXPECT_EQ(s->demo().transcript(), QStringLiteral("Dzień dobry, to jest Zelm."));
    ASSERT_EQ(requestsTo("/transcribe").size(), 1) << "one upload of the recording";
    ASSERT_EQ(requestsTo("/polish").size(), 1);
    // The polish must be asked for the transcription's text, which links the two requests.
    EXPECT_EQ(QJsonDocument::fromJson(requestsTo("/polish").first().body).object().value("text").toString(),
              QStringLiteral("dzień dobry to jest zelm"));
    EXPECT_TRUE(QDir(recordings.path()).entryList(QDir::Files).isEmpty()) << "the recording is gone";
    EXPECT_EQ(openCaptures.load(), 0);
}

TEST_F(LiveDemoTest, ADoubleTapThenLeavingLeavesNoCaptureOpen)
{
    settings.setDictationLanguages({SpeechLanguage{QStringLiteral("en-US")}});
    auto view = makeView(OnboardingStep::test);
    OnboardingTestStep* s = step(*view);
    // Two taps with no wait between them, then leaving at once: the second tap and the step change
    // may arrive while the first tap's start is still under way.
    click(*view, "orb");
    click(*view, "orb");
    view->advance();
    // Time for a late start to show itself; checking at once could miss a capture that opens after
    // the step has gone.
    QTest::qWait(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(openCaptures.load(), 0);
    // Neither a transcription nor a polish may be sent for the abandoned dictation.
    EXPECT_EQ(service.requestCount(), 0);
    Q_UNUSED(s);
}

} // namespace
