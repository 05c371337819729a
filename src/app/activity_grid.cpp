/*
 * Turns word counts stored by day key into the cells of the heat map, and supplies their tints and
 * English texts. ActivityGrid::make finds the first Sunday and the largest count, then gives each
 * day its count and level; activityColor turns a level into a colour for the light or dark
 * appearance. The current date is passed in, so a grid stays as it was built until its owner makes
 * another.
 */
#include "app/activity_grid.h"

#include "app/home_colors.h"
#include "desktop/theme.h"
#include "dictation/dictation_statistics.h"
#include "ui/color.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace zelm {

namespace {

// Dates are named the same way whatever the user's locale: English month and weekday names,
// Gregorian calendar.
QString formatPosixDate(QDate date, const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return date.toString(Qt::ISODate);
    // The date is a calendar day: format its noon in UTC so no zone can move it to another day.
    format.setTimeZone(*icu::TimeZone::getGMT());
    const UDate moment = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString text;
    format.format(moment, text);
    // ICU and Qt both hold UTF-16, so the buffer can be read as QChar. The length is passed
    // because getBuffer() does not promise a terminating null; QString copies the text before
    // `text` goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

int sundayFirstWeekday(QDate date)
{
    // Sunday: 7 % 7 + 1 = 1. Saturday: 6 % 7 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

// The future test comes first, so a count stored under a later date still leaves the cell clear. A
// ratio on a boundary takes the higher level: 25 of 100 is medium, 75 of 100 is full. A maximum
// below 1 is raised to 1 to keep the division valid.
ActivityLevel activityLevel(qint64 count, qint64 maximum, bool future)
{
    if (future)
        return ActivityLevel::future;
    if (count <= 0)
        return ActivityLevel::none;
    const double ratio = double(count) / double(std::max<qint64>(maximum, 1));
    if (ratio < 0.25)
        return ActivityLevel::low;
    if (ratio < 0.5)
        return ActivityLevel::medium;
    if (ratio < 0.75)
        return ActivityLevel::high;
    return ActivityLevel::full;
}

QColor activityColor(ActivityLevel level, bool dark)
{
    const QColor accent = Theme::accent().resolved(dark);
    switch (level) {
    case ActivityLevel::future:
        return QColor(Qt::transparent);
    case ActivityLevel::none:
        return withOpacity(HomeColors::ink().resolved(dark), 0.07);
    case ActivityLevel::low:
        return withOpacity(accent, 0.30);
    case ActivityLevel::medium:
        return withOpacity(accent, 0.55);
    case ActivityLevel::high:
        return withOpacity(accent, 0.78);
    case ActivityLevel::full:
        return accent;
    }
    return accent;
}

int ActivityGrid::indexOf(QDate date) const
{
    if (!date.isValid() || !start.isValid())
        return -1;
    // Days before the start give a negative offset. Days later in the current week are inside the
    // grid and do have an index.
    const qint64 offset = start.daysTo(date);
    return offset >= 0 && offset < qint64(days.size()) ? int(offset) : -1;
}

qint64 ActivityGrid::maximumOf(const QMap<QString, qint64>& wordsByDay)
{
    // Starting at 1 keeps an empty map, or one with only zeros, usable as a divisor.
    qint64 maximum = 1;
    for (const qint64 count : wordsByDay)
        maximum = std::max(maximum, count);
    return maximum;
}

ActivityGrid ActivityGrid::make(QDate today, const QMap<QString, qint64>& wordsByDay, int weeks)
{
    ActivityGrid grid;
    grid.weeks = std::max(weeks, 0);
    grid.today = today;
    // Back to this week's Sunday, then one week for each earlier column. For Thursday, 5 March
    // 2026 and 53 weeks: 4 days back is 1 March, and 52 * 7 = 364 more is 2 March 2025.
    grid.start = today.addDays(-(sundayFirstWeekday(today) - 1) - qint64(grid.weeks - 1) * kDaysPerWeek);
    grid.maximum = maximumOf(wordsByDay);
    grid.days.reserve(std::size_t(grid.weeks) * kDaysPerWeek);
    for (int i = 0; i < grid.weeks * kDaysPerWeek; ++i) {
        ActivityDay day;
        day.date = grid.start.addDays(i);
        day.key = dictationStatsDayKey(day.date);
        day.count = wordsByDay.value(day.key, 0);
        // Only the rest of the current week can be later than today, so future cells sit at the
        // bottom of the last column.
        day.future = day.date > today;
        day.level = activityLevel(day.count, grid.maximum, day.future);
        grid.days.push_back(std::move(day));
    }
    return grid;
}

QString activityAccessibilityLabel(QDate date, qint64 count)
{
    return formatPosixDate(date, u"MMMM d, yyyy") + QStringLiteral(": ") + QString::number(count)
           + QStringLiteral(" words dictated");
}

QString activityDetailDateText(QDate date)
{
    return formatPosixDate(date, u"EEEE, MMMM d, yyyy");
}

QString activityCountText(qint64 count)
{
    return QString::number(count) + QStringLiteral(" words dictated");
}

} // namespace zelm
