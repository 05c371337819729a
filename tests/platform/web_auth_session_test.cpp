#include "common/run_task.h"

#include "platform/single_instance/url_router.h"
#include "platform/web_auth/browser_web_auth_session.h"
#include "platform/web_auth/web_auth_waiting_dialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QPushButton>
#include <QSignalSpy>

using namespace zelm;
using namespace zelm::test;

namespace {

// Stands in for the system browser: records the pages it was asked to open.
class FakeBrowser : public QObject {
    Q_OBJECT
public:
    FakeBrowser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~FakeBrowser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class BrowserWebAuthSessionTest : public ::testing::Test {
protected:
    FakeBrowser browser;
    UrlRouter router;
    QList<WebAuthCompletion> completions;

    std::unique_ptr<BrowserWebAuthSession> start(int timeoutMs = 60000)
    {
        auto session = std::make_unique<BrowserWebAuthSession>(
            router, BrowserWebAuthSession::Options{{"d", "sig"}, timeoutMs, true});
        QObject::connect(session.get(), &WebAuthSession::completed,
                         [this](const WebAuthCompletion& completion) { completions << completion; });
        session->start(QUrl("https://web.example.org/auth/apple/start?state=s"), "zelm");
        return session;
    }
};

TEST_F(BrowserWebAuthSessionTest, CompletesOnceWithTheFirstCallback)
{
    QList<QUrl> opened;
    QObject::connect(&router, &UrlRouter::urlOpened, [&opened](const QUrl& url) { opened << url; });
    auto session = start();
    ASSERT_EQ(browser.opened, QList<QUrl>{QUrl("https://web.example.org/auth/apple/start?state=s")});
    QPointer<WebAuthWaitingDialog> dialog = session->waitingDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());

    router.route(QStringLiteral("zelm://dictate"));
    router.route(QStringLiteral("zelm://auth?d=first&sig=1"));
    router.route(QStringLiteral("zelm://auth?d=second&sig=2"));
    EXPECT_TRUE(completions.isEmpty()) << "never completes from inside the call";
    ASSERT_TRUE(waitUntil([this] { return !completions.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(completions.size(), 1);
    EXPECT_EQ(completions[0].url, QUrl("zelm://auth?d=first&sig=1"));
    EXPECT_FALSE(completions[0].error.has_value());
    EXPECT_EQ(opened, QList<QUrl>({QUrl("zelm://dictate"), QUrl("zelm://auth?d=second&sig=2")}));
    EXPECT_TRUE(waitUntil([&dialog] { return !dialog || !dialog->isVisible(); }));
}

TEST_F(BrowserWebAuthSessionTest, CancelAndTimeOutBothEndWithTheCancellation)
{
    auto cancelled = start();
    ASSERT_TRUE(cancelled->waitingDialog());
    EXPECT_EQ(cancelled->waitingDialog()->findChild<QLabel*>()->text(), QStringLiteral("Waiting for sign-in…"));
    cancelled->waitingDialog()->cancelButton()->click();
    ASSERT_TRUE(waitUntil([this] { return completions.size() == 1; }));
    EXPECT_TRUE(completions[0].error && completions[0].error->isCancellation());
    EXPECT_FALSE(router.hasClaims());

    auto timedOut = start(50);
    ASSERT_TRUE(waitUntil([this] { return completions.size() == 2; }));
    EXPECT_TRUE(completions[1].error && completions[1].error->isCancellation());
    EXPECT_FALSE(router.hasClaims());
}

TEST_F(BrowserWebAuthSessionTest, ABrowserThatCannotOpenFailsAtOnce)
{
    auto session = std::make_unique<BrowserWebAuthSession>(router, BrowserWebAuthSession::Options{{}, 60000, true});
    QSignalSpy done(session.get(), &WebAuthSession::completed);
    session->start(QUrl("nosuchscheme-zelm-test:start"), "zelm");
    ASSERT_TRUE(waitUntil([&done] { return done.count() == 1; }));
    const auto completion = done.at(0).at(0).value<WebAuthCompletion>();
    ASSERT_TRUE(completion.error);
    EXPECT_EQ(completion.error->code, WebAuthError::cannotStart);
    EXPECT_FALSE(session->waitingDialog());
    EXPECT_FALSE(router.hasClaims());
}

} // namespace

#include "web_auth_session_test.moc"
