// Cold start of the program: from starting `zelm` to the tray item installed and push-to-talk
// armed. The program listens for later starts only once its launch steps are done, so the time
// until its single-instance socket accepts a connection is the time this measures. Needs an X
// server (scripts/with-test-services.sh); the XDG folders are the benchmark's own.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

QProcessEnvironment isolatedEnvironment(const QString& root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(name), root + QLatin1Char('/') + QString::fromLatin1(name).toLower());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZELM_NO_ANIMATIONS"), QStringLiteral("1"));
    return env;
}

bool waitForSocket(const QString& path, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(50))
            return true;
        QThread::msleep(2);
    }
    return false;
}

// Starts the program and returns the milliseconds until it is launched, -1 on failure.
double launch(const QProcessEnvironment& env, const QString& socketPath)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(ZELM_BENCH_BINARY_DIR "/src/app/zelm"), {});
    const bool launched = process.waitForStarted(10000) && waitForSocket(socketPath, 30000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return launched ? ms : -1;
}

void BM_ColdStartToTrayAndPushToTalk(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X server: run under scripts/with-test-services.sh");
        return;
    }
    QTemporaryDir root;
    const QProcessEnvironment env = isolatedEnvironment(root.path());
    const QString socketPath = env.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/zelm/instance");
    // The first start ever creates the stores; what is measured is a start like every later one.
    if (launch(env, socketPath) < 0) {
        state.SkipWithError("zelm did not start");
        return;
    }
    for (auto _ : state) {
        const double ms = launch(env, socketPath);
        if (ms < 0) {
            state.SkipWithError("zelm did not start");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_ColdStartToTrayAndPushToTalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
