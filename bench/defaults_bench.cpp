#include "platform/defaults/sqlite_defaults.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace zelm;

namespace {

// The group suite in a real file in a temporary folder, as the stores use it.
struct GroupSuite {
    QTemporaryDir dir;
    SqliteDefaultsSuites suites{dir.path() + QStringLiteral("/zelm/defaults")};
};

// One write through a held handle (the hand-off heartbeat's pattern). The value alternates so
// that every write really changes the row.
void BM_GroupDefaultsWrite(benchmark::State& state)
{
    GroupSuite fixture;
    const auto group = fixture.suites.group();
    qint64 i = 0;
    for (auto _ : state)
        group->set(QStringLiteral("dictation.heartbeat"), 1718000000.0 + double(++i % 2));
}
BENCHMARK(BM_GroupDefaultsWrite);

void BM_GroupDefaultsRead(benchmark::State& state)
{
    GroupSuite fixture;
    const auto group = fixture.suites.group();
    group->set(QStringLiteral("dictation.state"), QStringLiteral("recording"));
    for (auto _ : state)
        benchmark::DoNotOptimize(group->string(QStringLiteral("dictation.state")));
}
BENCHMARK(BM_GroupDefaultsRead);

// What a store does per group write: open a fresh handle, write, close; no other handle is
// open, so each open also rebuilds the WAL index.
void BM_GroupDefaultsOpenWrite(benchmark::State& state)
{
    GroupSuite fixture;
    fixture.suites.group()->set(QStringLiteral("dailySummary.hour"), 0);
    qint64 i = 0;
    for (auto _ : state) {
        const auto group = fixture.suites.group();
        group->set(QStringLiteral("dailySummary.hour"), ++i % 24);
    }
}
BENCHMARK(BM_GroupDefaultsOpenWrite);

void BM_GroupDefaultsOpenRead(benchmark::State& state)
{
    GroupSuite fixture;
    fixture.suites.group()->set(QStringLiteral("dailySummary.hour"), 22);
    for (auto _ : state) {
        const auto group = fixture.suites.group();
        benchmark::DoNotOptimize(group->integer(QStringLiteral("dailySummary.hour")));
    }
}
BENCHMARK(BM_GroupDefaultsOpenRead);

} // namespace
