#pragma once

// Helpers of the benchmarks that drive helper programs of the tests from the build tree.
#include "common/run_task.h"

#include <QList>
#include <QProcess>
#include <QString>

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

inline QString builtPath(const QString& relative)
{
    return QStringLiteral(ZELM_BENCH_BINARY_DIR "/") + relative;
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

    qsizetype mark() const { return m_lines.size(); }
    // The first line from `from` on that starts with the prefix, waiting for it.
    std::optional<Line> waitFor(const QString& prefix, qsizetype from, std::chrono::milliseconds timeout = 30s)
    {
        std::optional<Line> found;
        zelm::test::waitUntil(
            [&] {
                for (qsizetype i = from; i < m_lines.size(); ++i) {
                    if (m_lines[i].text.startsWith(prefix)) {
                        found = m_lines[i];
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeout);
        return found;
    }
    // The number after the first space of a line such as "release 123".
    static qint64 nsOf(const Line& line) { return line.text.section(QLatin1Char(' '), -1).toLongLong(); }

private:
    QProcess m_process;
    QByteArray m_partial;
    QList<Line> m_lines;
};

} // namespace zelm::bench
