#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

namespace zelm {

class Clock;
class DefaultsSuites;
class UserNotificationCenter;

// Plans the daily summary notifications for today and the next 30 days, each with its text fixed
// when it is planned. Planning again replaces all of them. Main thread only.
class DailyNotificationScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int kDaysAhead = 30;
    static constexpr int kDefaultHour = 22;
    static constexpr int kDefaultMinute = 0;

    DailyNotificationScheduler(UserNotificationCenter& center, DefaultsSuites& suites, Clock& clock,
                               QObject* parent = nullptr);

    static DailyNotificationScheduler& shared();

    const QString identifierPrefix = QStringLiteral("zelm.daily-summary.");
    const QString appGroup = QStringLiteral("group.app.Zelm");
    const QString reminderHourKey = QStringLiteral("dailySummary.hour");
    const QString reminderMinuteKey = QStringLiteral("dailySummary.minute");

    // Does nothing without permission; otherwise replaces the pending summaries.
    QCoro::Task<void> reschedule();
    // Today at the stored reminder time, second 0.
    QDateTime reminderTime() const;
    // Stores the hour and minute of the time, then plans again.
    QCoro::Task<void> setReminderTime(QDateTime time);

    static QString durationText(qint64 seconds);
    static QString summaryBody(qint64 seconds);

private:
    struct Reminder {
        int hour = kDefaultHour;
        int minute = kDefaultMinute;
    };
    Reminder storedReminder() const;

    UserNotificationCenter& m_center;
    DefaultsSuites& m_suites;
    Clock& m_clock;
};

} // namespace zelm
