/*
 * Times loading and updating the dictation statistics over a year of history. fillYear stores the
 * same 365 day keys in the standard and the group suite, and runLoad times the merged read for
 * either kind of storage. The recording benchmark then writes to the disk suites it has filled,
 * with a fake clock that fixes the day. Filling happens before the timed loops.
 */
#include "dictation/dictation_statistics.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/defaults/sqlite_defaults.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using namespace zelm;

// A year of daily counts in both suites, the group one slightly different so merging has work.
void fillYear(DefaultsSuites& suites)
{
    QVariantMap standardDays;
    QVariantMap groupDays;
    const QDate first(2024, 3, 8);
    // 365 days from 8 March 2024 end on 7 March 2025. The counts of both suites agree up to day 88
    // and part at day 89, where one stores 89 and the other 0.
    for (int day = 0; day < 365; ++day) {
        const QString key = dictationStatsDayKey(QDateTime(first.addDays(day), QTime(12, 0)));
        standardDays.insert(key, qint64(day % 97));
        groupDays.insert(key, qint64(day % 89));
    }
    suites.standard().set(QStringLiteral("stats.wordsByDay"), standardDays);
    suites.standard().set(QStringLiteral("stats.wordsDictated"), qint64(20000));
    if (const auto group = suites.group()) {
        group->set(QStringLiteral("stats.wordsByDay"), groupDays);
        group->set(QStringLiteral("stats.wordsDictated"), qint64(18000));
    }
}

void runLoad(benchmark::State& state, DefaultsSuites& suites)
{
    fillYear(suites);
    for (auto _ : state) {
        const DictationStatistics statistics = loadDictationStatistics(suites);
        benchmark::DoNotOptimize(statistics.wordsDictated);
        // Both suites hold the same keys, so a correct merge has 365 days, not 730.
        if (statistics.wordsByDay.size() != 365)
            state.SkipWithError("expected a year of days");
    }
}

void BM_LoadDictationStatistics_Memory(benchmark::State& state)
{
    MemoryDefaultsSuites suites;
    runLoad(state, suites);
}
BENCHMARK(BM_LoadDictationStatistics_Memory);

void BM_LoadDictationStatistics_Disk(benchmark::State& state)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Declared after `dir`, so the suites are destroyed before their folder is deleted.
    SqliteDefaultsSuites suites(dir.path());
    runLoad(state, suites);
}
BENCHMARK(BM_LoadDictationStatistics_Disk)->Unit(benchmark::kMicrosecond);

// One recording on a year of history: a read-modify-write of both suites.
void BM_RecordDictatedWords_Disk(benchmark::State& state)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SqliteDefaultsSuites suites(dir.path());
    fillYear(suites);
    // The last day that fillYear stored, so the recording meets a day that already has a count.
    FakeClock clock(QDateTime(QDate(2025, 3, 7), QTime(12, 0)));
    NotificationCenter center;
    for (auto _ : state)
        recordDictatedWords(3, suites, clock, center);
}
BENCHMARK(BM_RecordDictatedWords_Disk)->Unit(benchmark::kMicrosecond);

} // namespace
