/*
 * Builds the onboarding on fakes, so a test can drive any step without real permissions, devices
 * or accounts. SetUp fills one services struct with pointers to the fixture's own fields and with
 * factories that count and record what the view asks for; makeView creates the view from it and
 * advances to the wanted step. Switches such as the microphone error are read when a factory is
 * called, so a test can change them after SetUp. Raw pointers to handed-out fakes are kept so the
 * test can drive them, but the fixture does not own those objects.
 */
#pragma once

#include "common/fake_service.h"
#include "onboarding_view_support.h"
#include "desktop/dictation_engine.h"
#include "desktop/mac_push_to_talk.h"
#include "dictation/dictation_cleanup_service.h"
#include "onboarding/onboarding_services.h"
#include "onboarding/onboarding_view.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_trust.h"
#include "platform/appearance/appearance_source.h"
#include "platform/audio/fake_audio_input.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/keys/fake_key_hub.h"
#include "platform/notifications/fake_user_notification_center.h"
#include "platform/permissions/fake_permission_provider.h"
#include "platform/permissions/permission_provider.h"
#include "platform/speech/fake_speech_recognizer.h"
#include "platform/web_auth/fake_web_auth_session.h"
#include "settings/account_store.h"
#include "settings/app_settings.h"
#include "settings/apple_web_sign_in.h"
#include "settings/daily_notification_scheduler.h"
#include "settings/personalization_store.h"
#include "settings/sign_in_test_support.h"
#include "ui/animations.h"
#include "ui/appearance_controller.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QGraphicsItem>
#include <QTest>

#include <memory>

namespace zelm::test {

// A dictation engine that hears nothing: push-to-talk needs one to exist.
class SilentDictationEngine : public DictationEngine {
public:
    using DictationEngine::DictationEngine;
    QCoro::Task<void> start() override { co_return; }
    void cancel() override {}
    // Nothing is awaited before the co_return, so ending a dictation gives an empty text at once,
    // whatever text and host context come in.
    QCoro::Task<QString> finish(QString, HostAppContext) override { co_return QString(); }
    std::optional<QString> errorMessage() const override { return std::nullopt; }
    float audioLevel() const override { return 0; }
    Phase phase() const override { return Phase::idle; }
    QString liveTranscript() const override { return {}; }
};

// The fake microphone, telling the fixture whether a capture is open and when it is gone.
class TrackedAudioInput : public FakeAudioInput {
public:
    // Both references are kept, not copied, so the bool and the pointer they name must outlive
    // this input.
    TrackedAudioInput(std::optional<QString> startError, bool& open, FakeAudioInput*& current)
        : FakeAudioInput(std::move(startError))
        , m_open(open)
        , m_current(current)
    {
        // Set on construction, so a test can reach the fake before the capture is started.
        m_current = this;
    }
    ~TrackedAudioInput() override
    {
        // Destruction counts as closing, even when nobody called stop() first.
        m_open = false;
        // A newer input may already have taken over the pointer. If A is made, then B, and A dies
        // afterwards, the pointer must go on naming B.
        if (m_current == this)
            m_current = nullptr;
    }
    std::optional<QString> start() override
    {
        auto failure = FakeAudioInput::start();
        // The optional carries the error text, so an empty one means the capture is open; a failed
        // start leaves the flag false.
        m_open = !failure;
        return failure;
    }
    void stop() override
    {
        FakeAudioInput::stop();
        m_open = false;
    }

private:
    bool& m_open;
    FakeAudioInput*& m_current;
};

// A notification center whose permission answer can be made to take a while.
class SlowNotificationCenter : public FakeUserNotificationCenter {
public:
    std::chrono::milliseconds answerDelay{0};
    QCoro::Task<bool> requestAuthorization() override
    {
        // Without a delay no timer is involved. With one, the answer comes only if the test keeps
        // the event loop running.
        if (answerDelay.count() > 0)
            co_await QCoro::sleepFor(answerDelay);
        co_return co_await FakeUserNotificationCenter::requestAuthorization();
    }
};

// Every service of the onboarding, faked: settings and stores in memory, a trust the test turns,
// push-to-talk on a fake key hub, a sign-in that waits for the test, a notification center in
// memory and a demo on a fake recogniser and microphone polishing through the loopback service.
class OnboardingStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Animations::setEnabled(false);
        // Set before push-to-talk is created at the end of SetUp, so it finds the app untrusted
        // from its first look.
        trust.setTrusted(false);
        // Must come before baseUrl() is read below. A failure here ends SetUp and the test body is
        // not run.
        ASSERT_TRUE(service.start());
        auto cleanup = std::make_shared<DictationCleanupService>(ServiceEndpoint{
            service.baseUrl(), QString(64, QLatin1Char('a')), ServiceEndpoint::trusting(FakeService::caCertificates())});
        // Pauses between attempts are noted instead of slept, so a retrying request takes no real
        // time and a test can check the lengths asked for.
        cleanup->transport().setPauseFunction([this](std::chrono::milliseconds pause) -> QCoro::Task<void> {
            pauses.push_back(pause);
            co_return;
        });
        services.settings = &settings;
        services.trust = &trust;
        // The pointer is looked up at the call, because pushToTalk is still null here and is
        // created at the end of SetUp. The callback must not run before that.
        services.startPushToTalk = [this] {
            ++pushToTalkStarts;
            pushToTalk->start();
        };
        services.requestAccessibility = [this] { pushToTalk->requestAccessibility(); };
        services.account = &account;
        services.scheduler = &scheduler;
        services.notifications = &center;
        services.demo.settings = &settings;
        services.demo.personalization = &personalization;
        services.demo.permissions = &permissions;
        services.demo.cleanup = cleanup;
        // Each call makes a new input that reports into the same two fixture fields, so
        // captureOpen and microphone speak of the latest one created as long as inputs do not
        // overlap.
        services.demo.audioInputFactory = [this]() -> std::unique_ptr<AudioInput> {
            ++microphonesOpened;
            return std::make_unique<TrackedAudioInput>(microphoneError, captureOpen, microphone);
        };
        // The caller owns the recogniser; the list keeps a plain pointer that is valid only while
        // the caller holds it. Both lists grow together, so recognizers[i] was made for
        // recognizedLocales[i].
        services.demo.recognizerFactory = [this](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
            auto recognizer = std::make_unique<FakeSpeechRecognizer>(locale);
            recognizer->setAvailable(recognizerAvailable);
            recognizers.push_back(recognizer.get());
            recognizedLocales.append(locale);
            return recognizer;
        };

        // Push-to-talk gets the same settings, trust, clock and notification center as the view's
        // side, so one change in a test reaches both.
        MacPushToTalkServices ptt;
        ptt.settings = &settings;
        ptt.keyHub = &keyHub;
        ptt.trust = &trust;
        ptt.userNotifications = &center;
        ptt.clock = &clock;
        ptt.showsPanel = false;
        // A request without an anchor is recorded as an empty string, so the list's length is the
        // number of requests.
        ptt.openSystemSettings = [this](const std::optional<QString>& anchor) { openedSettings.append(anchor.value_or(QString())); };
        pushToTalk = std::make_unique<MacPushToTalk>(ptt, new SilentDictationEngine);
    }
    void TearDown() override { Animations::setEnabled(true); }

    // Steps are only walked forwards, so `step` must be the first one or one that advance()
    // reaches; the loop has no other end.
    std::unique_ptr<OnboardingView> makeView(OnboardingStep step)
    {
        auto view = std::make_unique<OnboardingView>(services, appearance, clock);
        view->resize(OnboardingView::kWidth, OnboardingView::kHeight);
        view->show();
        while (view->step() != step)
            view->advance();
        // Runs what showing and advancing have queued, so the test looks at a settled screen.
        QCoreApplication::processEvents();
        return view;
    }

    // The search goes level by level and stops at the first item of that name. It gives null when
    // there is none, and also when that item is not a T.
    template <class T = QGraphicsObject>
    static T* find(OnboardingView& view, const QString& name)
    {
        return findOnScreen<T>(view, name);
    }
    // A missing item counts as not shown, so a false result does not tell a hidden item from an
    // absent one.
    static bool shown(OnboardingView& view, const QString& name)
    {
        QGraphicsObject* item = find(view, name);
        return item && item->isVisible();
    }
    // Clicks the centre of `item` through the view, as the pointer would.
    static void click(OnboardingView& view, const QGraphicsItem* item) { clickItem(view, item); }
    // An unknown name gives a null item, which clickItem reports as a failure; that ends the click
    // but not the calling test.
    static void click(OnboardingView& view, const QString& name) { click(view, find(view, name)); }

    // The order of these fields matters: later ones are built from references to earlier ones, as
    // the scheduler is from center, suites and clock, and destruction runs the other way round.
    MemoryDefaultsSuites suites;
    AppSettings settings{suites};
    PersonalizationStore personalization{suites};
    Appearance appearance;
    FakeClock clock;
    FakeAccessibilityTrust trust;
    FakeKeyHub keyHub;
    SlowNotificationCenter center;
    DailyNotificationScheduler scheduler{center, suites, clock};
    FakeWebAuthSessions sessions;
    AppleWebSignIn webSignIn{QUrl("https://web.example.org"), kSignInTestKey, clock, sessions.factory()};
    AccountStore account{suites, webSignIn};
    FakePermissionProvider permissions;
    FakeService service;
    std::vector<std::chrono::milliseconds> pauses;

    // Declared after the fakes it points to, so it is destroyed before them.
    std::unique_ptr<MacPushToTalk> pushToTalk;
    int pushToTalkStarts = 0;
    QStringList openedSettings;

    FakeAudioInput* microphone = nullptr; // the live one, if any
    bool captureOpen = false;
    int microphonesOpened = 0;
    std::optional<QString> microphoneError;
    bool recognizerAvailable = true;
    std::vector<FakeSpeechRecognizer*> recognizers;
    QStringList recognizedLocales;

    OnboardingServices services;
};

} // namespace zelm::test
