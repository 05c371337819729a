/*
 * Runs a whole browser sign-in inside the test process, with only the site and the browser
 * replaced. A click starts the store's coroutine, the session opens the site's start page, and the
 * site launches the real zelm program with a signed callback URL. That second process passes the
 * URL to the SingleInstance held by the fixture, whose message goes through the router to the
 * waiting session, which settles the outcome. All of this depends on the event loop, so the tests
 * wait with waitUntil and never block.
 */
#include "common/missing.h"
#include "common/run_task.h"
#include "settings/sign_in_test_support.h"

#include "desktop/mac_web_sign_in_button.h"
#include "desktop/sheet_overlay.h"
#include "desktop/web_auth_waiting_sheet.h"
#include "platform/clock/clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/single_instance/single_instance.h"
#include "platform/single_instance/url_router.h"
#include "platform/web_auth/browser_web_auth_session.h"
#include "settings/account_store.h"
#include "settings/apple_web_sign_in.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace zelm;
using namespace zelm::test;

namespace {

// The sign-in site on loopback: its start page "signs the user in" and sends the browser back
// to the app the way a desktop does, by starting the zelm program with the callback URL.
class FakeSignInSite : public QObject {
    Q_OBJECT
public:
    explicit FakeSignInSite(QString zelmProgram)
        : m_program(std::move(zelmProgram))
    {
        // No port is given, so the system picks a free one, and url() is valid only after this
        // call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be pending behind one signal, so the loop takes them all.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

    // Stays at -1 until the second process has ended, which is what the test waits for.
    int handOffExitCode = -1;
    QString requestedPath;

private:
    void serve(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // Takes the target out of the request line: "GET /auth/apple/start?state=x HTTP/1.1"
        // splits into three parts, and value(1) is the middle one. On a line without a second
        // part, value(1) is empty instead of out of range.
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QUrl target = url().resolved(QUrl(QString::fromLatin1(requestLine.value(1))));
        requestedPath = target.path();
        // The state from the request is sent back unchanged, and the timestamp is the current time
        // in seconds. The name and email are the values the test later expects in the store.
        const QJsonObject payload{{"sub", "000777.e2e"},
                                  {"state", QUrlQuery(target).queryItemValue("state")},
                                  {"ts", double(QDateTime::currentSecsSinceEpoch())},
                                  {"name", "Grace Hopper"},
                                  {"email", "grace@example.org"}};
        const QString callback = QStringLiteral("zelm://auth/callback?") + signedQuery(encodePayload(payload));
        auto* handOff = new QProcess(this);
        // Connected before the start, so the end of the process cannot be missed. The object is
        // still emitting its own signal here, hence deleteLater and not delete.
        connect(handOff, &QProcess::finished, this, [this, handOff](int code) {
            handOffExitCode = code;
            handOff->deleteLater();
        });
        // start() returns at once. Waiting here would stall the event loop that the second process
        // needs, because the instance it contacts lives in this same process.
        handOff->start(m_program, {callback});
        // The declared length of 9 matches the body "Signed in", space included.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
                      "Signed in");
        // Closes only after the pending response has been written.
        socket->disconnectFromHost();
    }

    QString m_program;
    QTcpServer m_server;
};

// Stands in for the system browser: loads the page it is asked to open.
class LoopbackBrowser {
public:
    explicit LoopbackBrowser(bool loadsPages)
        : m_loadsPages(loadsPages)
    {
    }

    BrowserOpener opener()
    {
        // The opener captures this, so the browser must outlive every session that uses it. The
        // tests declare it before the sign-in and the store.
        return [this](const QUrl& url) -> std::unique_ptr<BrowserLaunch> {
            // When pages are not loaded, a launch is still returned, so to the session the browser
            // has opened and the user simply never comes back.
            if (m_loadsPages) {
                QNetworkReply* reply = m_network.get(QNetworkRequest(url));
                QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            }
            struct Launch : BrowserLaunch {
                // There is no process or window behind this launch, so giving it up needs no work.
                void abandon() override {}
            };
            return std::make_unique<Launch>();
        };
    }

private:
    bool m_loadsPages;
    QNetworkAccessManager m_network;
};

class SignInEndToEndTest : public ::testing::Test {
protected:
    // The running instance: listens where a second zelm process looks for it.
    SingleInstance instance;
    UrlRouter router;
    MemoryDefaultsSuites suites;
    std::optional<SignInOutcome> outcome;
    // Keeps the running coroutine's task beyond the click handler that started it.
    std::optional<QCoro::Task<void>> running;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the lock or the listener.
        ASSERT_TRUE(instance.tryLock()) << "another zelm instance runs with this runtime folder";
        ASSERT_TRUE(instance.listen());
        // The router is the context object, so the connection ends with it.
        QObject::connect(&instance, &SingleInstance::messageReceived, &router, [this](const QStringList& urls) {
            for (const QString& url : urls)
                router.route(url);
        });
    }

    // What a screen does with the button: busy while the sign-in runs.
    void wire(MacWebSignInButton& button, AccountStore& store)
    {
        button.setAction([this, &button, &store] {
            // The inner lambda is a coroutine and gets all it needs as parameters, which are kept
            // in the coroutine frame. Captures would live in the temporary lambda object and be
            // gone after the first suspension.
            running = [](MacWebSignInButton& button, AccountStore& store,
                         std::optional<SignInOutcome>& outcome) -> QCoro::Task<void> {
                // Runs before the first suspension, so the button is already busy when click()
                // returns.
                button.setBusy(true);
                outcome = co_await store.signInWithBrowser();
                button.setBusy(false);
            }(button, store, outcome);
        });
    }

    // The window the user signs in from: the button, and the wait over it.
    QWidget window;

    WebAuthSessionFactory sessions(LoopbackBrowser& browser)
    {
        return [this, &browser] {
            // The waiting factory may run later than this call, so it holds the window weakly and
            // returns no presenter once the window is gone.
            QPointer<QWidget> host(&window);
            WebAuthWaitingPresenterFactory waiting = [host]() -> std::unique_ptr<WebAuthWaitingPresenter> {
                return host ? std::make_unique<WebAuthWaitingSheet>(host) : nullptr;
            };
            // Every session gets the fixture's router, the one fed by the instance's messages.
            // This is how the callback reaches the session that is waiting for it.
            return std::make_shared<BrowserWebAuthSession>(
                router, BrowserWebAuthSession::Options{{"d", "sig"}, 60000, waiting, browser.opener()});
        };
    }
};

TEST_F(SignInEndToEndTest, TheBrowserSendsTheUserBackThroughASecondZelmProcess)
{
    // If the variable is unset, the path begins at the root and normally names nothing executable,
    // so the test is skipped.
    const QString program = qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/src/app/zelm");
    if (!QFileInfo(program).isExecutable())
        ZELM_SKIP_MISSING() << "the zelm program is not built: " << program.toStdString();
    FakeSignInSite site(program);
    LoopbackBrowser browser(true);
    AppleWebSignIn webSignIn(site.url(), kSignInTestKey, Clock::system(), sessions(browser));
    AccountStore store(suites, webSignIn);
    MacWebSignInButton button(MacWebSignInButton::ButtonType::continue_, false, &window);
    wire(button, store);
    // Collects the URLs that the router passes on to the app. It has to stay empty, because the
    // session claims the callback first.
    QList<QUrl> toApp;
    QObject::connect(&router, &UrlRouter::urlOpened, [&toApp](const QUrl& url) { toApp << url; });

    button.click();
    EXPECT_TRUE(button.isBusy());
    // The longer limit leaves time to start a second program.
    ASSERT_TRUE(waitUntil([this] { return outcome.has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*outcome, SignInOutcome::success);
    EXPECT_EQ(site.requestedPath, "/auth/apple/start");
    const MemoryDefaults& stored = suites.standardMemory();
    EXPECT_EQ(stored.object("account.appleUserID"), QVariant("000777.e2e"));
    EXPECT_EQ(stored.object("account.fullName"), QVariant("Grace Hopper"));
    EXPECT_EQ(stored.object("account.email"), QVariant("grace@example.org"));
    EXPECT_EQ(stored.object("account.signInMethod"), QVariant("web"));
    EXPECT_TRUE(toApp.isEmpty()) << "the callback never reaches the app's URL handler";
    EXPECT_FALSE(button.isBusy());
    EXPECT_TRUE(button.isEnabled());
    // The outcome can arrive while the second process is still shutting down, so its exit code
    // needs its own wait.
    ASSERT_TRUE(waitUntil([&site] { return site.handOffExitCode != -1; }));
    EXPECT_EQ(site.handOffExitCode, 0);
}

TEST_F(SignInEndToEndTest, CancelInTheWaitingSheetStoresNothingAndFreesTheButton)
{
    LoopbackBrowser browser(false); // the user never finishes in the browser
    // Nothing is requested from this address, because the browser above does not load pages.
    AppleWebSignIn webSignIn(QUrl("http://127.0.0.1:9"), kSignInTestKey, Clock::system(), sessions(browser));
    AccountStore store(suites, webSignIn);
    window.resize(720, 520);
    MacWebSignInButton button(MacWebSignInButton::ButtonType::signIn, false, &window);
    window.show();
    wire(button, store);

    button.click();
    SheetOverlay* sheet = nullptr;
    // The sheet may appear only after events have run, so it is looked up afresh on every poll and
    // must also be visible.
    ASSERT_TRUE(waitUntil([this, &sheet] {
        sheet = window.findChild<SheetOverlay*>(QStringLiteral("webAuthWaitingSheet"));
        return sheet && sheet->isVisible();
    }));
    EXPECT_EQ(QApplication::topLevelWidgets().count(&window), 1);
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("alertTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), WebAuthWaitingSheet::kTitle);
    EXPECT_FALSE(button.isEnabled());
    QAbstractButton* cancel = nullptr;
    for (auto* candidate : sheet->findChildren<QAbstractButton*>()) {
        if (candidate->text() == QLatin1String("Cancel"))
            cancel = candidate;
    }
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(waitUntil([this] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, SignInOutcome::cancelled);
    // Counting writes is stricter than looking for stored values: a value written and then removed
    // would be noticed too.
    EXPECT_EQ(suites.standardMemory().writeCount(), 0);
    EXPECT_FALSE(store.isSignedIn());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(button.isBusy());
    // The sheet may still be closing when the outcome is known, so its removal is awaited
    // separately.
    EXPECT_TRUE(waitUntil([this] { return !window.findChild<SheetOverlay*>(QStringLiteral("webAuthWaitingSheet")); }));
}

} // namespace

#include "sign_in_end_to_end_test.moc"
