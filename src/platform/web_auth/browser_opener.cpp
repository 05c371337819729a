#include "platform/web_auth/browser_opener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace zelm {

namespace {

class DesktopBrowserLaunch : public BrowserLaunch {
public:
    DesktopBrowserLaunch(qint64 group, int withinMs)
        : m_group(pid_t(group))
        , m_withinMs(withinMs)
    {
        m_age.start();
        // Our application going inactive means another window took the focus: most likely the
        // browser, which is then on screen and no longer ours to stop.
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            m_watch = QObject::connect(gui, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    m_leftUs = true;
            });
        }
    }
    ~DesktopBrowserLaunch() override { QObject::disconnect(m_watch); }

    void abandon() override
    {
        if (m_abandoned || m_group <= 1)
            return;
        m_abandoned = true;
        if (m_leftUs || m_age.elapsed() > m_withinMs)
            return;
        ::kill(-m_group, SIGTERM);
    }

private:
    pid_t m_group;
    int m_withinMs;
    QElapsedTimer m_age;
    QMetaObject::Connection m_watch;
    bool m_leftUs = false;
    bool m_abandoned = false;
};

} // namespace

BrowserOpener desktopBrowserOpener(QStringList command, int withinMs)
{
    return [command, withinMs](const QUrl& url) -> std::unique_ptr<BrowserLaunch> {
        if (command.isEmpty() || !url.isValid())
            return nullptr;
        // Kept until the opener ends, then reaped; it outlives the sign-in that asked for it.
        auto* opener = new QProcess(QCoreApplication::instance());
        opener->setProgram(command.first());
        opener->setArguments(command.mid(1) << url.toString(QUrl::FullyEncoded));
        opener->setStandardInputFile(QProcess::nullDevice());
        opener->setStandardOutputFile(QProcess::nullDevice());
        opener->setStandardErrorFile(QProcess::nullDevice());
        // The opener leads a process group of its own: the browser it starts is in it.
        opener->setChildProcessModifier([] { ::setpgid(0, 0); });
        opener->start();
        if (!opener->waitForStarted(5000)) {
            delete opener;
            return nullptr;
        }
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        const qint64 pid = opener->processId();
        return std::make_unique<DesktopBrowserLaunch>(pid, withinMs);
    };
}

} // namespace zelm
