#pragma once

#include "platform/clock/clock.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notification_center/notification_center.h"

#include <QDateTime>
#include <QMap>
#include <QString>

namespace zelm {

// Words dictated in total and per day ("yyyy-MM-dd", local time), as readers see them.
struct DictationStatistics {
    qint64 wordsDictated = 0;
    QMap<QString, qint64> wordsByDay;

    bool operator==(const DictationStatistics&) const = default;
};

// Readers derive the time saved from the total.
inline constexpr double kSecondsSavedPerWord = 1.2;

// The words of a text: the pieces between runs of white space, line breaks included.
qint64 countDictatedWords(const QString& text);

// The day key of a moment in the machine's current time zone, Gregorian, ASCII digits.
QString dictationStatsDayKey(const QDateTime& moment);
// The day key of a calendar date.
QString dictationStatsDayKey(QDate date);

// Adds count to the total and to the day's entry of one store, leaving the other days as they
// are stored. A day's stored count that is not a number counts as 0; a fractional one is cut to
// its integer part. Counts saturate at the largest qint64.
void addDictatedWords(qint64 count, const QString& dayKey, UserDefaults& store);

// Adds the words of one finished dictation to both suites (the group one when it opens) and
// posts "zelm.dictationStatistics.didChange". A count of 0 or less does nothing.
void recordDictatedWords(qint64 count, DefaultsSuites& suites, const Clock& clock, NotificationCenter& center);
void recordDictatedWords(qint64 count);

DictationStatistics readDictationStatistics(const UserDefaults& store);

// Both suites merged: the larger total, and per day the larger count.
DictationStatistics loadDictationStatistics(DefaultsSuites& suites);
DictationStatistics loadDictationStatistics();

} // namespace zelm
