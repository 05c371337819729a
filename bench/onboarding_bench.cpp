#include "onboarding/feature_card.h"
#include "onboarding/onboarding_features_step.h"
#include "onboarding/onboarding_view.h"
#include "onboarding/twinkle_field.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "ui/animator.h"
#include "ui/color.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {

// The onboarding on in-memory settings and a fake clock, frames stepped by hand, on `step`.
struct BenchFlow {
    BenchFlow(bool dark, zelm::OnboardingStep step)
    {
        appearance.setDark(dark);
        view.resize(zelm::OnboardingView::kWidth, zelm::OnboardingView::kHeight);
        view.animator().setManual(true);
        while (view.step() != step)
            view.advance();
    }
    // One frame: the clock and every animation and script move on by `seconds`.
    void frame(double seconds)
    {
        clock.advanceMs(qint64(std::lround(seconds * 1000)));
        view.animator().advance(seconds);
    }

    zelm::MemoryDefaultsSuites suites;
    zelm::AppSettings settings{suites};
    zelm::Appearance appearance;
    zelm::FakeClock clock;
    zelm::OnboardingView view{settings, appearance, clock};
};

// One frame of the onboarding while steps slide: the animator steps every spring, then the whole
// 960 by 720 window is drawn (backdrop with its moving glows, both screens, the top bar). The
// flow moves between privacy (the richest step) and test and back every second, so every frame
// is part of a transition, the first ones building the new screen. A frame must stay well
// inside its 16 ms budget on one core.
void BM_OnboardingTransitionFrame(benchmark::State& state)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a GUI application");
        return;
    }
    BenchFlow flow(state.range(0) != 0, zelm::OnboardingStep::privacy);
    zelm::OnboardingView& view = flow.view;
    view.animator().advance(3);
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 60 == 0) {
            if (view.step() == zelm::OnboardingStep::privacy)
                view.advance();
            else
                view.goBack();
        }
        flow.frame(0.016);
        QPainter painter(&canvas);
        view.render(&painter);
        painter.end();
        // Screens that have left are deleted later: let that happen as the event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
// Qt may spread large image operations over helper threads: count the whole process.
BENCHMARK(BM_OnboardingTransitionFrame)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One frame of a feature card while its demonstration plays (0 dictation, 1 translation, 2
// notes; light and dark): the animator and the script step by a frame, then the card's part of
// the window is drawn (the backdrop behind it, the glass card, the demonstration). Frames run
// through the whole cycle of the script, so the cost covers key presses, typing, bubbles and the
// pulsing ring alike. A frame must stay well inside its 16 ms budget on one core.
void BM_FeatureCardFrame(benchmark::State& state)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a GUI application");
        return;
    }
    BenchFlow flow(state.range(1) != 0, zelm::OnboardingStep::features);
    zelm::OnboardingView& view = flow.view;
    auto* step = dynamic_cast<zelm::OnboardingFeaturesStep*>(view.currentScreen());
    if (!step) {
        state.SkipWithError("no features step");
        return;
    }
    for (int page = 0; page < state.range(0); ++page) {
        view.animator().advance(2);
        step->continueTapped();
    }
    // The card has come in and its entrance is over.
    for (int i = 0; i < 120; ++i)
        flow.frame(0.016);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QRect source = view.mapFromScene(step->card()->sceneBoundingRect()).boundingRect();
    QImage canvas(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        flow.frame(0.016);
        QPainter painter(&canvas);
        view.render(&painter, QRectF(QPointF(0, 0), QSizeF(source.size())), source);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_FeatureCardFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// Counts the pixels a widget repaints.
struct PaintedArea : QObject {
    explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(rect.width()) * rect.height();
        return false;
    }
    qint64 pixels = 0;
};

// One idle frame of the ready step as its window repaints it: the clock and the animator move on
// by a thirtieth of a second, then the parts the stars and the orb mark as changed are painted
// into the window's backing store and sent on (to the X server under xcb; nowhere offscreen, which
// gives the steadier figure). "pixels" is the part of the window repainted per frame.
void BM_ReadyStepIdleFrame(benchmark::State& state)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state.SkipWithError("needs a GUI application");
        return;
    }
    BenchFlow flow(false, zelm::OnboardingStep::ready);
    // In UTC, as the system clock is read: a local time looks up the time zone at every read.
    flow.clock.setNow(flow.clock.now().toUTC());
    flow.view.show();
    flow.view.animator().advance(3);
    QElapsedTimer shown;
    shown.start();
    while (!(flow.view.windowHandle() && flow.view.windowHandle()->isExposed()) && shown.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    PaintedArea painted(flow.view.viewport());
    for (auto _ : state) {
        flow.frame(1.0 / 30);
        // The scene's changes become the viewport's, then the window's repaint: a pass each.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::sendPostedEvents();
    }
    state.counters["pixels"] = benchmark::Counter(double(painted.pixels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadyStepIdleFrame)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// One frame of the ready step's 16 stars in their 300-point square, redrawn 30 times a second.
void BM_TwinkleFieldFrame(benchmark::State& state)
{
    QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
    double t = 7.9e8;
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        zelm::TwinkleField::draw(painter, t, QSizeF(300, 300), 16);
        painter.end();
        t += 1.0 / 30;
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_TwinkleFieldFrame)->Unit(benchmark::kMicrosecond);

} // namespace
