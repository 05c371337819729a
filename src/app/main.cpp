#include "desktop/mac_push_to_talk.h"
#include "desktop/mac_status_bar_controller.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/clipboard/clipboard.h"
#include "platform/single_instance/single_instance.h"
#include "platform/single_instance/url_router.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // One instance per user: a later start (the desktop opening a "zelm" URL) hands its URLs
    // to the running one and leaves.
    const QStringList urls = zelm::SingleInstance::urlArguments(argc, argv);
    zelm::SingleInstance instance;
    if (!instance.tryLock()) {
        QCoreApplication handOff(argc, argv);
        if (zelm::SingleInstance::sendToRunning(instance.serverPath(), urls))
            return 0;
        std::fprintf(stderr, "zelm: another instance is running but does not answer\n");
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelm"));
    QApplication::setOrganizationDomain(QStringLiteral("app.Zelm"));
    // Until the application shell exists, Zelm lives in the tray: the window only explains that.
    QApplication::setQuitOnLastWindowClosed(false);
    QLabel placeholder(QStringLiteral("Zelm is running in the tray. Hold the dictation key (fn, right Super or "
                                      "right Alt, as set) in any application, speak, and release to paste."));
    placeholder.setMargin(24);
    placeholder.setWordWrap(true);
    placeholder.setWindowTitle(QStringLiteral("Zelm"));

    zelm::AppSettings::shared();
    zelm::MacStatusBarController& statusBar = zelm::MacStatusBarController::shared();
    statusBar.setMainWindow(&placeholder);
    statusBar.install();
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        placeholder.show(); // no tray host: the window is the only way back in

    zelm::MacPushToTalk& pushToTalk = zelm::MacPushToTalk::shared();
    pushToTalk.start();
    if (!pushToTalk.monitorsInstalled()) {
        const QString why = zelm::AccessibilityTrust::shared().explanation();
        std::fprintf(stderr, "zelm: push-to-talk is off: %s\n", qPrintable(why));
    }

    zelm::UrlRouter& router = zelm::UrlRouter::shared();
    if (!instance.listen())
        std::fprintf(stderr, "zelm: cannot listen for other instances\n");
    QObject::connect(&instance, &zelm::SingleInstance::messageReceived, &app,
                     [&router, &statusBar, &pushToTalk](const QStringList& arguments) {
                         if (arguments.isEmpty()) {
                             statusBar.openZelm();
                             pushToTalk.start();
                         }
                         for (const QString& url : arguments)
                             router.route(url);
                     });
    QTimer::singleShot(0, &app, [&router, urls] {
        for (const QString& url : urls)
            router.route(url);
    });
    // What we hold on the clipboard for the user outlives us in the clipboard manager.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { zelm::Clipboard::shared().handOverAtQuit(); });
    return app.exec();
}
