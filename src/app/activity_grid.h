#pragma once

#include <QColor>
#include <QDate>
#include <QMap>
#include <QString>

#include <vector>

namespace zelm {

// The weekday as the heat map's rows count it: 1 for Sunday through 7 for Saturday. (Qt's
// QDate::dayOfWeek() counts Monday as 1 and Sunday as 7.)
int sundayFirstWeekday(QDate date);

// How strongly a day is tinted, from its share of the busiest stored day.
enum class ActivityLevel { future, none, low, medium, high, full };

// Future days are clear; others are graded by count / maximum at 0.25, 0.5 and 0.75.
ActivityLevel activityLevel(qint64 count, qint64 maximum, bool future);
QColor activityColor(ActivityLevel level, bool dark);

struct ActivityDay {
    QDate date;
    QString key; // the statistics' day key
    qint64 count = 0;
    bool future = false;
    ActivityLevel level = ActivityLevel::none;
};

// The days of the past year, one column per week (Sunday at the top), the current week last.
// Built on calendar dates, so a daylight-saving change never shifts a day.
struct ActivityGrid {
    static constexpr int kDaysPerWeek = 7;
    static constexpr int kWeeks = 53;

    int weeks = 0;
    QDate today;
    QDate start; // the Sunday that begins the first column
    qint64 maximum = 1;
    std::vector<ActivityDay> days; // week by week: index = week * 7 + day

    int indexOf(int week, int day) const { return week * kDaysPerWeek + day; }
    // The cell of a date, or -1 outside the grid.
    int indexOf(QDate date) const;

    static ActivityGrid make(QDate today, const QMap<QString, qint64>& wordsByDay, int weeks = kWeeks);
    // The largest stored count, any day (older than the grid too); 1 below 2.
    static qint64 maximumOf(const QMap<QString, qint64>& wordsByDay);
};

// "March 5, 2026: 12 words dictated".
QString activityAccessibilityLabel(QDate date, qint64 count);
// "Thursday, March 5, 2026".
QString activityDetailDateText(QDate date);
// "12 words dictated", for every count.
QString activityCountText(qint64 count);

} // namespace zelm
