/*
 * Checks how daily summary notifications are worded, planned and delivered. Most tests put word
 * counts or a reminder time into in-memory defaults, set a fake clock, run the planning task to
 * its end and compare the requests left in a fake notification center, keyed by identifier. The
 * last test swaps that center for the freedesktop one, backed by a database file, and receives its
 * calls through a small server object on the session bus. Planning reads both the defaults and the
 * clock, so a test sets them before it plans.
 */
#include "common/missing.h"
#include "common/scoped_time_zone.h"
#include "common/run_task.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/notifications/fake_user_notification_center.h"
#include "platform/notifications/freedesktop_notification_center.h"
#include "settings/daily_notification_scheduler.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QTemporaryDir>

#include <ctime>

using namespace zelm;
using zelm::test::runTask;
using zelm::test::waitUntil;
using zelm::test::ScopedTimeZone;

namespace {

// The same text that summaryBody gives for zero seconds. A planned day without usable word counts
// must carry it.
const QString kInvitation = QStringLiteral("You could have saved about 1 minutes today. Try Zelm tomorrow.");

// Records the notifications it is asked to show, on the session bus of the test run.
class SummaryNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The name is released before the object, the reverse of registration, so the name never
    // points at a path that is already empty.
    ~SummaryNotificationServer() override
    {
        if (m_registered) {
            QDBusConnection::sessionBus().unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            QDBusConnection::sessionBus().unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
    }
    bool registerOnBus()
    {
        auto bus = QDBusConnection::sessionBus();
        // The object goes first, so a caller that sees the name can already reach the path.
        // registerService returns false when another process owns the name, and then the delivery
        // test stops at its assertion.
        m_registered = bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                          QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
        return m_registered;
    }
    QStringList bodies;

public Q_SLOTS:
    // The parameter types must stay as they are: Qt derives the D-Bus signature from them, and a
    // call with the standard Notify arguments would no longer find this slot. Only bodies under
    // the summary title are kept, so other notifications do not disturb the counts.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        if (summary == QStringLiteral("Your Zelm day"))
            bodies.append(body);
        return uint(bodies.size());
    }
    // Qt sends the return value as the first reply argument and the non-const reference parameters
    // as the ones after it, which gives the four strings a caller of this method expects.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = version = specVersion = QStringLiteral("1");
        return QStringLiteral("zelm-tests");
    }

private:
    bool m_registered = false;
};

// Gives each test its own defaults, center and clock. The scheduler is built from the other three,
// so it is declared last: members are constructed in order of declaration and destroyed in
// reverse.
class SchedulerTest : public ::testing::Test {
protected:
    // Returns once the planning task has finished, so the center can be inspected straight after
    // it.
    void plan() { runTask(scheduler.reschedule()); }
    std::map<QString, NotificationRequest> pendingById() const
    {
        std::map<QString, NotificationRequest> byId;
        // emplace keeps the first of two requests with the same identifier, so the size of this
        // map counts identifiers. Use center.pendingRequests().size() where a repeated request
        // must show.
        for (const auto& r : center.pendingRequests())
            byId.emplace(r.identifier, r);
        return byId;
    }
    // Replaces the whole map of words by day, so days from an earlier call are gone.
    void storeWords(const QVariantMap& words) { suites.groupMemory().set(QStringLiteral("stats.wordsByDay"), words); }

    MemoryDefaultsSuites suites;
    FakeUserNotificationCenter center;
    // One hour before the default reminder time of 22:00, so today still belongs to a fresh plan.
    FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(21, 0))};
    DailyNotificationScheduler scheduler{center, suites, clock};
};

} // namespace

// Units are cut off, not rounded: 3598 seconds is 59.97 minutes and reads as 59, and 7199 seconds
// is almost two hours and reads as 1. Zero and negative durations give the invitation, and the
// unit word stays plural even for 1.
TEST(DailySummaryTexts, DurationsUseWholeUnitsAndPluralWords)
{
    struct Case {
        qint64 seconds;
        const char* body;
    } cases[] = {
        {0, "You could have saved about 1 minutes today. Try Zelm tomorrow."},
        {-5, "You could have saved about 1 minutes today. Try Zelm tomorrow."},
        {1, "Today you saved 1 seconds of typing with Zelm."},
        {59, "Today you saved 59 seconds of typing with Zelm."},
        {60, "Today you saved 1 minutes of typing with Zelm."},
        {3598, "Today you saved 59 minutes of typing with Zelm."},
        {3600, "Today you saved 1 hours of typing with Zelm."},
        {7199, "Today you saved 1 hours of typing with Zelm."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DailyNotificationScheduler::summaryBody(c.seconds), QLatin1String(c.body)) << c.seconds;
}

TEST_F(SchedulerTest, PlansTodayAndThirtyDaysWithTheDaysWords)
{
    // The counts sit on the unit boundaries at 1.2 seconds a word: 30 words give 36 seconds, 50
    // give exactly one minute, 3000 give exactly one hour, and 2999 give 3598.8, which is cut to
    // 3598 and shown as 59 minutes.
    storeWords({{"2025-03-07", qint64(30)}, {"2025-03-08", qint64(2999)}, {"2025-03-09", qint64(50)},
                {"2025-03-10", qint64(3000)}, {"2025-03-11", qint64(1)}});
    plan();
    const auto pending = pendingById();
    // Offsets 0 to 30, both included: today and the thirty days after it.
    ASSERT_EQ(pending.size(), 31u);
    const struct {
        int offset;
        CalendarTrigger trigger;
        const char* body;
    } expected[] = {
        {0, {2025, 3, 7, 22, 0}, "Today you saved 36 seconds of typing with Zelm."},
        {1, {2025, 3, 8, 22, 0}, "Today you saved 59 minutes of typing with Zelm."},
        {2, {2025, 3, 9, 22, 0}, "Today you saved 1 minutes of typing with Zelm."},
        {3, {2025, 3, 10, 22, 0}, "Today you saved 1 hours of typing with Zelm."},
        {4, {2025, 3, 11, 22, 0}, "Today you saved 1 seconds of typing with Zelm."},
        {5, {2025, 3, 12, 22, 0}, nullptr},
        {30, {2025, 4, 6, 22, 0}, nullptr},
    };
    for (const auto& e : expected) {
        const auto it = pending.find(QStringLiteral("zelm.daily-summary.%1").arg(e.offset));
        ASSERT_NE(it, pending.end()) << e.offset;
        const NotificationRequest& r = it->second;
        EXPECT_EQ(r.title, QStringLiteral("Your Zelm day"));
        EXPECT_TRUE(r.defaultSound);
        EXPECT_EQ(r.trigger, e.trigger) << e.offset;
        EXPECT_EQ(r.body, e.body ? QString::fromUtf8(e.body) : kInvitation) << e.offset;
    }
}

TEST_F(SchedulerTest, TodayIsLeftOutOnceItsReminderTimeHasPassed)
{
    // 22:00 itself already counts as passed: a reminder is planned for today only while its time
    // is still ahead. The other days keep their offsets, so tomorrow is still number 1.
    for (const QTime now : {QTime(22, 0), QTime(23, 0)}) {
        clock.setNow(QDateTime(QDate(2025, 3, 7), now));
        plan();
        const auto pending = pendingById();
        EXPECT_EQ(pending.size(), 30u);
        EXPECT_FALSE(pending.count(QStringLiteral("zelm.daily-summary.0")));
        EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.1")).trigger, (CalendarTrigger{2025, 3, 8, 22, 0}));
    }
}

TEST_F(SchedulerTest, WithoutPermissionNothingIsRemovedOrAdded)
{
    // Number 3 lies within the range that planning covers, so a plan that went ahead would replace
    // this request and its old text.
    const NotificationRequest existing{QStringLiteral("zelm.daily-summary.3"), QStringLiteral("old"),
                                       QStringLiteral("old"), true, CalendarTrigger{2025, 3, 10, 22, 0}};
    for (auto status : {NotificationAuthorizationStatus::notDetermined, NotificationAuthorizationStatus::denied,
                        NotificationAuthorizationStatus::ephemeral}) {
        center.setStatus(status);
        // Added again on each pass under the same identifier, which replaces the earlier copy;
        // that is why the count below stays at one.
        runTask(center.add(existing));
        plan();
        ASSERT_EQ(center.pendingRequests().size(), 1u);
        EXPECT_EQ(center.pendingRequests()[0], existing);
        EXPECT_EQ(center.authorizationRequests(), 0); // planning never asks
    }
    center.setStatus(NotificationAuthorizationStatus::provisional);
    plan();
    // Provisional permission is enough to plan. The old number 3 gives way to a new one, so the
    // total is 31 and not 32.
    EXPECT_EQ(center.pendingRequests().size(), 31u);
}

TEST_F(SchedulerTest, MalformedStoredValuesFallBackToDefaults)
{
    auto& group = suites.groupMemory();
    // The hour is text and the minute is above 59, so neither is used and the trigger stays at
    // 22:00.
    group.set(QStringLiteral("dailySummary.hour"), QStringLiteral("7"));
    group.set(QStringLiteral("dailySummary.minute"), qint64(75));
    // One value of the wrong type discards the whole map: today's 30 is valid, yet today's body
    // below is the invitation.
    storeWords({{"2025-03-07", qint64(30)}, {"2025-03-08", QStringLiteral("12")}});
    plan();
    auto pending = pendingById();
    ASSERT_EQ(pending.size(), 31u);
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.0")).trigger, (CalendarTrigger{2025, 3, 7, 22, 0}));
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.0")).body, kInvitation);

    // No group suite: 22:00 and no words, whatever the suite holds.
    group.set(QStringLiteral("dailySummary.hour"), qint64(9));
    storeWords({{"2025-03-07", qint64(30)}});
    suites.setGroupAvailable(false);
    plan();
    pending = pendingById();
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.0")).trigger, (CalendarTrigger{2025, 3, 7, 22, 0}));
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.0")).body, kInvitation);
}

TEST_F(SchedulerTest, SettingTheReminderTimeStoresItAndPlansAgainWithoutDuplicates)
{
    plan();
    // Only the hour and minute count. The date and the 45 seconds are dropped, and reminderTime()
    // below puts 07:30 on the clock's current day.
    runTask(scheduler.setReminderTime(QDateTime(QDate(2025, 1, 1), QTime(7, 30, 45))));
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dailySummary.hour")), QVariant(qint64(7)));
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dailySummary.minute")), QVariant(qint64(30)));
    EXPECT_EQ(scheduler.reminderTime(), QDateTime(QDate(2025, 3, 7), QTime(7, 30)));
    const auto pending = pendingById();
    EXPECT_EQ(pending.size(), 30u); // today's 07:30 has passed
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.1")).trigger, (CalendarTrigger{2025, 3, 8, 7, 30}));

    // A refused request is skipped; the rest are still planned and nothing throws.
    center.setRefuseAdds(true);
    EXPECT_NO_THROW(plan());
    // The earlier plan is empty too: planning takes the old requests away before it adds new ones,
    // so refused additions leave nothing behind.
    EXPECT_TRUE(center.pendingRequests().empty());
}

TEST_F(SchedulerTest, AReminderInADaylightSavingGapFiresAtTheNextExistingTime)
{
    // Must come before the local times below are built, as they are read in the zone in force.
    ScopedTimeZone zone("Europe/Warsaw");
    clock.setNow(QDateTime(QDate(2025, 3, 29), QTime(12, 0)));
    suites.groupMemory().set(QStringLiteral("dailySummary.hour"), qint64(2));
    suites.groupMemory().set(QStringLiteral("dailySummary.minute"), qint64(30));
    plan();
    const auto pending = pendingById();
    EXPECT_EQ(pending.size(), 30u);
    // On 30 March 2025 Warsaw clocks jump from 02:00 to 03:00, so 02:30 does not exist and the
    // trigger moves to 03:00, not to 03:30. The next day is back at 02:30, so the shift touches
    // that one day only.
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.1")).trigger, (CalendarTrigger{2025, 3, 30, 3, 0}));
    EXPECT_EQ(pending.at(QStringLiteral("zelm.daily-summary.2")).trigger, (CalendarTrigger{2025, 3, 31, 2, 30}));
}

TEST_F(SchedulerTest, AReminderTimeTheClockShowsTwiceMeansTheFirst)
{
    ScopedTimeZone zone("Europe/Warsaw");
    // 2025-10-26 02:30 comes first at 00:30 UTC (summer time), then again at 01:30 UTC.
    const QDateTime first(QDate(2025, 10, 26), QTime(0, 30), Qt::UTC);
    EXPECT_EQ((CalendarTrigger{2025, 10, 26, 2, 30}.fireDate()), first);
    // A day later only winter time applies, one hour ahead of UTC, so 02:30 is 01:30 UTC.
    EXPECT_EQ((CalendarTrigger{2025, 10, 27, 2, 30}.fireDate()), QDateTime(QDate(2025, 10, 27), QTime(1, 30), Qt::UTC));
    suites.groupMemory().set(QStringLiteral("dailySummary.hour"), qint64(2));
    suites.groupMemory().set(QStringLiteral("dailySummary.minute"), qint64(30));
    // 23:00 UTC is already 01:00 on 26 October in Warsaw, so the scheduler's today is the local
    // date and not the UTC one.
    clock.setNow(QDateTime(QDate(2025, 10, 25), QTime(23, 0), Qt::UTC));
    EXPECT_EQ(scheduler.reminderTime(), first);
    // Between the two, today's reminder has passed and is not planned again.
    clock.setNow(QDateTime(QDate(2025, 10, 26), QTime(0, 45), Qt::UTC));
    plan();
    const auto pending = pendingById();
    EXPECT_EQ(pending.size(), 30u);
    EXPECT_EQ(pending.count(QStringLiteral("zelm.daily-summary.0")), 0u);
}

TEST(SchedulerDelivery, ADueSummaryIsShownExactlyOnceAlsoAcrossARestart)
{
    // Without a session bus there is nothing to deliver to, so the test is skipped and not failed.
    if (!QDBusConnection::sessionBus().isConnected())
        ZELM_SKIP_MISSING() << "no session bus";
    // Declared before the centers, so it is still there while each of them delivers.
    SummaryNotificationServer server;
    ASSERT_TRUE(server.registerOnBus());
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("notifications.sqlite"));
    MemoryDefaultsSuites suites;
    suites.groupMemory().set(QStringLiteral("stats.wordsByDay"), QVariantMap{{"2025-03-07", qint64(30)}});
    FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(21, 0))};
    {
        FreedesktopNotificationCenter center(db, clock);
        ASSERT_TRUE(runTask(center.requestAuthorization()));
        DailyNotificationScheduler scheduler(center, suites, clock);
        runTask(scheduler.reschedule());
        // Planning twice must leave 31 requests and not 62. The check below counts the center's
        // own list, where duplicates would show.
        runTask(scheduler.reschedule());
        EXPECT_EQ(center.pendingRequests().size(), 31u);
        clock.advanceMs(61 * 60 * 1000); // 22:01
        center.fireDueRequests();
        ASSERT_TRUE(waitUntil([&] { return server.bodies.size() == 1; }));
        // A second pass at the same time must not show the summary again. The total of one after
        // the restart confirms it.
        center.fireDueRequests();
        runTask(scheduler.reschedule()); // planning after delivery does not bring today back
        EXPECT_EQ(center.pendingRequests().size(), 30u);
    }
    {
        FreedesktopNotificationCenter restarted(db, clock);
        // Leaves time for an unwanted repeat to arrive before the count is checked.
        zelm::test::spin(std::chrono::milliseconds(300));
        EXPECT_EQ(server.bodies.size(), 1);
    }
    // The next summary came due while the application was not running.
    clock.advanceMs(24 * 3600 * 1000);
    FreedesktopNotificationCenter nextDay(db, clock);
    ASSERT_TRUE(waitUntil([&] { return server.bodies.size() == 2; }));
    zelm::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(server.bodies, (QStringList{QStringLiteral("Today you saved 36 seconds of typing with Zelm."), kInvitation}));
    EXPECT_EQ(nextDay.pendingRequests().size(), 29u);
}

#include "daily_notification_scheduler_test.moc"
