#include "platform/single_instance/single_instance.h"
#include "platform/single_instance/url_router.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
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
    QLabel placeholder(QStringLiteral("Zelm is being built: the application shell is not there yet."));
    placeholder.setMargin(24);
    placeholder.setWindowTitle(QStringLiteral("Zelm"));
    placeholder.show();

    zelm::UrlRouter& router = zelm::UrlRouter::shared();
    if (!instance.listen())
        std::fprintf(stderr, "zelm: cannot listen for other instances\n");
    QObject::connect(&instance, &zelm::SingleInstance::messageReceived, &app,
                     [&router, &placeholder](const QStringList& arguments) {
                         if (arguments.isEmpty()) {
                             placeholder.raise();
                             placeholder.activateWindow();
                         }
                         for (const QString& url : arguments)
                             router.route(url);
                     });
    QTimer::singleShot(0, &app, [&router, urls] {
        for (const QString& url : urls)
            router.route(url);
    });
    return app.exec();
}
