// Latency of push-to-talk on a real (virtual) desktop: the zelm-dictation-road helper holds the
// production controller, the loopback stand-in answers at once, and a target window receives the
// paste. Times come from CLOCK_MONOTONIC in the helpers, so process start-up never counts.
// Needs scripts/with-test-services.sh (X server, PulseAudio with the "zelm_speaker" sink) and the
// helpers of the desktop and platform tests.
#include "common/fake_service.h"
#include "common/run_task.h"
#include "road_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ctime>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace zelm::bench;

constexpr int kRightSuper = 134;

bool runProcess(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout = 30s)
{
    QProcess process;
    process.start(program, arguments);
    if (!zelm::test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool pressKey(const char* verb)
{
    return runProcess(builtPath(QStringLiteral("tests/platform/zelm-xtest-keys")),
                      {QStringLiteral("%1:%2").arg(QLatin1String(verb)).arg(kRightSuper)});
}

// The target window, the push-to-talk helper against the loopback service, and speech to play:
// started once, shared by the benchmarks below.
class Road {
public:
    static Road& shared()
    {
        // Torn down with the application, while the event loop's objects still exist.
        static Road* road = [] {
            qAddPostRoutine([] { delete road; });
            return new Road;
        }();
        return *road;
    }

    const QString& whyNot() const { return m_whyNot; }
    LineProcess& target() { return m_target; }
    LineProcess& helper() { return m_road; }
    const QString& speech() const { return m_speech; }

    // One dictation of the speech; the target's text line and the helper's lines land in the logs.
    QString dictate(qsizetype roadMark, qsizetype targetMark)
    {
        if (!pressKey("press"))
            return QStringLiteral("cannot press the key");
        if (!m_road.waitFor(QStringLiteral("first-buffer"), roadMark)) {
            pressKey("release");
            return QStringLiteral("no microphone buffer");
        }
        const bool played = runProcess(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), m_speech});
        if (!pressKey("release"))
            return QStringLiteral("cannot release the key");
        if (!played)
            return QStringLiteral("paplay failed");
        if (!m_target.waitFor(QStringLiteral("text "), targetMark, 60s))
            return QStringLiteral("no text reached the target window");
        if (!m_road.waitFor(QStringLiteral("phase idle"), roadMark))
            return QStringLiteral("push-to-talk did not return to idle");
        if (m_road.waitFor(QStringLiteral("error"), roadMark, 0ms))
            return m_road.waitFor(QStringLiteral("error"), roadMark, 0ms)->text;
        return {};
    }

private:
    Road()
    {
        m_whyNot = start();
        if (m_whyNot.isEmpty()) {
            // Model load and first TLS connection happen once per process, before the first
            // dictation a user makes counts: keep them out of the figures.
            m_whyNot = dictate(m_road.mark(), m_target.mark());
        }
    }

    QString start()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("needs an X server; run under scripts/with-test-services.sh");
        QString pulse = qEnvironmentVariable("PULSE_SERVER");
        if (pulse.isEmpty() && QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native")))
            pulse = QStringLiteral("unix:") + qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        if (pulse.isEmpty())
            return QStringLiteral("needs PulseAudio; run under scripts/with-test-services.sh");
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        if (!pactl.waitForFinished(5000) || !QString::fromUtf8(pactl.readAllStandardOutput()).contains(QLatin1String("zelm_speaker")))
            return QStringLiteral("no PulseAudio sink \"zelm_speaker\"");
        for (const QString& helper : {QStringLiteral("tests/desktop/zelm-dictation-road"),
                                      QStringLiteral("tests/platform/zelm-x11-target"),
                                      QStringLiteral("tests/platform/zelm-xtest-keys")}) {
            if (!QFile::exists(builtPath(helper)))
                return helper + QStringLiteral(" is not built");
        }
        if (!m_home.isValid())
            return QStringLiteral("no temporary folder");
        m_speech = m_home.filePath(QStringLiteral("speech.wav"));
        if (!runProcess(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                                                  QStringLiteral("hello world this is zelm"), QStringLiteral("-o"), m_speech}))
            return QStringLiteral("flite is missing");

        m_service.setFallback(zelm::test::ScriptedAnswer::text(QStringLiteral("Hello world, this is Zelm.")));
        if (!m_service.start())
            return QStringLiteral("the loopback service did not start");

        // The helpers must not touch the user's settings or recordings.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("PULSE_SERVER"), pulse);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString folder = m_home.filePath(QLatin1String(name));
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QLatin1String(name), folder);
        }
        m_target.start(builtPath(QStringLiteral("tests/platform/zelm-x11-target")), {}, environment);
        if (!m_target.waitFor(QStringLiteral("ready"), 0))
            return QStringLiteral("the target window did not come up");
        m_road.start(builtPath(QStringLiteral("tests/desktop/zelm-dictation-road")),
                     {QStringLiteral("--service-url"), m_service.baseUrl().toString(), QStringLiteral("--token"),
                      QString(64, QLatin1Char('a')), QStringLiteral("--ca"),
                      QDir(zelm::test::FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem"))},
                     environment);
        if (const auto ready = m_road.waitFor(QStringLiteral("ready"), 0); !ready)
            return QStringLiteral("zelm-dictation-road did not start");
        if (const auto error = m_road.waitFor(QStringLiteral("error"), 0, 0ms))
            return error->text;
        return {};
    }

    QTemporaryDir m_home;
    QString m_speech;
    zelm::test::FakeService m_service;
    LineProcess m_target;
    LineProcess m_road;
    QString m_whyNot;
};

// Key release as push-to-talk saw it → the polished text in the target window; the paste request
// alone as a counter.
void BM_PushToTalkReleaseToText(benchmark::State& state)
{
    Road& road = Road::shared();
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    double pasteMs = 0;
    for (auto _ : state) {
        const qsizetype roadMark = road.helper().mark();
        const qsizetype targetMark = road.target().mark();
        if (const QString error = road.dictate(roadMark, targetMark); !error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        const auto release = road.helper().waitFor(QStringLiteral("release"), roadMark, 0ms);
        const auto paste = road.helper().waitFor(QStringLiteral("paste"), roadMark, 0ms);
        const auto text = road.target().waitFor(QStringLiteral("text "), targetMark, 0ms);
        if (!release || !paste || !text) {
            state.SkipWithError("a step left no line");
            break;
        }
        const qint64 releaseNs = LineProcess::nsOf(*release);
        state.SetIterationTime(double(text->arrivedNs - releaseNs) / 1e9);
        pasteMs += double(LineProcess::nsOf(*paste) - releaseNs) / 1e6;
    }
    state.counters["release_to_paste_ms"] = benchmark::Counter(pasteMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PushToTalkReleaseToText)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Key press as push-to-talk saw it → the first microphone buffer of that dictation.
void BM_PushToTalkPressToFirstBuffer(benchmark::State& state)
{
    Road& road = Road::shared();
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const qsizetype mark = road.helper().mark();
        if (!pressKey("press")) {
            state.SkipWithError("cannot press the key");
            break;
        }
        const auto press = road.helper().waitFor(QStringLiteral("press"), mark);
        const auto buffer = road.helper().waitFor(QStringLiteral("first-buffer"), mark);
        // Held past the shortest hold, so the dictation ends the ordinary way (with nothing said).
        zelm::test::waitUntil([] { return false; }, 300ms);
        const bool released = pressKey("release");
        if (!press || !buffer || !released || !road.helper().waitFor(QStringLiteral("phase idle"), mark)) {
            state.SkipWithError("the dictation did not run through");
            break;
        }
        state.SetIterationTime(double(LineProcess::nsOf(*buffer) - LineProcess::nsOf(*press)) / 1e9);
    }
}
BENCHMARK(BM_PushToTalkPressToFirstBuffer)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace
