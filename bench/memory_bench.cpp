// Resident memory of push-to-talk as the program runs it: the zelm-dictation-road helper holds
// the production controller and engine with the on-device recogniser, a loopback stand-in plays
// the remote service, and a target window receives the paste. The helper's /proc status is read
// from here once it has settled after start, after one dictation and after ten.
// Needs scripts/with-test-services.sh (X server, PulseAudio with the "zelm_speaker" sink) and the
// helpers of the desktop and platform tests.
#include "common/fake_service.h"
#include "road_support.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace zelm::bench;

// Long enough for what runs once a dictation is over (the clipboard give-back, the memory trim).
constexpr auto kMemorySettle = 2s;

// The resident figures of a process, in MiB, keyed by their /proc status names.
std::map<std::string, double> residentMemoryOf(qint64 pid)
{
    std::map<std::string, double> figures;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray& line : status.readAll().split('\n')) {
        for (const char* name : {"VmRSS", "RssAnon", "RssFile", "RssShmem"}) {
            if (line.startsWith(name) && line.size() > qsizetype(qstrlen(name)) && line[qstrlen(name)] == ':')
                figures[name] = line.mid(qsizetype(qstrlen(name)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return figures;
}

class MemoryRoad {
public:
    MemoryRoad() { m_whyNot = start(); }

    const QString& whyNot() const { return m_whyNot; }
    qint64 pid() const { return m_road.processId(); }

    // One dictation of the speech, up to push-to-talk back at idle; empty on success.
    QString dictate() { return dictateThroughTheRoad(m_road, m_target, m_speech); }

private:
    QString start()
    {
        if (QString missing = missingRoadPrerequisites(m_home, m_speech); !missing.isEmpty())
            return missing;
        m_service.setFallback(zelm::test::ScriptedAnswer::text(QStringLiteral("Hello world, this is Zelm.")));
        m_service.setKeepAlive(2s);
        if (!m_service.start())
            return QStringLiteral("the loopback service did not start");

        const QProcessEnvironment environment = isolatedEnvironment(m_home);
        m_target.start(builtPath(QStringLiteral("tests/platform/zelm-x11-target")), {}, environment);
        if (!m_target.waitFor(QStringLiteral("ready"), 0))
            return QStringLiteral("the target window did not come up");
        m_road.start(builtPath(QStringLiteral("tests/desktop/zelm-dictation-road")),
                     {QStringLiteral("--service-url"), m_service.baseUrl().toString(), QStringLiteral("--token"),
                      QString(64, QLatin1Char('a')), QStringLiteral("--ca"),
                      QDir(zelm::test::FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem"))},
                     environment);
        if (!m_road.waitFor(QStringLiteral("ready"), 0))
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

// VmRSS, RssAnon and RssFile after start, after one dictation and after ten, each once the
// helper has settled.
void BM_ResidentMemoryOfTheDictationRoad(benchmark::State& state)
{
    MemoryRoad road;
    if (!road.whyNot().isEmpty()) {
        state.SkipWithError(road.whyNot().toStdString().c_str());
        return;
    }
    auto note = [&](const std::string& when) {
        pauseFor(kMemorySettle);
        for (const auto& [name, mib] : residentMemoryOf(road.pid()))
            state.counters[when + "_" + name + "_MiB"] = mib;
    };
    for (auto _ : state) {
        note("0_start");
        for (int dictation = 1; dictation <= 10; ++dictation) {
            if (const QString error = road.dictate(); !error.isEmpty()) {
                state.SkipWithError(error.toStdString().c_str());
                return;
            }
            if (dictation == 1)
                note("1_one");
        }
        note("2_ten");
    }
}
BENCHMARK(BM_ResidentMemoryOfTheDictationRoad)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
