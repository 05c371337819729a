/*
 * Pins down how dictated words are counted, assigned to a calendar day, stored in two defaults
 * suites and read back. Most tests call record(), which runs the write path against in-memory
 * suites, a fake clock and a local notification center; they then compare either the raw stored
 * values or what the readers make of them. Day keys follow the current time zone, so a zone is set
 * before a key is asked for.
 */
#include "common/scoped_time_zone.h"
#include "dictation/dictation_statistics.h"
#include "dictation/voice_note_request.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>
#include <limits>

using namespace zelm;
using zelm::test::ScopedTimeZone;

namespace {

QMap<QString, qint64> days(std::initializer_list<std::pair<const char*, qint64>> entries)
{
    QMap<QString, qint64> map;
    for (const auto& [day, count] : entries)
        map.insert(QString::fromLatin1(day), count);
    return map;
}

class StatisticsTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the center, the context and the two post
    // logs already exist when the observer captures this.
    StatisticsTest()
    {
        center.addObserver(NotificationName::dictationStatisticsDidChange, &context,
                           [this](const Notification& n) {
                               ++posts;
                               postedObjects.append(n.object);
                           });
    }

    void record(qint64 count) { recordDictatedWords(count, suites, clock, center); }

    // Declared first, so the Warsaw zone is in force before the other members are built and lasts
    // until after they are destroyed.
    ScopedTimeZone zone{"Europe/Warsaw"};
    MemoryDefaultsSuites suites;
    // Both references point into suites, which therefore has to be declared above them.
    MemoryDefaults& standard = suites.standardMemory();
    MemoryDefaults& group = suites.groupMemory();
    FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(23, 30), QTimeZone("Europe/Warsaw"))};
    NotificationCenter center;
    QObject context;
    int posts = 0;
    QVariantList postedObjects;
};

} // namespace

TEST(DictationStatsDayKey, UsesTheCurrentTimeZone)
{
    // At 03:30 UTC on 7 March, Los Angeles (UTC-8) has 19:30 and Pago Pago (UTC-11) 16:30 on the
    // 6th, while Tokyo (UTC+9) and Kiritimati (UTC+14) are still on the 7th.
    const QDateTime instant(QDate(2025, 3, 7), QTime(3, 30), Qt::UTC);
    struct Case {
        const char* zone;
        const char* key;
    };
    const Case cases[] = {
        {"UTC", "2025-03-07"},
        {"America/Los_Angeles", "2025-03-06"},
        {"Asia/Tokyo", "2025-03-07"},
        {"Pacific/Kiritimati", "2025-03-07"},
        {"Pacific/Pago_Pago", "2025-03-06"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(dictationStatsDayKey(instant).toStdString(), c.key) << c.zone;
    }
    ScopedTimeZone tokyo("Asia/Tokyo");
    // 15:00 UTC is exactly midnight in Tokyo, so day, month and year all roll over together.
    EXPECT_EQ(dictationStatsDayKey(QDateTime(QDate(2025, 12, 31), QTime(15, 0), Qt::UTC)).toStdString(), "2026-01-01");
    // Years below 1000 are padded to four digits, which keeps the keys in date order when they are
    // sorted as text.
    EXPECT_EQ(dictationStatsDayKey(QDateTime(QDate(987, 1, 2), QTime(12, 0), Qt::UTC)).toStdString(), "0987-01-02");
}

TEST(CountDictatedWords, SplitsAtAnyWhiteSpace)
{
    struct Case {
        QString text;
        qint64 words;
    };
    // A run of white space separates once, and leading or trailing space adds no word. The Unicode
    // row has four separators, among them the no-break space and the line separator, giving five
    // words; Polish letters do not split a word.
    const Case cases[] = {
        {"Hello,  world\nagain", 3},
        {"", 0},
        {" \t\n ", 0},
        {"  one  ", 1},
        {QString::fromUtf8("a\u00a0b\u2028c\u3000d\re"), 5},
        {QString::fromUtf8("zażółć gęślą jaźń"), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(countDictatedWords(c.text), c.words) << c.text.toStdString();
}

TEST_F(StatisticsTest, NothingOrLessRecordsNothing)
{
    record(0);
    record(-4);
    // Counting writes, rather than comparing values, also catches a write that stores an unchanged
    // total.
    EXPECT_EQ(standard.writeCount(), 0);
    EXPECT_EQ(group.writeCount(), 0);
    EXPECT_EQ(posts, 0);
}

TEST_F(StatisticsTest, FirstRecordingCreatesBothKeysInBothSuitesAndPosts)
{
    record(7);
    for (MemoryDefaults* store : {&standard, &group}) {
        // The list comparison is ordered: the total is written first, then the day map, once per
        // suite.
        EXPECT_EQ(store->writtenKeys(), (QStringList{"stats.wordsDictated", "stats.wordsByDay"}));
        EXPECT_EQ(store->object("stats.wordsDictated"), QVariant(qint64(7)));
        EXPECT_EQ(store->object("stats.wordsByDay"), QVariant(QVariantMap{{"2025-03-07", qint64(7)}}));
    }
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(postedObjects.at(0).isValid());
}

TEST_F(StatisticsTest, SameDayAddsUpAndLocalMidnightStartsANewDay)
{
    record(3);
    record(4);
    // In UTC it is now 23:00, still 7 March, so a key taken in UTC would put all 12 words under
    // one day.
    clock.advanceMs(30 * 60 * 1000); // 00:00 in Warsaw
    record(5);
    const DictationStatistics expected{12, days({{"2025-03-07", 7}, {"2025-03-08", 5}})};
    EXPECT_EQ(readDictationStatistics(standard), expected);
    EXPECT_EQ(readDictationStatistics(group), expected);
    EXPECT_EQ(posts, 3);
}

TEST_F(StatisticsTest, OddDayValuesAreReadLeniently)
{
    // Numbers are cut towards zero, so 2.9 gives 2 and -1.5 gives -1. The string, the bool, the
    // list and NaN are dropped without disturbing their neighbours.
    standard.set("stats.wordsByDay", QVariantMap{{"2025-03-01", 4},
                                                 {"2025-03-02", "x"},
                                                 {"2025-03-03", 2.9},
                                                 {"2025-03-04", true},
                                                 {"2025-03-05", QVariantList{1}},
                                                 {"2025-03-06", std::numeric_limits<double>::quiet_NaN()},
                                                 {"2025-03-07", -1.5}});
    standard.set("stats.wordsDictated", 2.5);
    const DictationStatistics read = readDictationStatistics(standard);
    EXPECT_EQ(read.wordsDictated, 2);
    EXPECT_EQ(read.wordsByDay, days({{"2025-03-01", 4}, {"2025-03-03", 2}, {"2025-03-07", -1}}));

    EXPECT_EQ(readDictationStatistics(group), DictationStatistics{});
    group.set("stats.wordsByDay", "not a map");
    // The total is read more loosely than the days: a numeric string counts as 12, and a day value
    // that is not a map gives an empty history.
    group.set("stats.wordsDictated", "12");
    EXPECT_EQ(readDictationStatistics(group), (DictationStatistics{12, {}}));
}

TEST_F(StatisticsTest, OneOddDayValueDoesNotWipeTheHistory)
{
    standard.set("stats.wordsDictated", 9);
    standard.set("stats.wordsByDay", QVariantMap{{"2025-03-01", 4}, {"2025-03-02", "x"}, {"2025-03-03", 2.5},
                                                 {"2025-03-07", 1}});
    // Each suite is updated from its own content: standard goes from 1 to 4 for today, while group
    // has no usable map and starts a new one with 3.
    group.set("stats.wordsByDay", "garbage");
    record(3);
    // The other days stay as stored; readers pass over the odd one and cut the fraction.
    EXPECT_EQ(standard.object("stats.wordsByDay"), QVariant(QVariantMap{{"2025-03-01", 4}, {"2025-03-02", "x"},
                                                                        {"2025-03-03", 2.5}, {"2025-03-07", qint64(4)}}));
    EXPECT_EQ(readDictationStatistics(standard).wordsByDay,
              days({{"2025-03-01", 4}, {"2025-03-03", 2}, {"2025-03-07", 4}}));
    EXPECT_EQ(standard.object("stats.wordsDictated"), QVariant(qint64(12)));
    EXPECT_EQ(group.object("stats.wordsByDay"), QVariant(QVariantMap{{"2025-03-07", qint64(3)}}));
}

TEST_F(StatisticsTest, CountsSaturateInsteadOfOverflowing)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    standard.set("stats.wordsDictated", max - 1);
    standard.set("stats.wordsByDay", QVariantMap{{"2025-03-07", max}});
    // Adding 5 would overflow both the total (max - 1) and the day (already max); each stops at
    // max.
    record(5);
    EXPECT_EQ(readDictationStatistics(standard), (DictationStatistics{max, days({{"2025-03-07", max}})}));
}

TEST_F(StatisticsTest, LoadTakesTheLargerValuesOfBothSuites)
{
    standard.set("stats.wordsDictated", 120);
    standard.set("stats.wordsByDay", QVariantMap{{"2025-03-06", 11}, {"2025-03-07", 5}});
    group.set("stats.wordsDictated", 80);
    group.set("stats.wordsByDay", QVariantMap{{"2025-03-07", 9}, {"2025-03-08", 4}});
    // Suites are merged by maximum, not by sum: 7 March takes 9 from 5 and 9, and a day held by
    // one suite survives. The total is merged separately, so it stays 120 though the days add up
    // to 24.
    EXPECT_EQ(loadDictationStatistics(suites),
              (DictationStatistics{120, days({{"2025-03-06", 11}, {"2025-03-07", 9}, {"2025-03-08", 4}})}));

    group.set("stats.wordsDictated", 300);
    EXPECT_EQ(loadDictationStatistics(suites).wordsDictated, 300);
}

TEST_F(StatisticsTest, WithoutTheGroupSuiteOnlyTheStandardOneCounts)
{
    suites.setGroupAvailable(false);
    group.set("stats.wordsDictated", 1000);
    // The set() above is itself a write, so the log is emptied before the recording is measured.
    group.clearWriteLog();
    record(6);
    EXPECT_EQ(group.writeCount(), 0);
    EXPECT_EQ(posts, 1);
    // The 1000 still stored in the group is not read either; the total is just the 6 new words.
    EXPECT_EQ(loadDictationStatistics(suites), (DictationStatistics{6, days({{"2025-03-07", 6}})}));
}
