// The start-up benchmark's baseline: a minimal Qt Widgets program that shows a window and then
// listens on the local socket named by its argument, as Zelm does once push-to-talk is armed.
#include <QApplication>
#include <QLocalServer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelm-minimal-qt-program <socket path>\n");
        return 2;
    }
    QWidget window;
    window.resize(960, 640);
    window.show();
    QLocalServer server;
    QLocalServer::removeServer(QString::fromLocal8Bit(argv[1]));
    if (!server.listen(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    return app.exec();
}
