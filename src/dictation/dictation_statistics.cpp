#include "dictation/dictation_statistics.h"

#include "dictation/voice_note_request.h"
#include "platform/defaults/sqlite_defaults.h"

#include <cmath>
#include <limits>

namespace zelm {

namespace {

const QString kWordsDictated = QStringLiteral("stats.wordsDictated");
const QString kWordsByDay = QStringLiteral("stats.wordsByDay");

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// A stored day count as readers take it: integers as they are, other finite numbers cut to their
// integer part; anything else is no count.
std::optional<qint64> dayCount(const QVariant& value)
{
    if (UserDefaults::isInteger(value))
        return value.toLongLong();
    if (!UserDefaults::isNumber(value))
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    // 2^63 is exactly representable; anything at or past it clamps.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(number));
}

QMap<QString, qint64> dayCounts(const std::optional<QVariantMap>& stored)
{
    QMap<QString, qint64> counts;
    if (!stored)
        return counts;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (const auto count = dayCount(it.value()))
            counts.insert(it.key(), *count);
    }
    return counts;
}

} // namespace

qint64 countDictatedWords(const QString& text)
{
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

QString dictationStatsDayKey(const QDateTime& moment)
{
    return dictationStatsDayKey(moment.toLocalTime().date());
}

QString dictationStatsDayKey(QDate date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

void addDictatedWords(qint64 count, const QString& dayKey, UserDefaults& store)
{
    store.set(kWordsDictated, saturatingAdd(store.integer(kWordsDictated), count));
    // Only the day's entry is read and written: a year of history stays as it is stored, and an
    // odd value among it costs nothing, as readers pass over it.
    const qint64 today = dayCount(store.dictionaryMember(kWordsByDay, dayKey)).value_or(0);
    store.setDictionaryMember(kWordsByDay, dayKey, saturatingAdd(today, count));
}

namespace {
void recordDictatedWordsIn(qint64 count, UserDefaults& standard, const std::shared_ptr<UserDefaults>& group,
                           const Clock& clock, NotificationCenter& center)
{
    if (count <= 0)
        return;
    const QString dayKey = dictationStatsDayKey(clock.now());
    addDictatedWords(count, dayKey, standard);
    if (group)
        addDictatedWords(count, dayKey, *group);
    center.post(NotificationName::dictationStatisticsDidChange);
}
} // namespace

void recordDictatedWords(qint64 count, DefaultsSuites& suites, const Clock& clock, NotificationCenter& center)
{
    if (count > 0)
        recordDictatedWordsIn(count, suites.standard(), suites.group(), clock, center);
}

void recordDictatedWords(qint64 count)
{
    // Written between a dictation's two requests: the group suite's connection is kept.
    SqliteDefaultsSuites& suites = SqliteDefaultsSuites::userSuites();
    if (count > 0)
        recordDictatedWordsIn(count, suites.standard(), suites.keptGroup(), Clock::system(), NotificationCenter::shared());
}

DictationStatistics readDictationStatistics(const UserDefaults& store)
{
    DictationStatistics statistics;
    statistics.wordsByDay = dayCounts(store.dictionary(kWordsByDay));
    statistics.wordsDictated = store.integer(kWordsDictated);
    return statistics;
}

DictationStatistics loadDictationStatistics(DefaultsSuites& suites)
{
    DictationStatistics merged = readDictationStatistics(suites.standard());
    DictationStatistics group;
    // Read each time a screen shows them: an open connection spares the milliseconds of opening one.
    if (const auto groupStore = suites.keptGroup())
        group = readDictationStatistics(*groupStore);
    merged.wordsDictated = std::max(merged.wordsDictated, group.wordsDictated);
    for (auto it = group.wordsByDay.cbegin(); it != group.wordsByDay.cend(); ++it)
        merged.wordsByDay[it.key()] = std::max(merged.wordsByDay.value(it.key(), 0), it.value());
    return merged;
}

DictationStatistics loadDictationStatistics()
{
    return loadDictationStatistics(DefaultsSuites::shared());
}

} // namespace zelm
