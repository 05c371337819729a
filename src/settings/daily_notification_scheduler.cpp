/*
 * Turns stored word counts into one dated summary notification per day. reschedule() checks
 * permission, clears the requests it may have left before, reads the reminder time and counts from
 * the group suite, and adds a request for each day whose time is still ahead. Since the text is
 * computed at that moment, later counts show up only after another reschedule(). setReminderTime()
 * stores the new time first and then runs the same path.
 */
#include "settings/daily_notification_scheduler.h"

#include "platform/clock/clock.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/user_notification_center.h"

#include <QLocale>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace zelm {

namespace {

const QString kWordsByDay = QStringLiteral("stats.wordsByDay");
const QString kTitle = QStringLiteral("Your Zelm day");
// Bounds a count before it is multiplied by 12: the largest product, 1.2e16, is far inside the
// range of qint64.
constexpr qint64 kMaxWords = 1'000'000'000'000'000;

// The stored integer when it is one in range, else the fallback.
int storedInteger(const UserDefaults& defaults, const QString& key, int max, int fallback)
{
    const QVariant value = defaults.object(key);
    if (!UserDefaults::isInteger(value))
        return fallback;
    const qint64 stored = value.toLongLong();
    // Out-of-range values are replaced, not clamped: a stored hour of 24 gives the fallback, not
    // 23.
    return stored >= 0 && stored <= max ? int(stored) : fallback;
}

// Words per day key, or nothing when any count is not an integer.
QHash<QString, qint64> wordsByDay(const UserDefaults& defaults)
{
    QHash<QString, qint64> words;
    const auto map = defaults.dictionary(kWordsByDay);
    if (!map)
        return words;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        // A single bad value discards the counts already gathered, so the caller sees an empty
        // table and each day counts as 0.
        if (!UserDefaults::isInteger(it.value()))
            return {};
        words.insert(it.key(), it.value().toLongLong());
    }
    return words;
}

// The statistics write Gregorian "yyyy-MM-dd" keys; QDate is Gregorian whatever the user's locale.
QString dayKey(const QDate& day)
{
    // The C locale keeps the digits ASCII, so the key matches the stored one on a device set to
    // other numerals.
    return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

} // namespace

DailyNotificationScheduler::DailyNotificationScheduler(UserNotificationCenter& center, DefaultsSuites& suites,
                                                       Clock& clock, QObject* parent)
    : QObject(parent)
    , m_center(center)
    , m_suites(suites)
    , m_clock(clock)
{
}

DailyNotificationScheduler& DailyNotificationScheduler::shared()
{
    static auto* scheduler
        = new DailyNotificationScheduler(UserNotificationCenter::shared(), DefaultsSuites::shared(), Clock::system());
    return *scheduler;
}

DailyNotificationScheduler::Reminder DailyNotificationScheduler::storedReminder() const
{
    Reminder reminder;
    // Hour and minute fall back separately, so a bad minute does not lose a good hour. Without a
    // group suite the reminder is 22:00.
    if (const auto group = m_suites.group()) {
        reminder.hour = storedInteger(*group, reminderHourKey, 23, kDefaultHour);
        reminder.minute = storedInteger(*group, reminderMinuteKey, 59, kDefaultMinute);
    }
    return reminder;
}

QString DailyNotificationScheduler::durationText(qint64 seconds)
{
    // Whole units, rounded down: 150 seconds read as 2 minutes, 3599 as 59 minutes.
    if (seconds < 60)
        return QString::number(seconds) + QStringLiteral(" seconds");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral(" minutes");
    return QString::number(seconds / 3600) + QStringLiteral(" hours");
}

QString DailyNotificationScheduler::summaryBody(qint64 seconds)
{
    // Negative totals land here too, along with days that have no words.
    if (seconds < 1)
        return QStringLiteral("You could have saved about ") + QString::number(1) + QStringLiteral(" minutes")
            + QStringLiteral(" today. Try Zelm tomorrow.");
    return QStringLiteral("Today you saved ") + durationText(seconds) + QStringLiteral(" of typing with Zelm.");
}

QDateTime DailyNotificationScheduler::reminderTime() const
{
    const Reminder reminder = storedReminder();
    const QDateTime now = m_clock.now().toLocalTime();
    const CalendarTrigger today{now.date().year(), now.date().month(), now.date().day(), reminder.hour,
                                reminder.minute};
    const QDateTime time = today.fireDate();
    // Callers get a usable time even when no valid fire date can be formed.
    return time.isValid() ? time : now;
}

QCoro::Task<void> DailyNotificationScheduler::setReminderTime(QDateTime time)
{
    QPointer<DailyNotificationScheduler> self(this);
    const QTime local = time.toLocalTime().time();
    if (const auto group = m_suites.group()) {
        // An invalid time stores the default hour and minute. Both values are written before
        // reschedule(), which reads them back from the suite.
        group->set(reminderHourKey, qint64(local.isValid() ? local.hour() : kDefaultHour));
        group->set(reminderMinuteKey, qint64(local.isValid() ? local.minute() : kDefaultMinute));
    }
    co_await reschedule();
    Q_UNUSED(self);
}

QCoro::Task<void> DailyNotificationScheduler::reschedule()
{
    // The object may be destroyed while the coroutine is suspended, so each co_await below is
    // followed by a check of this pointer before a member is touched.
    QPointer<DailyNotificationScheduler> self(this);
    const NotificationAuthorizationStatus status = co_await m_center.authorizationStatus();
    if (!self)
        co_return;
    if (status != NotificationAuthorizationStatus::authorized && status != NotificationAuthorizationStatus::provisional)
        co_return;

    QStringList identifiers;
    // Covers offsets 0 to 30, 31 identifiers in all, including days the loop below may skip;
    // otherwise an old request could survive for a day that gets no new one.
    for (int d = 0; d <= kDaysAhead; ++d)
        identifiers.append(identifierPrefix + QString::number(d));
    m_center.removePendingRequests(identifiers);

    // Read once, after the wait for permission, so that all days are counted from the same date
    // even if midnight passes while requests are being added.
    const QDateTime now = m_clock.now().toLocalTime();
    Reminder reminder;
    QHash<QString, qint64> words;
    if (const auto group = m_suites.group()) {
        reminder = storedReminder();
        words = wordsByDay(*group);
    }

    for (int d = 0; d <= kDaysAhead; ++d) {
        const QDate day = now.date().addDays(d);
        if (!day.isValid())
            continue;
        // A reminder time that a daylight-saving gap skips fires at the first moment after the gap.
        const QDateTime fireDate
            = CalendarTrigger{day.year(), day.month(), day.day(), reminder.hour, reminder.minute}.fireDate();
        // Planning at 22:05 with a reminder at 22:00 skips today and starts with tomorrow.
        if (!fireDate.isValid() || fireDate <= now)
            continue;
        // 1.2 s per word in whole numbers, so no count lands a hair below its exact value.
        const qint64 count = std::clamp<qint64>(words.value(dayKey(day), 0), -kMaxWords, kMaxWords);
        // 125 words give 1500 / 10 = 150 seconds. A day without an entry, as future days normally
        // are, gives 0 and so the text for no savings.
        const qint64 seconds = count * 12 / 10;

        NotificationRequest request;
        // The number is the offset from the day of planning, not a date, so the same identifiers
        // come round on every run and can be removed by name.
        request.identifier = identifierPrefix + QString::number(d);
        request.title = kTitle;
        request.body = summaryBody(seconds);
        request.defaultSound = true;
        // Built from the resolved fire date and not from the stored hour and minute, so a time
        // moved past a daylight-saving gap is what gets registered.
        request.trigger = CalendarTrigger{fireDate.date().year(), fireDate.date().month(), fireDate.date().day(),
                                          fireDate.time().hour(), fireDate.time().minute()};
        co_await m_center.add(std::move(request)); // a refused request is skipped
        if (!self)
            co_return;
    }
}

} // namespace zelm
