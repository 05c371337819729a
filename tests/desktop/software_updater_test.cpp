/*
 * Runs the updater against a fake HTTPS service, a fake clock and in-memory defaults, and checks
 * the result alerts and the version comparison on their own. The fixture hands these parts to the
 * updater and records what its callback and its signal report; settle then runs the event loop
 * until the results are in. Tests of a user check first store the present time as the last check,
 * so that the automatic check stays out of the counts. A second server defined here sends endless,
 * slow, oversized or redirecting replies.
 */
#include "common/fake_service.h"
#include "common/run_task.h"
#include "common/screenshot_folder.h"

#include "desktop/software_updater.h"
#include "dictation/service_request.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTimer>

using namespace zelm;
using namespace zelm::test;
using Outcome = UpdateCheckResult::Outcome;

namespace {

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    // An empty feed means the fake service's own address, which is known only after SetUp has
    // started it. The 20-second deadline is shorter than settle's 30 seconds, so a check that runs
    // into it still reports before the wait gives up.
    std::unique_ptr<SoftwareUpdater> makeUpdater(QUrl feed = {}, int deadlineMs = 20000)
    {
        SoftwareUpdaterServices services;
        services.feedUrl = feed.isEmpty() ? QUrl(service.baseUrl().toString() + "/linux/latest.json") : feed;
        services.currentVersion = QStringLiteral("1.4.2");
        services.sslConfiguration = ServiceEndpoint::trusting(FakeService::caCertificates());
        services.defaults = &defaults;
        services.clock = &clock;
        services.checkDeadlineMs = deadlineMs;
        // The updater calls this for quiet automatic results as well, with user false; whether an
        // alert appears is decided later, in presentUpdateResult.
        services.present = [this](const UpdateCheckResult& result, bool user) { presented.push_back({result, user}); };
        return std::make_unique<SoftwareUpdater>(std::move(services));
    }

    // Waits for the checks to settle and gives what was shown to the user.
    void settle(SoftwareUpdater& updater, std::size_t results)
    {
        // Both conditions matter: the count shows that the results have arrived, and
        // canCheckForUpdates that no further check is still running. A failed assertion returns
        // from this helper and not from the calling test.
        ASSERT_TRUE(waitUntil([&] { return finished.size() >= results && updater.canCheckForUpdates(); },
                              std::chrono::seconds(30)));
    }

    void watch(SoftwareUpdater& updater)
    {
        QObject::connect(&updater, &SoftwareUpdater::checkFinished,
                         [this](const UpdateCheckResult& result, bool user) { finished.push_back({result, user}); });
    }

    // The version goes in unescaped, so that a case can carry a JSON escape of its own. In the raw
    // string, \n is a backslash and an n; the JSON parser makes it the line break that the
    // expected notes contain.
    static QByteArray feed(const char* version)
    {
        return QByteArray(R"({"version": ")") + version
            + R"(", "page": "https://zelm.example/download", "notes": "Faster start.\nFewer typos."})";
    }

    FakeService service;
    MemoryDefaults defaults;
    FakeClock clock{QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC)};
    std::vector<std::pair<UpdateCheckResult, bool>> presented;
    std::vector<std::pair<UpdateCheckResult, bool>> finished;
};

TEST_F(SoftwareUpdaterTest, AUserCheckAlwaysAnswers)
{
    struct Case {
        ScriptedAnswer answer;
        Outcome outcome;
        const char* failureMentions;
    };
    // Measured against 1.4.2, 1.10 is newer because 10 is greater than 4, while a comparison as
    // text would put it first. A version or page that is refused fails the whole check, even when
    // the rest of the feed is sound.
    const Case cases[] = {
        {ScriptedAnswer::json(feed("1.5.0")), Outcome::newerAvailable, ""},
        {ScriptedAnswer::json(feed("1.10")), Outcome::newerAvailable, ""},
        {ScriptedAnswer::json(feed("1.4.2")), Outcome::upToDate, ""},
        {ScriptedAnswer::json(feed("1.3.9")), Outcome::upToDate, ""},
        {ScriptedAnswer::json("{\"version\": \"1.5.0\"}"), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("{\"version\": \"soon\", \"page\": \"https://x.example\"}"), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("{\"version\": \"2.0\", \"page\": \"javascript:alert(1)\"}"), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("[1, 2]"), Outcome::failed, "could not read"},
        // A version is digits and dots; the page is opened only over a secure connection.
        {ScriptedAnswer::json(feed("v1.10")), Outcome::failed, "could not read"},
        {ScriptedAnswer::json(feed("v 0")), Outcome::failed, "could not read"},
        {ScriptedAnswer::json(feed("0.\\n0")), Outcome::failed, "could not read"},
        {ScriptedAnswer::json(feed(" 1.5")), Outcome::failed, "could not read"},
        {ScriptedAnswer::json(feed("1..5")), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("{\"version\": \"2.0\", \"page\": \"http://zelm.example/download\"}"), Outcome::failed,
         "could not read"},
        {ScriptedAnswer::withStatus(404, "gone"), Outcome::failed, "HTTP 404"},
        {ScriptedAnswer::truncated(), Outcome::failed, "update server"},
    };
    defaults.set(SoftwareUpdater::kLastCheckKey, clock.now()); // no automatic check in the way
    auto updater = makeUpdater();
    watch(*updater);
    // One updater serves the whole table, so a failed row must leave it able to check again.
    for (const Case& c : cases) {
        service.enqueue(c.answer);
        presented.clear();
        finished.clear();
        updater->checkForUpdates();
        EXPECT_FALSE(updater->canCheckForUpdates()) << "no check while one runs";
        settle(*updater, 1);
        ASSERT_EQ(presented.size(), 1u);
        const UpdateCheckResult& result = presented.front().first;
        EXPECT_TRUE(presented.front().second) << "asked by the user";
        EXPECT_EQ(result.outcome, c.outcome) << c.answer.body.toStdString();
        EXPECT_TRUE(result.failure.contains(QLatin1String(c.failureMentions))) << result.failure.toStdString();
        if (c.outcome == Outcome::newerAvailable) {
            EXPECT_EQ(result.feed.page, QUrl("https://zelm.example/download"));
            EXPECT_EQ(result.feed.notes, QStringLiteral("Faster start.\nFewer typos."));
            EXPECT_EQ(result.currentVersion, QStringLiteral("1.4.2"));
        }
    }
    EXPECT_EQ(service.requests().size(), std::size(cases));
    EXPECT_EQ(service.requests().front().method, QByteArray("GET"));
    EXPECT_EQ(service.requests().front().path, QByteArray("/linux/latest.json"));
}

TEST_F(SoftwareUpdaterTest, AnUnreachableOrInsecureFeedIsAFailureInPlainWords)
{
    // Listening and closing at once yields a port number on which nothing is expected to answer,
    // so the https check fails while connecting.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    defaults.set(SoftwareUpdater::kLastCheckKey, clock.now());
    for (const QString& feed : {QStringLiteral("https://127.0.0.1:%1/latest.json").arg(port),
                                QStringLiteral("http://127.0.0.1:%1/latest.json").arg(port)}) {
        auto updater = makeUpdater(QUrl(feed));
        watch(*updater);
        presented.clear();
        finished.clear();
        updater->checkForUpdates();
        settle(*updater, 1);
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_EQ(presented.front().first.outcome, Outcome::failed);
        EXPECT_FALSE(presented.front().first.failure.isEmpty());
    }
}

TEST_F(SoftwareUpdaterTest, TwoQuickUserChecksRunTwoChecks)
{
    defaults.set(SoftwareUpdater::kLastCheckKey, clock.now());
    // The 300 ms delay keeps the first check running when the second call comes. The answers
    // differ, so the outcomes show that the second check got its own reply. Were that call
    // dropped, settle would wait in vain for two results.
    service.enqueue(ScriptedAnswer::json(feed("1.4.2")).after(std::chrono::milliseconds(300)));
    service.enqueue(ScriptedAnswer::json(feed("1.6.0")));
    auto updater = makeUpdater();
    watch(*updater);
    updater->checkForUpdates();
    updater->checkForUpdates();
    settle(*updater, 2);
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].first.outcome, Outcome::upToDate);
    EXPECT_EQ(presented[1].first.outcome, Outcome::newerAvailable);
    EXPECT_TRUE(presented[1].second);
    EXPECT_EQ(service.requestCount(), 2);
}

TEST_F(SoftwareUpdaterTest, TheAutomaticCheckRunsOnceADayAndSpeaksOnlyOfANewerVersion)
{
    service.setFallback(ScriptedAnswer::json(feed("1.4.2")));
    {
        // Never checked: the first start checks, quietly when nothing is newer.
        auto updater = makeUpdater();
        // No call here starts a check: the new updater does it by itself and reports through the
        // event loop, after this connection is made.
        watch(*updater);
        settle(*updater, 1);
        EXPECT_FALSE(finished.front().second);
        EXPECT_EQ(finished.front().first.outcome, Outcome::upToDate);
        EXPECT_EQ(defaults.object(SoftwareUpdater::kLastCheckKey).toDateTime(), clock.now());
    }
    // A restart an hour later does not check again.
    clock.advanceMs(3600 * 1000);
    finished.clear();
    auto updater = makeUpdater();
    watch(*updater);
    QCoreApplication::processEvents();
    // That nothing happens cannot be waited for, so the spin gives an unwanted request time to
    // arrive. The one request counted is from the first block.
    updater->checkIfDue();
    zelm::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(service.requestCount(), 1);

    // A day after the last check, the running updater checks again; a newer version is told.
    service.setFallback(ScriptedAnswer::json(feed("2.0.0")));
    // One hour plus 23 hours puts the clock exactly 24 hours after the stored check, so the limit
    // itself already counts as due.
    clock.advanceMs(23 * 3600 * 1000);
    updater->checkIfDue();
    settle(*updater, 1);
    EXPECT_EQ(service.requestCount(), 2);
    // Two entries, because present was also called for the quiet up-to-date result at the start,
    // and this list is not cleared in between.
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_FALSE(presented.back().second);
    EXPECT_EQ(presented.back().first.outcome, Outcome::newerAvailable);

    // A clock set back before the last check does not silence the checks.
    clock.setNow(clock.now().addDays(-3));
    finished.clear();
    // The stored check now lies three days ahead of the clock. Judged by elapsed time alone, the
    // next check would wait four days: three to catch up and one to fall due.
    updater->checkIfDue();
    settle(*updater, 1);
    EXPECT_EQ(service.requestCount(), 3);
}

// A feed server that misbehaves on purpose, on TLS with the test CA: it sends without end,
// sends a byte now and then, or sends the client on to a plain http:// address.
class MisbehavingFeedServer : public QObject {
public:
    enum class Mode { endless, trickle, announcesTooMuch, redirectsToHttp };

    explicit MisbehavingFeedServer(Mode mode)
        : m_mode(mode)
    {
        const QDir dir(FakeService::certificateDirectory());
        QFile keyFile(dir.filePath(QStringLiteral("server.key")));
        if (!keyFile.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificateChain(QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem"))));
        configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (m_server.hasPendingConnections()) {
                QTcpSocket* socket = m_server.nextPendingConnection();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // deleteLater is needed because the socket is still inside its own signal here.
                // Deleting it also ends the pump timer, which is its child.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++disconnects;
                    socket->deleteLater();
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/latest.json").arg(m_server.serverPort())); }
    qint64 sent = 0;
    int disconnects = 0;

private:
    void answer(QTcpSocket* socket)
    {
        // The blank line marks the end of the request head. The flag is stored on the socket, so a
        // connection is answered once even if more data comes in, while a new connection gets its
        // own answer.
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        switch (m_mode) {
        case Mode::redirectsToHttp:
            socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/latest.json\r\nContent-Length: 0\r\n\r\n");
            return;
        case Mode::announcesTooMuch:
            // One byte of body follows a promise of 1,000,000,000. As nothing more comes, the
            // expected "could not read" has to stem from the announced length; waiting for the
            // body would end in the deadline message instead.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000000\r\n\r\n{");
            return;
        case Mode::endless:
        case Mode::trickle:
            break;
        }
        // Without a Content-Length the body lasts until the connection closes, and this side does
        // not close it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n");
        auto* pump = new QTimer(socket);
        const bool endless = m_mode == Mode::endless;
        // Endless offers 16 KiB about every millisecond. Trickle sends one space every 200 ms,
        // about seven before the 1500 ms deadline used below, so a timeout that restarts with each
        // byte would not fire.
        pump->setInterval(endless ? 1 : 200);
        connect(pump, &QTimer::timeout, socket, [this, socket, endless] {
            // Once the client stops reading, unsent data would pile up in memory; above 256 KiB a
            // tick adds nothing.
            if (socket->bytesToWrite() > 256 * 1024)
                return;
            const QByteArray chunk = endless ? QByteArray(16 * 1024, ' ') : QByteArray(" ");
            sent += socket->write(chunk);
        });
        pump->start();
    }

    Mode m_mode;
    QSslServer m_server;
};

// However the server misbehaves, a check ends within its deadline with a failure in plain words,
// keeps at most the cap of what was sent, and lets go of the connection.
TEST_F(SoftwareUpdaterTest, AMisbehavingServerEndsTheCheckInTime)
{
    using Mode = MisbehavingFeedServer::Mode;
    const struct {
        Mode mode;
        const char* failureMentions;
    } cases[] = {
        {Mode::endless, "could not read"},
        {Mode::announcesTooMuch, "could not read"},
        {Mode::trickle, "did not answer in time"},
        {Mode::redirectsToHttp, "not secure"},
    };
    defaults.set(SoftwareUpdater::kLastCheckKey, clock.now());
    for (const auto& c : cases) {
        // Declared before the updater, so that it is still there while the updater is destroyed.
        MisbehavingFeedServer server(c.mode);
        auto updater = makeUpdater(server.url(), 1500);
        watch(*updater);
        presented.clear();
        finished.clear();
        QElapsedTimer elapsed;
        elapsed.start();
        updater->checkForUpdates();
        settle(*updater, 1);
        // The bound leaves a slow machine room above the 1500 ms deadline, yet lies below the
        // 20-second default, so a trickle check that ignored the short deadline would be caught.
        EXPECT_LT(elapsed.elapsed(), 10000) << int(c.mode);
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_EQ(presented.front().first.outcome, Outcome::failed);
        EXPECT_TRUE(presented.front().first.failure.contains(QLatin1String(c.failureMentions)))
            << int(c.mode) << ": " << presented.front().first.failure.toStdString();
        EXPECT_FALSE(presented.front().first.failure.contains(QLatin1String("internet connection")));
        if (c.mode == Mode::endless) {
            EXPECT_GT(server.sent, SoftwareUpdater::kMaxFeedBytes) << "the server sent more than the cap";
            EXPECT_TRUE(waitUntil([&server] { return server.disconnects == 1; })) << "the connection is let go";
        }
    }
}

// The results are alerts in the window, in the app's own look, with titles that fit.
TEST(UpdateResultAlerts, EachResultIsAnAlertInTheWindow)
{
    using Outcome = UpdateCheckResult::Outcome;
    UpdateCheckResult upToDate{Outcome::upToDate, QStringLiteral("1.4.2"), {}, {}};
    UpdateCheckResult newer{Outcome::newerAvailable, QStringLiteral("1.4.2"),
                            {QStringLiteral("1.5.0"), QUrl(QStringLiteral("https://zelm.example/download")),
                             QString(5000, QLatin1Char('n'))},
                            {}};
    UpdateCheckResult failed{Outcome::failed, QStringLiteral("1.4.2"), {}, QStringLiteral("The update server did not answer in time.")};
    // A null title marks a result that must show nothing: up-to-date and failed answers are silent
    // unless the user asked, while a newer version shows without being asked.
    const struct {
        const UpdateCheckResult* result;
        bool userInitiated;
        const char* title;
        QStringList buttons;
    } cases[] = {
        {&upToDate, true, "You're up to date!", {"OK"}},
        {&newer, false, "A new version of Zelm is available!", {"Later", "Open Download Page"}},
        {&failed, true, "Zelm could not check for updates.", {"OK"}},
        {&upToDate, false, nullptr, {}},
        {&failed, false, nullptr, {}},
    };
    // The appearance is shared by the whole process, and an assertion can leave the test early;
    // the destructor sets it back to light in either case.
    struct DarkGuard {
        ~DarkGuard() { Appearance::shared().setDark(false); }
    } restore;
    for (bool dark : {false, true}) {
        Appearance::shared().setDark(dark);
        for (const auto& c : cases) {
            QWidget window;
            window.resize(720, 520);
            window.show();
            const QWidgetList before = QApplication::topLevelWidgets();
            presentUpdateResult(&window, *c.result, c.userInitiated);
            EXPECT_EQ(QApplication::topLevelWidgets().size(), before.size()) << "no window of its own";
            auto* title = window.findChild<QLabel*>(QStringLiteral("alertTitle"));
            if (!c.title) {
                EXPECT_FALSE(title) << "an automatic check tells only of a newer version";
                continue;
            }
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), QString::fromUtf8(c.title));
            QApplication::processEvents();
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width()) << "the title fits";
            QStringList buttons;
            for (auto* button : window.findChildren<QAbstractButton*>())
                buttons << button->text();
            EXPECT_EQ(buttons, c.buttons);
            auto* message = window.findChild<QLabel*>(QStringLiteral("alertMessage"));
            ASSERT_TRUE(message);
            EXPECT_LT(message->text().size(), 1000) << "long notes are cut";
            saveScreenshot(window, QStringLiteral("update-alert-%1-%2").arg(QString::number(int(c.result->outcome)),
                                                                          dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
}

// Parts are compared as numbers from the left: 10 beats 9 in the second place, and 2 beats 1
// before 99 is looked at. A missing part counts as zero, so 1.4 equals 1.4.0 and is not newer. A
// version with letters is not newer, even though 1.4 would beat 1.3.
TEST(UpdateFeedTest, VersionsCompareAsNumbers)
{
    EXPECT_TRUE(SoftwareUpdater::isNewer("1.10.0", "1.9.9"));
    EXPECT_TRUE(SoftwareUpdater::isNewer("2", "1.99"));
    EXPECT_FALSE(SoftwareUpdater::isNewer("1.4", "1.4.0"));
    EXPECT_FALSE(SoftwareUpdater::isNewer("1.4.0-beta", "1.3"));
    EXPECT_FALSE(SoftwareUpdater::isNewer("", "1.3"));
}

} // namespace
