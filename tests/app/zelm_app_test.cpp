/*
 * Drives a ZelmApp through launch, activation, URLs, closing, onboarding and the hand-off sheet,
 * and checks what it calls and in which order. Its outgoing calls land by name in `calls`, which
 * tests clear just before the step they measure, so an expectation covers that step alone. A test
 * that needs other behaviour changes the config before makeApp() takes it; start() then creates
 * the window. Where work is left to the event loop, waitUntil() turns the loop until the result
 * shows.
 */
#include "app_fixture.h"

#include "app/zelm_url.h"
#include "common/run_task.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>

using namespace zelm;
using namespace zelm::test;

namespace {

using Calls = std::vector<std::string>;

TEST(ZelmUrlTest, SchemeAndHostAreReadFromTheRawText)
{
    struct Case {
        const char* text;
        std::optional<QString> host;
    };
    const Case cases[] = {
        {"zelm://settings", QStringLiteral("settings")},
        {"zelm://dictate?lang=de-DE#x", QStringLiteral("dictate")},
        {"zelm://dictate/some/path", QStringLiteral("dictate")},
        {"zelm://user@dictate:99", QStringLiteral("dictate")},
        {"zelm://SETTINGS", QStringLiteral("SETTINGS")},
        {"ZELM://settings", std::nullopt},
        {"Zelm://settings", std::nullopt},
        {"zelm:settings", std::nullopt},
        {"zelm://", std::nullopt},
        {"zelm:///settings", std::nullopt},
        {"other://settings", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zelmUrlHost(QString::fromUtf8(c.text)), c.host) << c.text;
}

class ZelmAppTest : public AppFixture {};

TEST_F(ZelmAppTest, LaunchRunsItsStepsInOrderOnceAndShowsTheMainContentOnHome)
{
    ZelmApp& zelm = makeApp();
    zelm.start();
    EXPECT_EQ(calls, (Calls{"credentials", "sync", "tray", "pushToTalk", "translation"}));
    ASSERT_TRUE(zelm.window());
    EXPECT_EQ(trayWindow, zelm.window()) << "Open Zelm brings this window back";
    EXPECT_TRUE(zelm.window()->isVisible());
    EXPECT_EQ(zelm.window()->size(), QSize(960, 720));
    EXPECT_EQ(zelm.window()->minimumSize(), zelm.window()->maximumSize()) << "not resizable";
    ASSERT_TRUE(zelm.contentView());
    EXPECT_EQ(zelm.contentView()->selectedTab(), ContentView::Tab::home);

    calls.clear();
    zelm.start();
    EXPECT_TRUE(calls.empty()) << "started once";
}

TEST_F(ZelmAppTest, EachActivationAfterTheFirstRestartsTheKeysThenRefreshesSync)
{
    ZelmApp& zelm = makeApp();
    zelm.start();
    calls.clear();
    zelm.handleApplicationStateChange(Qt::ApplicationActive);
    // Turns the loop once so that a refresh queued by this activation would show up; without it
    // the empty list could just mean that it was still pending.
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.empty()) << "the first activation is the launch's own";

    for (int round = 0; round < 2; ++round) {
        calls.clear();
        zelm.handleApplicationStateChange(Qt::ApplicationInactive);
        zelm.handleApplicationStateChange(Qt::ApplicationActive);
        // Read before the loop turns, so only the calls made directly inside the activation are
        // here. The sync call comes third, once waitUntil() lets the loop run.
        EXPECT_EQ(calls, (Calls{"pushToTalk", "translation"})) << "the refresh waits for the event loop";
        ASSERT_TRUE(waitUntil([&] { return calls.size() == 3; }));
        EXPECT_EQ(calls.back(), "sync");
    }
    zelm.handleApplicationStateChange(Qt::ApplicationHidden);
    QCoreApplication::processEvents();
    // The three calls are those of the last round, which were not cleared; a fourth would come
    // from the change to hidden.
    EXPECT_EQ(calls.size(), 3u) << "deactivation does nothing";
}

TEST_F(ZelmAppTest, UrlsAreHandledByTheirExactSchemeAndHost)
{
    struct Case {
        const char* url;
        Calls calls;
        ContentView::Tab tab;
    };
    // The tab column also decides the expected visibility: only the rows that end on settings
    // bring the window back. The dictate rows hand off while the window stays hidden on home.
    const Case cases[] = {
        {"zelm://settings", {"dismissHandoff"}, ContentView::Tab::settings},
        {"zelm://settings/extra?x=1", {"dismissHandoff"}, ContentView::Tab::settings},
        {"ZELM://settings", {}, ContentView::Tab::home},
        {"zelm://SETTINGS", {}, ContentView::Tab::home},
        {"zelm://dictate", {"handoff"}, ContentView::Tab::home},
        {"zelm://dictate/path?lang=de", {"handoff"}, ContentView::Tab::home},
        {"zelm://DICTATE", {}, ContentView::Tab::home},
        {"https://settings", {}, ContentView::Tab::home},
        {"zelm://", {}, ContentView::Tab::home},
    };
    for (const Case& c : cases) {
        calls.clear();
        ZelmApp& zelm = makeApp();
        zelm.start();
        // start() shows the window, so it is hidden again here; if it is visible at the end, the
        // URL did it. The clear that follows drops the launch's own calls.
        zelm.window()->hide();
        calls.clear();
        zelm.handleArguments({QString::fromUtf8(c.url)});
        EXPECT_EQ(calls, c.calls) << c.url;
        EXPECT_EQ(zelm.contentView()->selectedTab(), c.tab) << c.url;
        EXPECT_EQ(zelm.window()->isVisible(), c.tab == ContentView::Tab::settings) << c.url;
    }
}

TEST_F(ZelmAppTest, AWaitingSignInTakesItsCallbackWhichIsNeverACommand)
{
    ZelmApp& zelm = makeApp();
    zelm.start();
    QStringList claimed;
    UrlRouter::Claim claim = router.claim("zelm", {"d", "sig"}, [&claimed](const QUrl& url) { claimed << url.toString(); });
    calls.clear();
    // Both hosts are commands the app would otherwise act on, so the empty `calls` and the home
    // tab show that the claim came first. The second URL carries only "sig", so one of the claimed
    // names is enough.
    zelm.handleArguments({"zelm://settings?d=abc&sig=00", "zelm://dictate?sig=1"});
    EXPECT_EQ(claimed.size(), 2);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(zelm.contentView()->selectedTab(), ContentView::Tab::home);
}

TEST_F(ZelmAppTest, UrlsGivenBeforeTheWindowExistsWaitForIt)
{
    ZelmApp& zelm = makeApp();
    // Routed before start(), so there is no window to act on yet. It is kept and handled after the
    // five launch steps, ahead of the argument that start() receives.
    router.route(QStringLiteral("zelm://settings"));
    EXPECT_TRUE(calls.empty());
    zelm.start({"zelm://dictate"});
    EXPECT_EQ(calls, (Calls{"credentials", "sync", "tray", "pushToTalk", "translation", "dismissHandoff", "handoff"}));
    EXPECT_EQ(zelm.contentView()->selectedTab(), ContentView::Tab::settings);
}

TEST_F(ZelmAppTest, ShownAfterLaunchArmsFirstAndBuildsThePageOnTheNextTurnWithWhatCameMeanwhile)
{
    ZelmAppConfig c = config();
    c.showsWindowAfterLaunch = true;
    ZelmApp& zelm = makeApp(std::move(c));
    zelm.start({"zelm://dictate"});
    // The dictate argument is held back as well: "handoff" is not in the list, although tray and
    // keys are already armed.
    EXPECT_EQ(calls, (Calls{"credentials", "sync", "tray", "pushToTalk", "translation"}));
    ASSERT_TRUE(zelm.window());
    EXPECT_EQ(trayWindow, zelm.window());
    EXPECT_FALSE(zelm.contentView()) << "no screen before the event loop turns";
    EXPECT_FALSE(zelm.window()->isVisible());
    calls.clear();
    // Arrives after the argument given to start() but is handled before it, which is why
    // "dismissHandoff" precedes "handoff" below.
    zelm.handleArguments({"zelm://settings"});
    zelm.setHandoffPresented(true);
    EXPECT_TRUE(calls.empty()) << "kept for the page";

    ASSERT_TRUE(waitUntil([&] { return zelm.contentView() != nullptr; }));
    EXPECT_TRUE(zelm.window()->isVisible());
    EXPECT_EQ(calls, (Calls{"dismissHandoff", "handoff"})) << "the URL that came meanwhile, then the argument";
    EXPECT_EQ(zelm.contentView()->selectedTab(), ContentView::Tab::settings);
    EXPECT_TRUE(zelm.isHandoffPresented());
}

TEST_F(ZelmAppTest, AnotherStartShowsTheWindowAndForwardsTheUpdateCheck)
{
    ZelmApp& zelm = makeApp();
    zelm.start({QString(ZelmApp::kHiddenOption)});
    EXPECT_FALSE(zelm.window()->isVisible()) << "autostart stays in the tray";
    calls.clear();
    // An empty list stands for a second start without arguments, which by itself asks for the
    // window. It adds no call, so the later expectation holds "checkForUpdates" alone.
    zelm.handleArguments({});
    EXPECT_TRUE(zelm.window()->isVisible());
    zelm.handleArguments({QString(ZelmApp::kCheckForUpdatesOption)});
    EXPECT_EQ(calls, (Calls{"checkForUpdates"}));
}

TEST_F(ZelmAppTest, ClosingHidesWhileATrayItemExistsAndQuitsOtherwise)
{
    for (bool tray : {true, false}) {
        trayExists = tray;
        calls.clear();
        ZelmApp& zelm = makeApp();
        zelm.start({QString(ZelmApp::kHiddenOption)});
        // The hidden option counts only while a tray item exists; without one, a hidden window
        // could not be reached.
        EXPECT_EQ(zelm.window()->isVisible(), !tray) << "without a tray the window is the way in";
        // The case with a tray starts hidden, so the window is shown first to make both cases
        // close a visible one.
        zelm.window()->show();
        calls.clear();
        zelm.window()->close();
        EXPECT_FALSE(zelm.window()->isVisible());
        EXPECT_EQ(calls, tray ? Calls{} : Calls{"quit"}) << tray;
    }
}

TEST_F(ZelmAppTest, OnboardingShowsUntilItFinishesAndHasNoSettingsTab)
{
    ZelmAppConfig c = config();
    std::function<void()> finish;
    // The page factory hands its finished callback to the test, which can then end onboarding at a
    // moment of its choosing.
    c.onboarding = [&finish](QWidget* parent, std::function<void()> finished) {
        finish = std::move(finished);
        auto* page = new QLabel(QStringLiteral("Welcome"), parent);
        page->setObjectName(QStringLiteral("onboarding"));
        return page;
    };
    ZelmApp& zelm = makeApp(std::move(c));
    zelm.start();
    ASSERT_TRUE(zelm.isShowingOnboarding());
    EXPECT_EQ(zelm.window()->page()->objectName(), QStringLiteral("onboarding"));
    EXPECT_EQ(calls.size(), 5u) << "the launch runs during onboarding too";

    calls.clear();
    zelm.handleArguments({"zelm://settings", "zelm://dictate"});
    EXPECT_EQ(calls, (Calls{"handoff"})) << "dictate works over onboarding, settings has nothing to show";
    EXPECT_FALSE(zelm.contentView());

    ASSERT_TRUE(finish);
    finish();
    // The pages may be swapped on a later turn of the loop, so the main content is awaited rather
    // than expected right after finish().
    ASSERT_TRUE(waitUntil([&] { return zelm.contentView() != nullptr; }));
    EXPECT_FALSE(zelm.isShowingOnboarding());
    // Home, not settings: the settings URL that came during onboarding was dropped, not saved for
    // the main content.
    EXPECT_EQ(zelm.contentView()->selectedTab(), ContentView::Tab::home);
}

TEST_F(ZelmAppTest, ACompletedOnboardingOrNoFlowOpensTheMainContent)
{
    int built = 0;
    // The two ways past onboarding: first the flag is set although a flow is configured, then the
    // flag is unset but there is no flow. `built` staying 0 shows that the flow was not even
    // created in the first case.
    for (bool completed : {true, false}) {
        settings.setHasCompletedOnboarding(completed);
        ZelmAppConfig c = config();
        if (completed)
            c.onboarding = [&built](QWidget* parent, std::function<void()>) {
                ++built;
                return new QWidget(parent);
            };
        ZelmApp& zelm = makeApp(std::move(c));
        zelm.start();
        EXPECT_TRUE(zelm.contentView()) << completed;
    }
    EXPECT_EQ(built, 0);
}

TEST_F(ZelmAppTest, TheHandOffScreenIsASheetOverWhateverTheWindowShows)
{
    ZelmAppConfig c = config();
    int built = 0;
    c.handoffScreen = [&built](QWidget* parent) {
        ++built;
        auto* screen = new QLabel(QStringLiteral("Listening"), parent);
        screen->setObjectName(QStringLiteral("handoff"));
        screen->setFixedSize(420, 300);
        return screen;
    };
    c.onboarding = [](QWidget* parent, std::function<void()>) { return new QWidget(parent); };
    ZelmApp& zelm = makeApp(std::move(c));
    zelm.setHandoffPresented(true); // raised before the window exists
    // Started hidden, yet the window must be visible below, because a raised hand-off sheet has to
    // be seen.
    zelm.start({QString(ZelmApp::kHiddenOption)});
    ASSERT_TRUE(zelm.isShowingOnboarding());
    ASSERT_TRUE(zelm.window()->sheet());
    EXPECT_EQ(zelm.window()->sheet()->objectName(), QStringLiteral("handoff"));
    EXPECT_TRUE(zelm.window()->isVisible());
    // QRect rounds centres down to whole pixels. In a 960x720 window the 420x300 sheet sits at
    // (270, 210), and both centres come to (479, 359).
    EXPECT_EQ(zelm.window()->sheet()->geometry().center(), zelm.window()->rect().center());
    zelm.setHandoffPresented(true);
    EXPECT_EQ(built, 1) << "raised again, still one sheet";

    // Escape asks the engine to lower its flag, which takes the sheet away.
    calls.clear();
    // Emitted directly in place of a key press. The window only passes the wish on, so the sheet
    // stays until setHandoffPresented(false).
    Q_EMIT zelm.window()->sheetDismissRequested();
    EXPECT_EQ(calls, (Calls{"dismissHandoff"}));
    ASSERT_TRUE(zelm.window()->sheet()) << "the engine's flag decides";
    zelm.setHandoffPresented(false);
    EXPECT_FALSE(zelm.window()->sheet());
}

TEST_F(ZelmAppTest, TheAppearanceFollowsTheUsersChoice)
{
    std::vector<ColorSchemePreference> applied;
    ZelmAppConfig c = config();
    c.hooks.applyColorScheme = [&applied](ColorSchemePreference p) { applied.push_back(p); };
    settings.setColorSchemePreference(ColorSchemePreference::dark);
    // start() is not called: building the app is enough to apply the stored choice and to follow
    // later changes, which gives dark first and then system.
    makeApp(std::move(c));
    settings.setColorSchemePreference(ColorSchemePreference::system);
    EXPECT_EQ(applied, (std::vector{ColorSchemePreference::dark, ColorSchemePreference::system}));
}

} // namespace
