#include "common/fake_service.h"
#include "common/run_task.h"

#include "desktop/software_updater.h"
#include "dictation/service_request.h"
#include "platform/clock/clock.h"
#include "platform/defaults/memory_defaults.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

using namespace zelm;
using namespace zelm::test;
using Outcome = UpdateCheckResult::Outcome;

namespace {

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    std::unique_ptr<SoftwareUpdater> makeUpdater(QUrl feed = {})
    {
        SoftwareUpdaterServices services;
        services.feedUrl = feed.isEmpty() ? QUrl(service.baseUrl().toString() + "/linux/latest.json") : feed;
        services.currentVersion = QStringLiteral("1.4.2");
        services.sslConfiguration = ServiceEndpoint::trusting(FakeService::caCertificates());
        services.defaults = &defaults;
        services.clock = &clock;
        services.present = [this](const UpdateCheckResult& result, bool user) { presented.push_back({result, user}); };
        return std::make_unique<SoftwareUpdater>(std::move(services));
    }

    // Waits for the checks to settle and gives what was shown to the user.
    void settle(SoftwareUpdater& updater, std::size_t results)
    {
        ASSERT_TRUE(waitUntil([&] { return finished.size() >= results && updater.canCheckForUpdates(); },
                              std::chrono::seconds(30)));
    }

    void watch(SoftwareUpdater& updater)
    {
        QObject::connect(&updater, &SoftwareUpdater::checkFinished,
                         [this](const UpdateCheckResult& result, bool user) { finished.push_back({result, user}); });
    }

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
    const Case cases[] = {
        {ScriptedAnswer::json(feed("1.5.0")), Outcome::newerAvailable, ""},
        {ScriptedAnswer::json(feed("v1.10")), Outcome::newerAvailable, ""},
        {ScriptedAnswer::json(feed("1.4.2")), Outcome::upToDate, ""},
        {ScriptedAnswer::json(feed("1.3.9")), Outcome::upToDate, ""},
        {ScriptedAnswer::json("{\"version\": \"1.5.0\"}"), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("{\"version\": \"soon\", \"page\": \"https://x.example\"}"), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("{\"version\": \"2.0\", \"page\": \"javascript:alert(1)\"}"), Outcome::failed, "could not read"},
        {ScriptedAnswer::json("[1, 2]"), Outcome::failed, "could not read"},
        {ScriptedAnswer::withStatus(404, "gone"), Outcome::failed, "HTTP 404"},
        {ScriptedAnswer::truncated(), Outcome::failed, "update server"},
    };
    defaults.set(SoftwareUpdater::kLastCheckKey, clock.now()); // no automatic check in the way
    auto updater = makeUpdater();
    watch(*updater);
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
    updater->checkIfDue();
    zelm::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(service.requestCount(), 1);

    // A day after the last check, the running updater checks again; a newer version is told.
    service.setFallback(ScriptedAnswer::json(feed("2.0.0")));
    clock.advanceMs(23 * 3600 * 1000);
    updater->checkIfDue();
    settle(*updater, 1);
    EXPECT_EQ(service.requestCount(), 2);
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_FALSE(presented.back().second);
    EXPECT_EQ(presented.back().first.outcome, Outcome::newerAvailable);

    // A clock set back before the last check does not silence the checks.
    clock.setNow(clock.now().addDays(-3));
    finished.clear();
    updater->checkIfDue();
    settle(*updater, 1);
    EXPECT_EQ(service.requestCount(), 3);
}

TEST(UpdateFeedTest, VersionsCompareAsNumbers)
{
    EXPECT_TRUE(SoftwareUpdater::isNewer("1.10.0", "1.9.9"));
    EXPECT_TRUE(SoftwareUpdater::isNewer("2", "1.99"));
    EXPECT_FALSE(SoftwareUpdater::isNewer("1.4", "1.4.0"));
    EXPECT_FALSE(SoftwareUpdater::isNewer("1.4.0-beta", "1.3"));
    EXPECT_FALSE(SoftwareUpdater::isNewer("", "1.3"));
}

} // namespace
