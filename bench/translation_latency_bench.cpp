// Latency of the translation shortcut on a real (virtual) desktop: from the Option-T key event as
// the translation receives it (through the grab) to the panel on screen with the selection read,
// for each way the selection can be read (AT-SPI, the PRIMARY selection, the synthetic copy).
// The budget is 200 ms for AT-SPI and PRIMARY; the copy adds the target's answer to it.
// Needs scripts/with-test-services.sh and the helpers of the desktop and platform tests.
#include "common/fake_service.h"
#include "road_support.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace std::chrono_literals;
using namespace zelm::bench;

enum class ReadPath { accessibility, primary, copy };

// The target window with a selection and the translation helper beside it, for one way of reading.
class TranslationRoad {
public:
    static TranslationRoad& of(ReadPath path)
    {
        static std::map<ReadPath, std::unique_ptr<TranslationRoad>> roads;
        static bool cleanup = [] {
            qAddPostRoutine([] { roads.clear(); });
            return true;
        }();
        Q_UNUSED(cleanup);
        // One road at a time: two targets would fight over the focus.
        for (auto it = roads.begin(); it != roads.end();)
            it = it->first == path ? std::next(it) : roads.erase(it);
        auto& road = roads[path];
        if (!road)
            road.reset(new TranslationRoad(path));
        return *road;
    }

    const QString& whyNot() const { return m_whyNot; }
    // The first press of a process pays for loading the accessibility bus and the fonts.
    bool warmedUp = false;

    // Presses Option-T and waits for the panel; the time from the key event to the panel, or nothing.
    std::optional<double> pressToPanelSeconds()
    {
        const qsizetype mark = m_road.mark();
        QProcess keys;
        keys.start(builtPath(QStringLiteral("tests/platform/zelm-xtest-keys")),
                   {QStringLiteral("press:64"), QStringLiteral("tap:28"), QStringLiteral("release:64")});
        keys.waitForFinished(10000);
        const auto shown = m_road.waitFor(QStringLiteral("shown "), mark);
        const auto pressed = m_road.waitFor(QStringLiteral("press "), mark, 0ms);
        const auto selected = m_road.waitFor(QStringLiteral("selected "), mark, 0ms);
        if (!shown || !pressed || !selected || selected->text != QStringLiteral("selected Good morning everyone")) {
            std::fprintf(stderr, "no panel: shown %d pressed %d selected '%s'\n", shown ? 1 : 0, pressed ? 1 : 0,
                         selected ? qPrintable(selected->text) : "");
            return std::nullopt;
        }
        const double seconds = double(LineProcess::nsOf(*shown) - LineProcess::nsOf(*pressed)) / 1e9;
        // Closed again, and the clipboard settled, before the next press.
        keys.start(builtPath(QStringLiteral("tests/platform/zelm-xtest-keys")),
                   {QStringLiteral("tap:9")});
        keys.waitForFinished(10000);
        if (!m_road.waitFor(QStringLiteral("final-text"), mark)) {
            std::fprintf(stderr, "the panel did not close\n");
            return std::nullopt;
        }
        return seconds;
    }

private:
    explicit TranslationRoad(ReadPath path) { m_whyNot = start(path); }

    QString start(ReadPath path)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("needs an X server; run under scripts/with-test-services.sh");
        for (const QString& helper : {QStringLiteral("tests/desktop/zelm-translation-road"),
                                      QStringLiteral("tests/platform/zelm-x11-target"),
                                      QStringLiteral("tests/platform/zelm-xtest-keys")}) {
            if (!QFile::exists(builtPath(helper)))
                return helper + QStringLiteral(" is not built");
        }
        if (!m_home.isValid() || !m_service.start())
            return QStringLiteral("the loopback service did not start");

        const QProcessEnvironment environment = isolatedEnvironment(m_home);
        QProcessEnvironment targetEnvironment = environment;
        if (path == ReadPath::accessibility)
            targetEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_target.start(builtPath(QStringLiteral("tests/platform/zelm-x11-target")),
                       {QStringLiteral("--select"), QStringLiteral("Good morning everyone")}, targetEnvironment);
        if (!m_target.waitFor(QStringLiteral("ready"), 0))
            return QStringLiteral("the target window did not come up");
        QStringList arguments{QStringLiteral("--service-url"), m_service.baseUrl().toString(),
                              QStringLiteral("--token"), QString(64, QLatin1Char('a')),
                              QStringLiteral("--ca"),
                              QDir(zelm::test::FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem")),
                              QStringLiteral("--shortcut"), QStringLiteral("optionT"),
                              QStringLiteral("--languages"), QStringLiteral("en,de"),
                              QStringLiteral("--previous-text"), QStringLiteral("before")};
        if (path == ReadPath::copy)
            arguments << QStringLiteral("--no-accessibility");
        m_road.start(builtPath(QStringLiteral("tests/desktop/zelm-translation-road")), arguments, environment);
        const auto ready = m_road.waitFor(QStringLiteral("ready"), 0);
        if (!ready || ready->text != QStringLiteral("ready"))
            return QStringLiteral("zelm-translation-road did not take the shortcut");
        // The window manager settles the focus on the target after the helper's start.
        zelm::test::spin(1000ms);
        return {};
    }

    QTemporaryDir m_home;
    zelm::test::FakeService m_service;
    LineProcess m_target;
    LineProcess m_road;
    QString m_whyNot;
};

void runPath(benchmark::State& state, ReadPath path)
{
    TranslationRoad& road = TranslationRoad::of(path);
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    if (!road.warmedUp && !road.pressToPanelSeconds()) {
        state.SkipWithError("the panel did not open with the selection");
        return;
    }
    road.warmedUp = true;
    for (auto _ : state) {
        const std::optional<double> seconds = road.pressToPanelSeconds();
        if (!seconds) {
            state.SkipWithError("the panel did not open with the selection");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// Shortcut press → panel shown, the selection read through AT-SPI (the target exposes its text).
void BM_TranslationShortcutToPanelByAccessibility(benchmark::State& state)
{
    runPath(state, ReadPath::accessibility);
}
BENCHMARK(BM_TranslationShortcutToPanelByAccessibility)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime();

// The same through the PRIMARY selection of the frontmost application.
void BM_TranslationShortcutToPanelByPrimary(benchmark::State& state)
{
    runPath(state, ReadPath::primary);
}
BENCHMARK(BM_TranslationShortcutToPanelByPrimary)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime();

// The same through the synthetic copy and its 80 ms wait. Each figure is given as the mean and the
// median of nine presses.
void BM_TranslationShortcutToPanelByCopy(benchmark::State& state)
{
    runPath(state, ReadPath::copy);
}
BENCHMARK(BM_TranslationShortcutToPanelByCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseManualTime();

} // namespace
