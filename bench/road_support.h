#pragma once

// Helpers of the benchmarks that drive helper programs of the tests from the build tree. Every
// wait runs the event loop until something happens: nothing spins while a measurement runs.
#include "common/run_task.h"

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>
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

} // namespace zelm::bench
