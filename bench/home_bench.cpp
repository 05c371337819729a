#include "app/activity_grid.h"
#include "app/activity_heat_map.h"
#include "dictation/dictation_statistics.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

QMap<QString, qint64> yearOfDays(QDate today)
{
    QMap<QString, qint64> days;
    for (int i = 0; i < 400; ++i)
        if (i % 5 != 3)
            days.insert(zelm::dictationStatsDayKey(today.addDays(-i)), (i * 7919) % 1200);
    return days;
}

// The grid is rebuilt whenever the statistics change and when the day rolls over: 371 days,
// their keys and counts. Well under a millisecond keeps a refresh inside one frame.
void BM_ActivityGridMake(benchmark::State& state)
{
    const QDate today(2026, 3, 11);
    const QMap<QString, qint64> days = yearOfDays(today);
    for (auto _ : state) {
        zelm::ActivityGrid grid = zelm::ActivityGrid::make(today, days);
        benchmark::DoNotOptimize(grid.days.data());
    }
}
BENCHMARK(BM_ActivityGridMake)->Unit(benchmark::kMicrosecond);

// One paint of the 371 squares, as while the tints fade after new statistics (every frame of
// the fade repaints the whole grid): it should stay far below the 16 ms of a 60 Hz frame.
void BM_ActivityHeatMapPaint(benchmark::State& state)
{
    const bool fading = state.range(0) != 0;
    const QDate today(2026, 3, 11);
    const zelm::ActivityGrid grid = zelm::ActivityGrid::make(today, yearOfDays(today));
    std::vector<zelm::ActivityLevel> from(grid.days.size(), zelm::ActivityLevel::none);
    const QSize size = zelm::ActivityHeatMap::gridSize(grid.weeks);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    qreal progress = 0;
    for (auto _ : state) {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        zelm::ActivityHeatMap::paint(painter, grid, false, fading ? &from : nullptr, progress, 200, -1);
        progress = progress >= 1 ? 0 : progress + 0.05;
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_ActivityHeatMapPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
