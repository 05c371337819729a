#pragma once

// Helpers of the benchmarks that drive helper programs of the tests from the build tree. Every
// wait runs the event loop until something happens: nothing spins while a measurement runs.
#include "common/run_task.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <optional>

namespace zelm::bench {

using namespace std::chrono_literals;

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline qint64 nsOf(std::chrono::steady_clock::time_point time)
{
    // libstdc++'s steady clock is CLOCK_MONOTONIC.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

inline QString builtPath(const QString& relative)
{
    return QStringLiteral(ZELM_BENCH_BINARY_DIR "/") + relative;
}

// This session's PulseAudio server, named outright: a helper with an XDG_RUNTIME_DIR of its own
// would not find the socket. Empty when there is none.
inline QString pulseServer()
{
    const QString named = qEnvironmentVariable("PULSE_SERVER");
    if (!named.isEmpty())
        return named;
    const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
    return QFile::exists(socket) ? QStringLiteral("unix:") + socket : QString();
}

// The environment of a helper that must not touch the user's settings or recordings: its XDG
// folders inside `home`, the session's PulseAudio, and the display left for Qt to find.
inline QProcessEnvironment isolatedEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (const QString pulse = pulseServer(); !pulse.isEmpty())
        environment.insert(QStringLiteral("PULSE_SERVER"), pulse);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QLatin1String(name), folder);
    }
    return environment;
}

// Runs the event loop for that long.
inline void pauseFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs a program to its end, the event loop running meanwhile; false on failure or time-out.
inline bool runProcess(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout = 30s)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A helper whose stdout lines are kept with the monotonic time they reached us.
class LineProcess {
public:
    struct Line {
        QString text;
        qint64 arrivedNs = 0;
    };

    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
            const qint64 now = monotonicNs();
            m_partial += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_partial.indexOf('\n')) >= 0) {
                m_lines.append({QString::fromUtf8(m_partial.left(end)), now});
                m_partial.remove(0, end + 1);
            }
            if (m_waiting)
                m_waiting->quit();
        });
        QObject::connect(&m_process, &QProcess::finished, &m_process, [this] {
            if (m_waiting)
                m_waiting->quit();
        });
        m_process.start(program, arguments);
    }
    ~LineProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    qint64 processId() const { return m_process.processId(); }
    qsizetype mark() const { return m_lines.size(); }
    // The first line from `from` on that starts with the prefix, waiting for it.
    std::optional<Line> waitFor(const QString& prefix, qsizetype from, std::chrono::milliseconds timeout = 30s)
    {
        const qint64 deadline = monotonicNs() + qint64(timeout.count()) * 1000000;
        qsizetype scanned = from;
        for (;;) {
            for (; scanned < m_lines.size(); ++scanned) {
                if (m_lines[scanned].text.startsWith(prefix))
                    return m_lines[scanned];
            }
            const qint64 left = deadline - monotonicNs();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            QEventLoop loop;
            QTimer::singleShot(std::chrono::milliseconds(left / 1000000 + 1), &loop, &QEventLoop::quit);
            m_waiting = &loop;
            loop.exec();
            m_waiting = nullptr;
        }
    }
    // The last line so far that starts with the prefix.
    std::optional<Line> lastLine(const QString& prefix) const
    {
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
            if (m_lines[i].text.startsWith(prefix))
                return m_lines[i];
        }
        return std::nullopt;
    }
    // The number after the last space of a line such as "release 123".
    static qint64 nsOf(const Line& line) { return line.text.section(QLatin1Char(' '), -1).toLongLong(); }

private:
    QProcess m_process;
    QByteArray m_partial;
    QList<Line> m_lines;
    QPointer<QEventLoop> m_waiting;
};

// Why the road cannot run here, or nothing when it can; `speech` gets the spoken sample, made in
// `home`.
inline QString missingRoadPrerequisites(const QTemporaryDir& home, QString& speech)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X server; run under scripts/with-test-services.sh");
    if (pulseServer().isEmpty())
        return QStringLiteral("needs PulseAudio; run under scripts/with-test-services.sh");
    for (const QString& helper : {QStringLiteral("tests/desktop/zelm-dictation-road"),
                                  QStringLiteral("tests/platform/zelm-x11-target"),
                                  QStringLiteral("tests/platform/zelm-xtest-keys")}) {
        if (!QFile::exists(builtPath(helper)))
            return helper + QStringLiteral(" is not built");
    }
    if (!home.isValid())
        return QStringLiteral("no temporary folder");
    speech = home.filePath(QStringLiteral("speech.wav"));
    if (!runProcess(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"),
                                              QStringLiteral("hello world this is zelm"), QStringLiteral("-o"), speech}))
        return QStringLiteral("flite is missing");
    return {};
}

// Presses ("press") or releases ("release") the dictation key (right Super) through XTest.
inline bool sendDictationKey(const char* verb)
{
    constexpr int kRightSuper = 134;
    return runProcess(builtPath(QStringLiteral("tests/platform/zelm-xtest-keys")),
                      {QStringLiteral("%1:%2").arg(QLatin1String(verb)).arg(kRightSuper)});
}

// One dictation through the zelm-dictation-road helper: the key held while `speech` plays into
// the virtual microphone, then released; done once the text reached the target window and
// push-to-talk is idle again. Empty on success, else what went wrong.
inline QString dictateThroughTheRoad(LineProcess& road, LineProcess& target, const QString& speech)
{
    const qsizetype roadMark = road.mark();
    const qsizetype targetMark = target.mark();
    if (!sendDictationKey("press"))
        return QStringLiteral("cannot press the key");
    if (!road.waitFor(QStringLiteral("first-buffer"), roadMark)) {
        sendDictationKey("release");
        return QStringLiteral("no microphone buffer");
    }
    const bool played = runProcess(QStringLiteral("paplay"), {QStringLiteral("--device=zelm_speaker"), speech});
    if (!sendDictationKey("release"))
        return QStringLiteral("cannot release the key");
    if (!played)
        return QStringLiteral("paplay failed");
    if (!target.waitFor(QStringLiteral("text "), targetMark, 60s))
        return QStringLiteral("no text reached the target window");
    if (!road.waitFor(QStringLiteral("rss "), roadMark))
        return QStringLiteral("push-to-talk did not return to idle");
    if (const auto error = road.waitFor(QStringLiteral("error"), roadMark, 0ms))
        return error->text;
    return {};
}

} // namespace zelm::bench
