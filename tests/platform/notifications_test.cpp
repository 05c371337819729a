/*
 * Exercises the desktop notification centre, which keeps scheduled requests in a database file and
 * shows them through a notification server on the session bus. A restart is played by destroying
 * one centre and opening another on the same file, while a fake clock moves time past a trigger.
 * Tests that need the bus register a fake server on it and skip when there is no bus.
 */
#include "common/missing.h"
#include "common/scoped_time_zone.h"
#include "fake_notification_server.h"

#include "common/run_task.h"
#include "platform/clock/fake_clock.h"
#include "platform/notifications/freedesktop_notification_center.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ctime>

using namespace zelm;
using zelm::test::FakeNotificationServer;
using zelm::test::runTask;
using zelm::test::waitUntil;
using zelm::test::ScopedTimeZone;

namespace {

// The trigger keeps only the date, hour and minute of at, so seconds are cut off: 21:00:40 would
// fire at 21:00.
NotificationRequest scheduled(const QString& id, QDateTime at, const QString& body = QStringLiteral("body"))
{
    const QDate d = at.date();
    const QTime t = at.time();
    return {id, QStringLiteral("Your Zelm day"), body, true,
            CalendarTrigger{d.year(), d.month(), d.day(), t.hour(), t.minute()}};
}

// Each test has its own temporary folder, so centres opened one after another in a test share a
// database, while tests do not.
class NotificationCenterTest : public ::testing::Test {
protected:
    QString dbPath() const { return m_dir.filePath(QStringLiteral("notifications.sqlite")); }
    QTemporaryDir m_dir;
    // Due times count from here: 3600 seconds ahead is 22:00 the same evening.
    FakeClock m_clock{QDateTime(QDate(2025, 3, 7), QTime(21, 0))};
};

} // namespace

TEST(CalendarTrigger, MomentInADaylightSavingGapFiresAtTheFirstMomentAfterIt)
{
    // The skipped and the repeated hour depend on the zone's rules, so the test sets a zone and
    // does not rely on the machine's.
    ScopedTimeZone zone("Europe/Warsaw");
    struct Case {
        CalendarTrigger trigger;
        QTime expected;
    } cases[] = {
        {{2025, 3, 30, 2, 30}, QTime(3, 0)}, // spring forward: 02:00-03:00 does not exist
        {{2025, 3, 30, 3, 30}, QTime(3, 30)},
        {{2025, 10, 26, 2, 30}, QTime(2, 30)}, // fall back: the first of the repeated times
        {{2025, 3, 7, 22, 0}, QTime(22, 0)},
    };
    for (const auto& c : cases) {
        const QDateTime fire = c.trigger.fireDate();
        ASSERT_TRUE(fire.isValid());
        EXPECT_EQ(fire.time(), c.expected) << c.trigger.month << "-" << c.trigger.day;
    }
    // A day that does not exist gives an invalid date; it is not moved forward as a time in the
    // gap is.
    EXPECT_FALSE((CalendarTrigger{2025, 2, 30, 10, 0}).fireDate().isValid());
}

TEST_F(NotificationCenterTest, PendingRequestsAreReplacedByIdentifierAndSurviveARestart)
{
    {
        FreedesktopNotificationCenter center(dbPath(), m_clock);
        const QDateTime tomorrow = m_clock.now().addDays(1);
        EXPECT_TRUE(runTask(center.add(scheduled(QStringLiteral("a"), tomorrow, QStringLiteral("old")))));
        // Same identifier as the request before, so it overwrites that one.
        EXPECT_TRUE(runTask(center.add(scheduled(QStringLiteral("a"), tomorrow, QStringLiteral("new")))));
        EXPECT_TRUE(runTask(center.add(scheduled(QStringLiteral("b"), tomorrow.addDays(1)))));
        EXPECT_TRUE(runTask(center.add(scheduled(QStringLiteral("c"), tomorrow.addDays(2)))));
        // The unknown identifier must not hinder the removal of c.
        center.removePendingRequests({QStringLiteral("c"), QStringLiteral("unknown")});
    }
    FreedesktopNotificationCenter reopened(dbPath(), m_clock);
    const auto pending = reopened.pendingRequests();
    // Of four requests added, one replaced another and one was removed, which leaves a and b.
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].identifier, QStringLiteral("a"));
    EXPECT_EQ(pending[0].body, QStringLiteral("new"));
    EXPECT_EQ(pending[1].identifier, QStringLiteral("b"));
}

TEST_F(NotificationCenterTest, AuthorisationFollowsWhetherAServerAnswersAndIsRemembered)
{
    if (!QDBusConnection::sessionBus().isConnected())
        ZELM_SKIP_MISSING() << "no session bus";
    {
        FreedesktopNotificationCenter center(dbPath(), m_clock);
        EXPECT_EQ(runTask(center.authorizationStatus()), NotificationAuthorizationStatus::notDetermined);
        EXPECT_FALSE(runTask(center.requestAuthorization())); // nobody answers yet
        // Denied is not the last word: the next request for authorisation succeeds once a server
        // is on the bus.
        EXPECT_EQ(runTask(center.authorizationStatus()), NotificationAuthorizationStatus::denied);
        FakeNotificationServer server;
        ASSERT_TRUE(server.registerOnBus());
        EXPECT_TRUE(runTask(center.requestAuthorization()));
    }
    FreedesktopNotificationCenter reopened(dbPath(), m_clock);
    EXPECT_EQ(runTask(reopened.authorizationStatus()), NotificationAuthorizationStatus::authorized);
}

TEST_F(NotificationCenterTest, DueRequestsAreShownExactlyOnceAcrossARestart)
{
    if (!QDBusConnection::sessionBus().isConnected())
        ZELM_SKIP_MISSING() << "no session bus";
    FakeNotificationServer server;
    ASSERT_TRUE(server.registerOnBus());
    {
        FreedesktopNotificationCenter center(dbPath(), m_clock);
        EXPECT_TRUE(runTask(center.add(scheduled(QStringLiteral("soon"), m_clock.now().addSecs(3600),
                                                 QStringLiteral("Today you saved 36 seconds of typing with Zelm.")))));
        EXPECT_TRUE(runTask(center.add(scheduled(QStringLiteral("later"), m_clock.now().addDays(1)))));
        // Nothing is due at 21:00, as the sooner request waits for 22:00.
        center.fireDueRequests();
        QCoreApplication::processEvents();
        EXPECT_TRUE(server.shown.isEmpty());
    }
    // The clock goes from 21:00 to 23:00, past the trigger of "soon" but not that of "later", due
    // at 21:00 the next day.
    m_clock.advanceMs(2 * 3600 * 1000); // the application was not running when it came due
    {
        FreedesktopNotificationCenter center(dbPath(), m_clock);
        // Opening the centre is enough to show an overdue request. The call to fireDueRequests
        // comes only afterwards, to prove that a second pass does not show it again.
        ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
        center.fireDueRequests();
        EXPECT_EQ(center.pendingRequests().size(), 1u);
    }
    FreedesktopNotificationCenter again(dbPath(), m_clock);
    again.fireDueRequests();
    QCoreApplication::processEvents();
    // A repeated notification would come over the bus with a delay, so it gets time to arrive
    // before the count.
    zelm::test::spin(std::chrono::milliseconds(200));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].appName, QStringLiteral("Zelm"));
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Your Zelm day"));
    EXPECT_EQ(server.shown[0].body, QStringLiteral("Today you saved 36 seconds of typing with Zelm."));
}

TEST_F(NotificationCenterTest, ImmediateRequestsAreShownAndNotKept)
{
    if (!QDBusConnection::sessionBus().isConnected())
        ZELM_SKIP_MISSING() << "no session bus";
    FakeNotificationServer server;
    ASSERT_TRUE(server.registerOnBus());
    FreedesktopNotificationCenter center(dbPath(), m_clock);
    EXPECT_TRUE(runTask(center.add({QStringLiteral("x"), QStringLiteral("Dictation Error"), QStringLiteral("boom")})));
    // The server has the notification by the time add has finished, so there is nothing to wait
    // for.
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown[0].summary, QStringLiteral("Dictation Error"));
    EXPECT_TRUE(center.pendingRequests().empty());
}

TEST(NotificationCenterStore, AnUnopenableDatabaseRefusesRequestsWithoutCrashing)
{
    FakeClock clock;
    // Folders cannot be created under /proc even by root, so the database fails to open whoever
    // runs the test.
    FreedesktopNotificationCenter center(QStringLiteral("/proc/zelm-no-such/notifications.sqlite"), clock);
    EXPECT_FALSE(runTask(center.add(scheduled(QStringLiteral("a"), clock.now().addDays(1)))));
    EXPECT_TRUE(center.pendingRequests().empty());
    // Without a database these calls have nothing to act on; the test passes if they simply
    // return.
    center.removePendingRequests({QStringLiteral("a")});
    center.fireDueRequests();
}
