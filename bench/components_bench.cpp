#include "app/sidebar.h"
#include "desktop/pixel_text.h"
#include "desktop/zelm_siri_orb.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

zelm::OrbColors warmOrb()
{
    return {QColor::fromRgbF(0.96f, 0.80f, 0.65f), QColor::fromRgbF(0.94f, 0.72f, 0.55f),
            QColor::fromRgbF(0.97f, 0.82f, 0.72f), QColor::fromRgbF(0.99f, 0.96f, 0.91f),
            QColor::fromRgbF(0.76f, 0.42f, 0.24f)};
}

// One frame of the orb at the home screen's 150 points (the push-to-talk panel's is 38). It is
// redrawn 60 times a second and must cost a small fraction of one core: well under 1 ms at 150
// points and 0.3 ms at 38 (Qt's raster engine spreads large draws over helper threads, so
// compare the process's CPU time too, not only this thread's).
void BM_OrbFrame(benchmark::State& state)
{
    const int side = int(state.range(0));
    QImage canvas(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    double t = 7.9e8;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        zelm::ZelmSiriOrb::paint(painter, QRectF(0, 0, side * 2, side * 2).adjusted(side / 2, side / 2, -side / 2, -side / 2),
                                 t, 0.4 + 0.3 * std::sin(t), warmOrb());
        t += 1.0 / 60;
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_OrbFrame)->Arg(38)->Arg(150)->Unit(benchmark::kMicrosecond);

// One frame of the home headline's dot grid (about the size "SPEAK FREELY\nZELM WRITES" gives),
// drawn 520 points wide. The grid is made by hand: rasterising needs a GUI application.
void BM_PixelTextFrame(benchmark::State& state)
{
    zelm::PixelGrid grid;
    const int rows = 22, cols = 86;
    for (int r = 0; r < rows; ++r) {
        std::vector<bool> row(cols);
        for (int c = 0; c < cols; ++c)
            row[std::size_t(c)] = (r * 7 + c * 3) % 5 < 2 && r != 10 && r != 11;
        grid.dots.push_back(row);
    }
    const zelm::PixelDots dots(grid);
    QImage canvas(520, 140, QImage::Format_ARGB32_Premultiplied);
    double t = 7.9e8;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        zelm::PixelText::paint(painter, zelm::PixelText::fittedRect(QRectF(canvas.rect()), grid), dots, Qt::black, 1, t);
        t += 1.0 / 30;
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_PixelTextFrame)->Unit(benchmark::kMicrosecond);

// One shimmer frame of the sidebar's "ZELM" title: the sidebar under the title's rectangle, then
// the title. It runs at 30 frames a second on every screen.
void BM_SidebarTitleFrame(benchmark::State& state)
{
    zelm::Appearance appearance;
    zelm::Sidebar sidebar(&appearance);
    for (const char* label : {"Home", "Notes", "Dictionary", "Snippets", "Style", "Settings"})
        sidebar.addRow(QStringLiteral("house"), QString::fromLatin1(label));
    sidebar.setSelectedIndex(1);
    sidebar.resize(220, 720);
    // Laid out as on screen, without a window.
    sidebar.setAttribute(Qt::WA_DontShowOnScreen);
    sidebar.show();
    QWidget* title = sidebar.findChild<QWidget*>(QStringLiteral("sidebarTitle"));
    const QRegion area(QRect(title->mapTo(&sidebar, QPoint()), title->size()));
    QPixmap canvas(sidebar.size());
    for (auto _ : state) {
        sidebar.render(&canvas, area.boundingRect().topLeft(), area);
        benchmark::DoNotOptimize(canvas.cacheKey());
    }
}
BENCHMARK(BM_SidebarTitleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
