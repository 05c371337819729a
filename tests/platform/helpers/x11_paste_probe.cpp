// Runs the insertion road of the X11 layer in a process of its own on the xcb platform (the test
// executables run offscreen, whose clipboard other clients cannot see):
// puts the previous content on the clipboard, lends it to the text, sends Control+V, keeps the
// event loop running, and after 0.6 s gives the previous content back when it is still ours.
// Prints "during <text>", "restored <0|1>", "final-text <text>", "final-image <w>x<h>".
#include "platform/clipboard/qt_clipboard.h"
#include "platform/input_synthesis/xtest_synthetic_keys.h"
#include "platform/keys/synthetic_echoes.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

namespace {

void logLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption text(QStringLiteral("text"), QString(), QStringLiteral("text"));
    QCommandLineOption previousImage(QStringLiteral("previous-image"));
    QCommandLineOption previousText(QStringLiteral("previous-text"), QString(), QStringLiteral("text"));
    parser.addOptions({text, previousImage, previousText});
    parser.process(app);

    auto* previous = new QMimeData;
    if (parser.isSet(previousText))
        previous->setText(parser.value(previousText));
    if (parser.isSet(previousImage)) {
        QImage image(16, 12, QImage::Format_ARGB32);
        image.fill(Qt::red);
        previous->setImageData(image);
    }
    QApplication::clipboard()->setMimeData(previous);
    spin(100);

    zelm::QtClipboard clipboard;
    zelm::XTestSyntheticKeys keys(zelm::SyntheticEchoes::shared());
    const auto loan = clipboard.lendForText(parser.value(text));
    if (!keys.paste()) {
        logLine(QStringLiteral("paste failed"));
        return 1;
    }
    // Read at once: the target's own paste shows what it got, and a user copy may follow soon after.
    logLine(QStringLiteral("during ") + clipboard.text());
    spin(600);
    logLine(QStringLiteral("restored %1").arg(clipboard.giveBack(loan) ? 1 : 0));
    spin(100);
    const auto final = clipboard.snapshot();
    logLine(QStringLiteral("final-text ") + clipboard.text());
    if (!final.image.isNull())
        logLine(QStringLiteral("final-image %1x%2").arg(final.image.width()).arg(final.image.height()));
    return 0;
}
