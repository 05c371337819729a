/*
 * Drives the hand-off view with a real dictation session and network monitor, while the
 * microphone, recognizer, clock, defaults and network path behind them are fakes. A test builds
 * the session, gives it and the shared monitor to a view, shows the view, and then changes the
 * fakes to see what the widgets do. Widgets are reached by object name, so those names are part of
 * what is tested. Changes that may arrive through the event loop are awaited before they are
 * checked.
 */
#include "common/screenshot_folder.h"
#include "common/scoped_switches.h"
#include "common/run_task.h"

#include "desktop/dictation_handoff_view.h"
#include "desktop/theme.h"
#include "desktop/zelm_siri_orb.h"
#include "dictation/dictation_session.h"
#include "platform/audio/fake_audio_input.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/network/fake_network_path_source.h"
#include "platform/network/network_path_source.h"
#include "platform/speech/fake_speech_recognizer.h"
#include "settings/app_settings.h"
#include "settings/network_monitor.h"
#include "ui/animations.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace zelm;
using zelm::test::waitUntil;

namespace {

class DictationHandoffViewTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no session is built on a recording
    // folder that could not be created.
    void SetUp() override { ASSERT_TRUE(m_recordings.isValid()); }

    // Passing false leaves the session without its shared defaults group, which is how the error
    // test gets a start that fails.
    std::unique_ptr<DictationSession> makeSession(bool withGroup = true)
    {
        DictationSessionServices s;
        s.group = withGroup ? m_group : nullptr;
        s.settings = &m_settings;
        s.clock = &m_clock;
        s.audioInputFactory = [this]() -> std::unique_ptr<AudioInput> {
            auto input = std::make_unique<FakeAudioInput>();
            // The session takes ownership of the input, so the raw pointer is saved before the
            // return. It is null until the factory has run and is usable only while that input
            // lives.
            m_input = input.get();
            return input;
        };
        s.recognizerFactory = [](const QString& locale) -> std::unique_ptr<SpeechRecognizer> {
            return std::make_unique<FakeSpeechRecognizer>(locale);
        };
        // The loopback address keeps any cleanup request on this machine.
        s.cleanup = std::make_shared<DictationCleanupService>(
            ServiceEndpoint{QUrl(QStringLiteral("http://127.0.0.1:9")), QString(), {}});
        s.log = [](const QString&) {};
        s.recordingDirectory = m_recordings.path();
        return std::make_unique<DictationSession>(std::move(s));
    }

    // Searches all descendants and gives null when none has both this object name and type T, so
    // the names used here must match the ones the view sets.
    template <typename T = QWidget>
    static T* child(QWidget& view, const char* name)
    {
        return view.findChild<T*>(QLatin1String(name));
    }


    MemoryDefaultsSuites m_suites;
    // Members are built in declaration order, so the suites must stay above the settings that use
    // them, and likewise the network source above its monitor.
    AppSettings m_settings{m_suites};
    std::shared_ptr<MemoryDefaults> m_group = std::make_shared<MemoryDefaults>();
    FakeClock m_clock;
    FakeNetworkPathSource m_networkSource;
    NetworkMonitor m_network{m_networkSource};
    QTemporaryDir m_recordings;
    FakeAudioInput* m_input = nullptr;
};

} // namespace

TEST_F(DictationHandoffViewTest, ShowsItsTextsAndTheOfflineBannerOnlyWhenOffline)
{
    auto session = makeSession();
    DictationHandoffView view(*session, m_network);
    view.resize(view.sizeHint());
    view.show();

    EXPECT_EQ(child<QLabel>(view, "handoffTitle")->text(), QStringLiteral("Swipe back to your app"));
    EXPECT_EQ(child<QLabel>(view, "handoffExplanation")->text(),
              QStringLiteral("The microphone is already listening.\nGo back to where you were typing \u2014 when\nyou "
                             "stop, Zelm polishes your words and\ntypes them for you."));
    EXPECT_EQ(child<QLabel>(view, "handoffFootnote")->text(),
              QStringLiteral("Apple does not allow keyboards to use the\nmicrophone, so dictation has to start "
                             "here.\nSorry for the extra step!"));
    EXPECT_EQ(child<QPushButton>(view, "handoffStopButton")->text(), QStringLiteral("Stop dictation"));
    EXPECT_EQ(child<QLabel>(view, "handoffOfflineText")->text(),
              QStringLiteral("No internet \u2014 Zelm can't polish your words"));
    // Lets the pending layout work run before geometry is read.
    QCoreApplication::processEvents();
    // The contents rectangle leaves out the widget's margins, so the orb widget itself may be
    // larger than 200 by 200. That is why the next check compares its centre with the slot's and
    // not its size.
    EXPECT_EQ(child<ZelmSiriOrb>(view, "handoffOrb")->contentsRect().size(), QSize(200, 200));
    EXPECT_EQ(child<ZelmSiriOrb>(view, "handoffOrb")->geometry().center(), child(view, "handoffOrbSlot")->geometry().center());

    QWidget* banner = child(view, "handoffOfflineBanner");
    QWidget* errorRow = child(view, "handoffErrorRow");
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(errorRow->isVisible());
    // Taken while the banner is hidden, to prove at the end that hiding it again gives back all
    // the space it took.
    const int footnoteTop = child(view, "handoffFootnote")->y();

    m_networkSource.deliver(NetworkPathSource::PathStatus::unsatisfied);
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    QCoreApplication::processEvents();
    const QWidget* orb = child(view, "handoffOrbSlot");
    // QRect::bottom() is the last row inside the rectangle: a slot at top 100 with height 200 has
    // bottom 299, so a banner touching it starts at 300. The visible gap must therefore lie inside
    // the banner.
    EXPECT_EQ(banner->geometry().top(), orb->geometry().bottom() + 1) << "the banner's own 16 px gap";
    m_networkSource.deliver(NetworkPathSource::PathStatus::satisfied);
    ASSERT_TRUE(waitUntil([&] { return !banner->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(child(view, "handoffFootnote")->y(), footnoteTop);
}

TEST_F(DictationHandoffViewTest, ShowsTheEngineErrorBelowTheBanner)
{
    auto session = makeSession(false);
    DictationHandoffView view(*session, m_network);
    view.resize(view.sizeHint());
    view.show();
    session->start();
    m_networkSource.deliver(NetworkPathSource::PathStatus::unsatisfied);
    // Waits on the monitor and not on the banner, so that the error row is checked with both
    // messages due at once.
    ASSERT_TRUE(waitUntil([&] { return !m_network.isConnected(); }));
    QCoreApplication::processEvents();
    QWidget* errorRow = child(view, "handoffErrorRow");
    ASSERT_TRUE(errorRow->isVisible());
    EXPECT_EQ(child<QLabel>(view, "handoffError")->text(), QStringLiteral("App Group unavailable"));
    EXPECT_GT(errorRow->y(), child(view, "handoffOfflineBanner")->y());
}

TEST_F(DictationHandoffViewTest, TheStopButtonEndsTheHandOffAndTheOrbFollowsTheVoice)
{
    const test::ScopedAnimations animationsOff(false);
    auto session = makeSession();
    // Started before the level is fed, because m_input points to nothing until the session has
    // asked the factory for an input.
    session->start();
    DictationHandoffView view(*session, m_network);
    view.resize(view.sizeHint());
    view.show();
    auto* orb = child<ZelmSiriOrb>(view, "handoffOrb");
    EXPECT_EQ(orb->audioLevel(), 0.0f);
    m_input->feed(0.4f, 2);
    QCoreApplication::processEvents();
    EXPECT_GT(orb->audioLevel(), 0.0f);
    // Exact float equality is intended: with animations off the orb must hold the session's own
    // value, not one still moving towards it.
    EXPECT_EQ(orb->audioLevel(), session->audioLevel());

    QTest::mouseClick(child<QPushButton>(view, "handoffStopButton"), Qt::LeftButton);
    EXPECT_FALSE(session->isActive());
    // The session turns inactive within the click itself, but the finished state in the shared
    // defaults may come later and is awaited.
    ASSERT_TRUE(waitUntil([&] { return m_group->string(HandoffKeys::state) == HandoffStates::finished; }));
    EXPECT_FALSE(session->showHandoff());
    EXPECT_GT(orb->audioLevel(), 0.0f) << "the orb keeps the last level until the screen goes";
    // A second press is harmless.
    QTest::mouseClick(child<QPushButton>(view, "handoffStopButton"), Qt::LeftButton);
}

TEST_F(DictationHandoffViewTest, TheSwipeHintRunsWhileShownAndScreenshotsInBothAppearances)
{
    // The inner scope destroys the first view before animations are switched off, since the hint
    // can only be seen running while they are on.
    auto session = makeSession();
    {
        DictationHandoffView view(*session, m_network);
        view.resize(view.sizeHint());
        view.show();
        auto* hint = child<SwipeHint>(view, "handoffSwipeHint");
        EXPECT_TRUE(hint->isAnimating());
        ASSERT_TRUE(waitUntil([&] { return hint->progress() > 0.2; }, std::chrono::seconds(5)));
        view.hide();
        EXPECT_FALSE(hint->isAnimating());
    }

    const test::ScopedAnimations animationsOff(false);
    test::ScopedDarkAppearance appearance(false);
    // Delivered before the views below exist, so each one has to read the current network state
    // when it is built and cannot rely on a later change.
    m_networkSource.deliver(NetworkPathSource::PathStatus::unsatisfied);
    ASSERT_TRUE(waitUntil([&] { return !m_network.isConnected(); }));
    for (const bool dark : {false, true}) {
        appearance.set(dark);
        // A new view for each appearance, so that no colour or cached drawing carries over from
        // the light pass to the dark one.
        DictationHandoffView view(*session, m_network);
        view.resize(view.sizeHint());
        view.show();
        QCoreApplication::processEvents();
        const QString name = dark ? QStringLiteral("handoff-dark-offline") : QStringLiteral("handoff-light-offline");
        const QRect stop = test::placeIn(view, *child(view, "handoffStopButton"));
        // The second probe sits 12 px inside the button's left edge at mid-height, to hit the face
        // and not the label: a button starting at x 40 is sampled at x 52.
        const QImage image = test::saveScreenshot(
            view, name,
            {{{4, 4}, Theme::background().resolved(dark), "the background"},
             {{stop.left() + 12, stop.center().y()}, Theme::surface().resolved(dark), "the stop button's face"}});
        // The text colours are looked for anywhere within each widget's area, placed in the view's
        // coordinates. The danger colour is the one passed without resolving it for the
        // appearance.
        test::expectDrawn(image, name,
                          {{test::placeIn(view, *child(view, "handoffTitle")), Theme::ink().resolved(dark), "the title"},
                           {test::placeIn(view, *child(view, "handoffOfflineText")), Theme::danger(), "the offline banner"},
                           {stop, Theme::inkSecondary().resolved(dark), "the stop button's label"}});
    }
}
