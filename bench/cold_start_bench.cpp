// Start of the program to push-to-talk armed, beside a minimal Qt program started the same way in
// the same run (the two alternate, so load affects both alike). Zelm listens for later starts only
// once its launch steps are done (tray item, key monitors; the first page is built on the next
// turn of the event loop), so the time until its single-instance socket accepts a connection is
// its start; the minimal program shows a window and then listens. Reported: the medians of both, their ratio, and how many shared libraries
// each has mapped when armed. Needs an X server (scripts/with-test-services.sh); the XDG folders
// are the benchmark's own. ZELM_BENCH_PROGRAM measures another build of zelm instead.
#include "bench_support.h"
#include "platform/defaults/sqlite_defaults.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <vector>

namespace {

QProcessEnvironment isolatedEnvironment(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), folder);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZELM_NO_ANIMATIONS"), QStringLiteral("1"));
    return env;
}

bool waitForSocket(const QString& path, const QProcess& process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(50))
            return true;
        QThread::usleep(500);
    }
    return false;
}

// Shared libraries a process has mapped.
int mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            libraries.insert(line.mid(slash));
    }
    return int(libraries.size());
}

struct Launch {
    double ms = -1;
    int libraries = -1;
};

// Starts a program and measures the milliseconds until its socket accepts a connection.
Launch launch(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
              const QString& socketPath)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    Launch result;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (process.waitForStarted(10000) && waitForSocket(socketPath, process, 30000)) {
        result.ms = double(timer.nsecsElapsed()) / 1e6;
        result.libraries = mappedLibraries(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

void BM_StartToPushToTalkArmed(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/with-test-services.sh");
        return;
    }
    QString zelm = qEnvironmentVariable("ZELM_BENCH_PROGRAM");
    if (zelm.isEmpty())
        zelm = QStringLiteral(ZELM_BENCH_BINARY_DIR "/src/app/zelm");
    const QString minimal = QStringLiteral(ZELM_BENCH_BINARY_DIR "/bench/zelm-minimal-qt-program");
    QTemporaryDir root;
    const QProcessEnvironment env = isolatedEnvironment(root.path());
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString zelmSocket = runtime + QStringLiteral("/zelm/instance");
    const QString minimalSocket = runtime + QStringLiteral("/minimal-qt-program");
    // The first start ever creates the stores; what is measured is a start like every later one,
    // onboarding done.
    if (launch(zelm, {}, env, zelmSocket).ms < 0 || launch(minimal, {minimalSocket}, env, minimalSocket).ms < 0) {
        state.SkipWithError("zelm or the minimal Qt program did not start");
        return;
    }
    zelm::SqliteDefaults(zelm::SqliteDefaultsSuites::suitePath(env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/zelm/defaults"),
                                                             QLatin1String(zelm::SqliteDefaultsSuites::kStandardSuiteName)))
        .set(QStringLiteral("hasCompletedOnboarding"), true);

    std::vector<double> zelmMs;
    std::vector<double> minimalMs;
    Launch lastZelm;
    Launch lastMinimal;
    bool zelmFirst = true;
    for (auto _ : state) {
        Launch own;
        Launch base;
        if (zelmFirst) {
            own = launch(zelm, {}, env, zelmSocket);
            base = launch(minimal, {minimalSocket}, env, minimalSocket);
        } else {
            base = launch(minimal, {minimalSocket}, env, minimalSocket);
            own = launch(zelm, {}, env, zelmSocket);
        }
        zelmFirst = !zelmFirst;
        if (own.ms < 0 || base.ms < 0) {
            state.SkipWithError("zelm or the minimal Qt program did not start");
            return;
        }
        zelmMs.push_back(own.ms);
        minimalMs.push_back(base.ms);
        lastZelm = own;
        lastMinimal = base;
        state.SetIterationTime(own.ms / 1000.0);
    }
    const double zelmMedian = median(zelmMs);
    const double minimalMedian = median(minimalMs);
    state.counters["zelm_median_ms"] = zelmMedian;
    state.counters["minimal_qt_median_ms"] = minimalMedian;
    state.counters["ratio"] = minimalMedian > 0 ? zelmMedian / minimalMedian : 0;
    state.counters["zelm_libraries"] = lastZelm.libraries;
    state.counters["minimal_qt_libraries"] = lastMinimal.libraries;
}
BENCHMARK(BM_StartToPushToTalkArmed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
