/*
 * Runs the browser sign-in session against a fake browser, a fake wait and a real URL router, and
 * checks how each way of ending it is reported. The fixture's start() wires these together and
 * collects completions in a list, which the tests wait on because results arrive through the event
 * loop. The fakes hand the session objects that point back into the fixture, so a session must not
 * outlive it. The last test swaps the fake browser for the real xdg-open and a slow script.
 */
#include "common/missing.h"
#include "common/run_task.h"

#include "platform/single_instance/url_router.h"
#include "platform/web_auth/browser_web_auth_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <vector>

using namespace zelm;
using namespace zelm::test;

namespace {

// Stands in for the system browser: records the pages it was asked to open and whether a page
// was given up.
struct FakeBrowser {
    QList<QUrl> opened;
    // Counts over all launches of one test, so after two sessions that were given up it reads 2.
    int abandoned = 0;
    bool starts = true;

    // The returned function keeps a pointer to this object, which must stay in place for as long
    // as a session may call it.
    BrowserOpener opener()
    {
        return [this](const QUrl& url) -> std::unique_ptr<BrowserLaunch> {
            // A null launch is how an opener reports that no browser could be started. The URL is
            // then not recorded as opened.
            if (!starts)
                return nullptr;
            opened << url;
            struct Launch : BrowserLaunch {
                // Points at the counter outside, so the count is still there after the session has
                // destroyed the launch.
                int* abandoned;
                explicit Launch(int* counter) : abandoned(counter) {}
                void abandon() override { ++*abandoned; }
            };
            return std::make_unique<Launch>(&abandoned);
        };
    }
};

// The wait as the application would draw it, reduced to what the session does with it.
struct FakeWaiting {
    bool shown = false;
    bool dismissed = false;
    // Filled in by show(). It stays callable after dismiss(), which lets a test press Cancel a
    // second time.
    std::function<void()> cancel;

    // Each presenter made here writes to this same object, so the flags must be reset before a
    // second session is judged by them.
    WebAuthWaitingPresenterFactory factory()
    {
        return [this]() -> std::unique_ptr<WebAuthWaitingPresenter> {
            struct Presenter : WebAuthWaitingPresenter {
                FakeWaiting* owner;
                explicit Presenter(FakeWaiting* o) : owner(o) {}
                void show(std::function<void()> cancel) override
                {
                    owner->shown = true;
                    owner->cancel = std::move(cancel);
                }
                void dismiss() override { owner->dismissed = true; }
            };
            return std::make_unique<Presenter>(this);
        };
    }
};

// Each test gets fresh fakes, a fresh router and an empty list of completions. Sessions are locals
// of the test body and are therefore gone before these members are destroyed.
class BrowserWebAuthSessionTest : public ::testing::Test {
protected:
    FakeBrowser browser;
    FakeWaiting waiting;
    UrlRouter router;
    QList<WebAuthCompletion> completions;

    // Without an opener the fake browser is used: an empty std::function counts as false. The
    // default timeout of a minute is long enough not to interfere with tests that end the session
    // another way.
    std::unique_ptr<BrowserWebAuthSession> start(int timeoutMs = 60000, BrowserOpener opener = {})
    {
        auto session = std::make_unique<BrowserWebAuthSession>(
            router, BrowserWebAuthSession::Options{{"d", "sig"}, timeoutMs, waiting.factory(),
                                                   opener ? opener : browser.opener()});
        // Connected before start(), so no completion can be missed. The connection ends with the
        // session, its sender.
        QObject::connect(session.get(), &WebAuthSession::completed,
                         [this](const WebAuthCompletion& completion) { completions << completion; });
        session->start(QUrl("https://web.example.org/auth/apple/start?state=s"), "zelm");
        return session;
    }
};

TEST_F(BrowserWebAuthSessionTest, CompletesOnceWithTheFirstCallback)
{
    // Collects what the router passes on to the rest of the application, that is, the URLs the
    // session did not take.
    QList<QUrl> opened;
    QObject::connect(&router, &UrlRouter::urlOpened, [&opened](const QUrl& url) { opened << url; });
    auto session = start();
    ASSERT_EQ(browser.opened, QList<QUrl>{QUrl("https://web.example.org/auth/apple/start?state=s")});
    EXPECT_TRUE(waiting.shown);

    // Of these three, the first lacks the d and sig parameters and passes through. The second is
    // the answer and is taken. The third looks just like it but comes after the claim was used up,
    // so it passes through too.
    router.route(QStringLiteral("zelm://dictate"));
    router.route(QStringLiteral("zelm://auth?d=first&sig=1"));
    router.route(QStringLiteral("zelm://auth?d=second&sig=2"));
    EXPECT_TRUE(completions.isEmpty()) << "never completes from inside the call";
    ASSERT_TRUE(waitUntil([this] { return !completions.isEmpty(); }));
    // One more turn of the event loop gives a wrong second completion the chance to arrive before
    // the size is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(completions.size(), 1);
    EXPECT_EQ(completions[0].url, QUrl("zelm://auth?d=first&sig=1"));
    EXPECT_FALSE(completions[0].error.has_value());
    EXPECT_EQ(opened, QList<QUrl>({QUrl("zelm://dictate"), QUrl("zelm://auth?d=second&sig=2")}));
    EXPECT_TRUE(waiting.dismissed);
    EXPECT_EQ(browser.abandoned, 0) << "the browser brought the answer: its page is left alone";
}

// Both endings must look the same from outside: a cancellation is reported, the router holds no
// claim, the wait is dismissed and the browser page is given up.
TEST_F(BrowserWebAuthSessionTest, CancelAndTimeOutEndTheSignInAndGiveUpTheBrowserPage)
{
    auto cancelled = start();
    ASSERT_TRUE(waiting.shown && waiting.cancel);
    waiting.cancel(); // the user's Cancel in the wait
    ASSERT_TRUE(waitUntil([this] { return completions.size() == 1; }));
    EXPECT_TRUE(completions[0].error && completions[0].error->isCancellation());
    // A claim left behind would swallow a later callback meant for another sign-in.
    EXPECT_FALSE(router.hasClaims());
    EXPECT_TRUE(waiting.dismissed);
    EXPECT_EQ(browser.abandoned, 1);
    waiting.cancel(); // a second click changes nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(completions.size(), 1);

    // Clears shown and dismissed, so the checks below speak of the second session. The browser's
    // counter is not reset, which is why 2 is expected at the end.
    waiting = {};
    // Nobody cancels this one; the 50 ms run out by themselves.
    auto timedOut = start(50);
    ASSERT_TRUE(waitUntil([this] { return completions.size() == 2; }));
    EXPECT_TRUE(completions[1].error && completions[1].error->isCancellation());
    EXPECT_FALSE(router.hasClaims());
    EXPECT_TRUE(waiting.dismissed);
    EXPECT_EQ(browser.abandoned, 2);
}

// The failure still arrives through the event loop, but with its own code and not as a
// cancellation. The wait is not shown and no claim stays in the router.
TEST_F(BrowserWebAuthSessionTest, ABrowserThatCannotOpenFailsAtOnce)
{
    browser.starts = false;
    auto session = start();
    ASSERT_TRUE(waitUntil([this] { return completions.size() == 1; }));
    ASSERT_TRUE(completions[0].error);
    EXPECT_EQ(completions[0].error->code, WebAuthError::cannotStart);
    EXPECT_FALSE(waiting.shown);
    EXPECT_FALSE(router.hasClaims());
}

// Sets environment variables for one test and puts back what was there.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value)
    {
        // The old value has to be saved before it is overwritten; unset() keeps the same order.
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // A variable that was not set before is removed again, not left behind as an empty one.
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void remember(const char* name)
    {
        // Tells unset from empty: an unset variable is saved as nullopt, an empty one as an empty
        // array.
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    // The names are kept as bare pointers, so they must outlive this object; string literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// The desktop's own opener (xdg-open) with a browser that takes its time to come up, as a cold
// start does: Cancel in the wait stops it, so no window comes up later and takes the next click.
// Without the Cancel the same browser does come up.
TEST_F(BrowserWebAuthSessionTest, CancelStopsABrowserStillOnItsWayUp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        ZELM_SKIP_MISSING() << "xdg-open is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The script creates this file once its 1.5 seconds are over, so its existence means that the
    // browser came up.
    const QString marker = folder.filePath(QStringLiteral("browser-came-up"));
    const QString script = folder.filePath(QStringLiteral("slow-browser"));
    {
        // The inner scope closes the file before it is run: its text is then on disk, and Linux
        // refuses to execute a file still open for writing.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nsleep 1.5\necho \"$1\" >> '%1'\n").arg(marker).toUtf8());
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The user's default browser, whichever way xdg-open looks for it.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The paths below are built straight from these two. An empty XDG_DATA_HOME would turn the
    // first into /applications at the root of the file system.
    ASSERT_FALSE(data.isEmpty() || config.isEmpty());
    QDir(data).mkpath(QStringLiteral("applications"));
    QDir(config).mkpath(QStringLiteral("."));
    {
        QFile desktop(data + QStringLiteral("/applications/zelm-test-browser.desktop"));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        // arg() replaces %1 alone; %u stays for xdg-open to fill with the URL.
        desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Slow browser\nExec=%1 %u\n"
                                     "MimeType=x-scheme-handler/https;\n").arg(script).toUtf8());
        QFile defaults(config + QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\nx-scheme-handler/https=zelm-test-browser.desktop\n");
    }
    // Declared before the session, so the session is destroyed first and the old environment comes
    // back after it.
    ScopedEnvironment environment;
    environment.set("BROWSER", script.toUtf8());
    // With no desktop named, xdg-open takes its generic path instead of handing the URL to a
    // desktop's own tool.
    environment.unset("XDG_CURRENT_DESKTOP");
    environment.unset("DESKTOP_SESSION");

    // Left alone, the browser comes up: how long it takes here tells how long to watch below.
    QElapsedTimer cameUpAfter;
    cameUpAfter.start();
    // The opener of default Options replaces the fake, so this starts a real process.
    auto session = start(60000, BrowserWebAuthSession::Options{}.opener);
    ASSERT_TRUE(waiting.shown);
    ASSERT_TRUE(waitUntil([&marker] { return QFileInfo::exists(marker); }, std::chrono::seconds(30)));
    const qint64 upMs = cameUpAfter.elapsed();
    session.reset();

    // The marker of the first run must go, or the final check would find it and fail whatever
    // Cancel did.
    QFile::remove(marker);
    waiting = {};
    completions.clear();
    session = start(60000, BrowserWebAuthSession::Options{}.opener);
    ASSERT_TRUE(waiting.shown && waiting.cancel);
    // Comes well within the script's 1.5 seconds of sleep, while the browser is still starting.
    waiting.cancel(); // the user gives up at once
    ASSERT_TRUE(waitUntil([this] { return completions.size() == 1; }));
    EXPECT_TRUE(completions[0].error && completions[0].error->isCancellation());
    // Twice as long as the browser needed, and more.
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(2 * upMs + 1000));
    // If the first run took 1600 ms, the wait above lasted 4200 ms, so a browser that had survived
    // Cancel would have left its marker by now.
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the browser came up after Cancel";
}

} // namespace
