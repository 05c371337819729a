#include "onboarding/onboarding_view.h"
#include "onboarding/twinkle_field.h"
#include "platform/clock/clock.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "ui/animator.h"
#include "ui/color.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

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
    zelm::MemoryDefaultsSuites suites;
    zelm::AppSettings settings(suites);
    zelm::Appearance appearance;
    appearance.setDark(state.range(0) != 0);
    zelm::FakeClock clock;
    zelm::OnboardingView view(settings, appearance, clock);
    view.resize(zelm::OnboardingView::kWidth, zelm::OnboardingView::kHeight);
    view.animator().setManual(true);
    while (view.step() != zelm::OnboardingStep::privacy)
        view.advance();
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
        clock.advanceMs(16);
        view.animator().advance(1.0 / 60);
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
