// Latency of push-to-talk on a real (virtual) desktop: the zelm-dictation-road helper holds the
// production controller and engine, a loopback stand-in plays the remote service, and a target
// window receives the paste. Every time is CLOCK_MONOTONIC, from the key event as Zelm's key hub
// received it to the text in the target; process start-up never counts, and the benchmark waits
// in its event loop, never spinning a processor the road needs.
// Needs scripts/with-test-services.sh (X server, PulseAudio with the "zelm_speaker" sink) and the
// helpers of the desktop and platform tests.
#include "common/fake_service.h"
#include "road_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace zelm::bench;

constexpr int kRightSuper = 134;

bool pressKey(const char* verb)
{
    return runProcess(builtPath(QStringLiteral("tests/platform/zelm-xtest-keys")),
                      {QStringLiteral("%1:%2").arg(QLatin1String(verb)).arg(kRightSuper)});
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A TCP relay that holds every chunk for `oneWay` in each direction: the service, seen through
// it, is a round trip of twice that away.
class DelayingProxy : public QObject {
public:
    DelayingProxy(quint16 targetPort, std::chrono::milliseconds oneWay)
        : m_targetPort(targetPort)
        , m_oneWay(oneWay)
    {
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &DelayingProxy::accept);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            client->setParent(this);
            auto* upstream = new QTcpSocket(this);
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
            relay(client, upstream);
            relay(upstream, client);
        }
    }
    void relay(QTcpSocket* from, QTcpSocket* to)
    {
        QPointer<QTcpSocket> target(to);
        connect(from, &QTcpSocket::readyRead, this, [this, from, target] {
            const QByteArray data = from->readAll();
            QTimer::singleShot(m_oneWay, Qt::PreciseTimer, this, [target, data] {
                if (target)
                    target->write(data);
            });
        });
        connect(from, &QTcpSocket::disconnected, this, [this, from, target] {
            QTimer::singleShot(m_oneWay, Qt::PreciseTimer, this, [from, target] {
                if (target)
                    target->disconnectFromHost();
                from->deleteLater();
            });
        });
    }

    QTcpServer m_server;
    quint16 m_targetPort;
    std::chrono::milliseconds m_oneWay;
};

struct ServiceSetup {
    bool keepAlive = true;
    std::chrono::milliseconds oneWayDelay{0};
};

// The target window, the push-to-talk helper against a loopback service and speech to play.
class Road {
public:
    static constexpr auto kIdleClose = 2s;

    explicit Road(ServiceSetup setup)
    {
        m_whyNot = start(setup);
        if (m_whyNot.isEmpty()) {
            // Model load and the first connection happen once per process, before the first
            // dictation a user makes counts: keep them out of the figures.
            m_whyNot = dictate();
        }
    }

    const QString& whyNot() const { return m_whyNot; }
    LineProcess& target() { return m_target; }
    LineProcess& helper() { return m_road; }
    zelm::test::FakeService& service() { return m_service; }

    // One dictation of the speech; the target's text line and the helper's lines land in the logs.
    QString dictate()
    {
        const qsizetype roadMark = m_road.mark();
        const qsizetype targetMark = m_target.mark();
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
        if (!m_road.waitFor(QStringLiteral("rss "), roadMark))
            return QStringLiteral("push-to-talk did not return to idle");
        if (const auto error = m_road.waitFor(QStringLiteral("error"), roadMark, 0ms))
            return error->text;
        return {};
    }

private:
    QString start(ServiceSetup setup)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("needs an X server; run under scripts/with-test-services.sh");
        QString pulse = qEnvironmentVariable("PULSE_SERVER");
        if (pulse.isEmpty() && QFile::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native")))
            pulse = QStringLiteral("unix:") + qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
        if (pulse.isEmpty())
            return QStringLiteral("needs PulseAudio; run under scripts/with-test-services.sh");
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
        if (setup.keepAlive)
            m_service.setKeepAlive(kIdleClose);
        if (!m_service.start())
            return QStringLiteral("the loopback service did not start");
        QUrl serviceUrl = m_service.baseUrl();
        if (setup.oneWayDelay.count() > 0) {
            m_proxy = std::make_unique<DelayingProxy>(quint16(serviceUrl.port()), setup.oneWayDelay);
            if (!m_proxy->listen())
                return QStringLiteral("the delaying proxy did not start");
            serviceUrl.setPort(m_proxy->port());
        }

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
                     {QStringLiteral("--service-url"), serviceUrl.toString(), QStringLiteral("--token"),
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
    std::unique_ptr<DelayingProxy> m_proxy;
    LineProcess m_target;
    LineProcess m_road;
    QString m_whyNot;
};

// Release → text in the target, split into its steps: the release handled (the controller in
// its polishing phase), the recording closed, the transcription (until the polishing request
// reached the service), the polishing (until the paste was asked for) and the paste itself.
void runReleaseToText(benchmark::State& state, ServiceSetup setup, std::chrono::milliseconds pauseBefore)
{
    Road road(setup);
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    std::map<std::string, std::vector<double>> steps;
    std::vector<double> totals;
    std::vector<double> own;
    for (auto _ : state) {
        if (pauseBefore.count() > 0)
            pauseFor(pauseBefore);
        const qsizetype roadMark = road.helper().mark();
        const qsizetype targetMark = road.target().mark();
        const qsizetype requestMark = road.service().requestCount();
        if (const QString error = road.dictate(); !error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        const auto release = road.helper().waitFor(QStringLiteral("release"), roadMark, 0ms);
        const auto polishing = road.helper().waitFor(QStringLiteral("phase polishing"), roadMark, 0ms);
        const auto recorded = road.helper().waitFor(QStringLiteral("recorded"), roadMark, 0ms);
        const auto paste = road.helper().waitFor(QStringLiteral("paste"), roadMark, 0ms);
        const auto text = road.target().waitFor(QStringLiteral("text "), targetMark, 0ms);
        const auto& requests = road.service().requests();
        if (!release || !polishing || !recorded || !paste || !text || requests.size() != requestMark + 2) {
            state.SkipWithError("a step left no line, or the service did not see both requests");
            return;
        }
        const zelm::test::RecordedRequest& transcribe = requests[requestMark];
        const zelm::test::RecordedRequest& polish = requests[requestMark + 1];
        const qint64 releaseNs = LineProcess::nsOf(*release);
        const double total = double(text->arrivedNs - releaseNs) / 1e6;
        state.SetIterationTime(total / 1e3);
        totals.push_back(total);
        steps["1_release_ms"].push_back(double(LineProcess::nsOf(*polishing) - releaseNs) / 1e6);
        steps["2_recorder_finish_ms"].push_back(double(LineProcess::nsOf(*recorded) - LineProcess::nsOf(*polishing)) / 1e6);
        steps["3_transcribe_ms"].push_back(double(nsOf(polish.receivedAt) - LineProcess::nsOf(*recorded)) / 1e6);
        steps["4_polish_ms"].push_back(double(LineProcess::nsOf(*paste) - nsOf(polish.receivedAt)) / 1e6);
        steps["5_paste_ms"].push_back(double(text->arrivedNs - LineProcess::nsOf(*paste)) / 1e6);
        // Zelm's own part: everything but the round trips the proxy adds and the service's answers.
        const double serviceMs = double(nsOf(transcribe.answeredAt) - nsOf(transcribe.receivedAt)
                                        + nsOf(polish.answeredAt) - nsOf(polish.receivedAt)) / 1e6;
        own.push_back(total - serviceMs - 2.0 * 2.0 * double(setup.oneWayDelay.count()));
    }
    const double medianTotal = median(totals);
    state.counters["median_ms"] = medianTotal;
    state.counters["zelm_own_median_ms"] = median(own);
    for (const auto& [name, values] : steps) {
        const double m = median(values);
        state.counters[name] = m;
        state.counters[name.substr(0, name.size() - 3) + "_share_pct"] = medianTotal > 0 ? 100.0 * m / medianTotal : 0;
    }
    state.counters["connections"] = road.service().connectionCount();
}

// The service answers at once and keeps its connections, as a real one does.
void BM_ReleaseToText_KeepAlive(benchmark::State& state)
{
    runReleaseToText(state, {true, 0ms}, 300ms);
}
BENCHMARK(BM_ReleaseToText_KeepAlive)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// A service that closes every connection after its answer.
void BM_ReleaseToText_Closing(benchmark::State& state)
{
    runReleaseToText(state, {false, 0ms}, 300ms);
}
BENCHMARK(BM_ReleaseToText_Closing)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// The service 100 ms away, after a pause long enough for it to have closed the idle connection.
void BM_ReleaseToText_100msAwayAfterAPause(benchmark::State& state)
{
    runReleaseToText(state, {true, 50ms}, Road::kIdleClose + 500ms);
}
BENCHMARK(BM_ReleaseToText_100msAwayAfterAPause)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

// Key press as Zelm's key hub received it → the first microphone buffer of that dictation.
void BM_PressToFirstBuffer(benchmark::State& state)
{
    Road road({true, 0ms});
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const qsizetype mark = road.helper().mark();
        if (!pressKey("press")) {
            state.SkipWithError("cannot press the key");
            return;
        }
        const auto press = road.helper().waitFor(QStringLiteral("press"), mark);
        const auto buffer = road.helper().waitFor(QStringLiteral("first-buffer"), mark);
        // Held past the shortest hold, so the dictation ends the ordinary way (with nothing said).
        pauseFor(300ms);
        const bool released = pressKey("release");
        if (!press || !buffer || !released || !road.helper().waitFor(QStringLiteral("rss "), mark)) {
            state.SkipWithError("the dictation did not run through");
            return;
        }
        const double ms = double(LineProcess::nsOf(*buffer) - LineProcess::nsOf(*press)) / 1e6;
        samples.push_back(ms);
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_PressToFirstBuffer)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

// Resident memory of the helper after start and after ten dictations.
void BM_ResidentMemoryAfterTenDictations(benchmark::State& state)
{
    Road road({true, 0ms});
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    const auto atStart = road.helper().waitFor(QStringLiteral("rss "), 0, 0ms);
    for (auto _ : state) {
        for (int i = 1; i < 10; ++i) { // the road has made one already
            if (const QString error = road.dictate(); !error.isEmpty()) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
        }
    }
    // The last "rss" line is the one after the tenth dictation.
    const auto rss = road.helper().lastLine(QStringLiteral("rss "));
    state.counters["start_MiB"] = atStart ? double(LineProcess::nsOf(*atStart)) / 1024.0 : 0;
    state.counters["after_ten_MiB"] = rss ? double(LineProcess::nsOf(*rss)) / 1024.0 : 0;
}
BENCHMARK(BM_ResidentMemoryAfterTenDictations)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
