#pragma once

#include "common/missing.h"
#include "common/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zelm::test {

inline bool haveX11Display()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Skips a test that needs the X server of scripts/with-test-services.sh.
#define ZELM_REQUIRE_X11()                                                                         \
    do {                                                                                           \
        if (!::zelm::test::haveX11Display())                                                       \
            ZELM_SKIP_MISSING() << "needs an X server ($DISPLAY); run under scripts/with-test-services.sh"; \
    } while (false)

// A helper program built next to the test binary.
inline QString helperPath(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// A helper running beside the test (or a program named by its absolute path) whose stdout lines
// can be waited for.
class Helper {
public:
    explicit Helper(const QString& name, const QStringList& arguments = {})
    {
        m_process.setProgram(QDir::isAbsolutePath(name) ? name : helperPath(name));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Helpers on xcb must not inherit the offscreen platform of the tests.
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.start();
    }
    ~Helper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QStringList lines()
    {
        m_buffer += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_buffer.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList linesStartingWith(const QString& prefix)
    {
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }
    // The first line that starts with the prefix, waiting for it; empty after the timeout.
    QString waitForLine(const QString& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        QString found;
        const bool seen = waitUntil(
            [&] {
                for (const QString& line : lines()) {
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return seen ? found : QString();
    }
    bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    }
    // Started, ended by itself and exited with 0.
    bool succeeded() const
    {
        return m_process.error() == QProcess::UnknownError && m_process.state() == QProcess::NotRunning
            && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    qint64 processId() const { return m_process.processId(); }
    // Everything the helper wrote to its error output so far.
    QString errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    QStringList errorLinesContaining(const QString& text)
    {
        QStringList found;
        for (const QString& line : errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.contains(text))
                found.append(line);
        }
        return found;
    }

private:
    QProcess m_process;
    QString m_buffer;
    QString m_errors;
};

// Presses and releases keys through XTest from a client of its own, keeping our event loop alive.
// A helper that is missing or fails is a failure, never a silent success.
inline bool typeKeys(const QStringList& steps, const QString& helper = QStringLiteral("zelm-xtest-keys"))
{
    Helper keys(helper, steps);
    return keys.waitForExit() && keys.succeeded();
}

// The XTest key helper as the other test folders' binaries find it.
inline const QString kXTestKeysFromSiblingFolder = QStringLiteral("../platform/zelm-xtest-keys");

// Releases the keys a test holds, however it ends: a key left down on the XTest device would
// auto-repeat into every later test of the X server.
class KeysReleasedAtExit {
public:
    KeysReleasedAtExit(QList<int> keycodes, QString helper)
        : m_keycodes(std::move(keycodes))
        , m_helper(std::move(helper))
    {
    }
    ~KeysReleasedAtExit()
    {
        QStringList steps;
        for (const int keycode : m_keycodes)
            steps.append(QStringLiteral("release:%1").arg(keycode));
        typeKeys(steps, m_helper);
    }
    KeysReleasedAtExit(const KeysReleasedAtExit&) = delete;
    KeysReleasedAtExit& operator=(const KeysReleasedAtExit&) = delete;

private:
    QList<int> m_keycodes;
    QString m_helper;
};

} // namespace zelm::test
