// Runs the insertion road of the X11 layer in a process of its own on the xcb platform (the test
// executables run offscreen, whose clipboard other clients cannot see):
// puts the previous content on the clipboard, lends it to the text, sends Control+V, keeps the
// event loop running, and gives the previous content back once the target fetched the text (as
// the program does). Prints "during <text>", "given-back <ms after the keystroke>",
// "final-text <text>", "final-image <w>x<h>".
// Options: --fetcher-pid P (the target's process; without it any fetch counts), --limit MS.
#include "common/helper_program.h"
#include "platform/clipboard/qt_clipboard.h"
#include "platform/input_synthesis/xtest_synthetic_keys.h"
#include "platform/keys/synthetic_echoes.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>


namespace {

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
    QCommandLineOption fetcherPid(QStringLiteral("fetcher-pid"), QString(), QStringLiteral("pid"));
    QCommandLineOption limit(QStringLiteral("limit"), QString(), QStringLiteral("ms"), QStringLiteral("4000"));
    parser.addOptions({text, previousImage, previousText, fetcherPid, limit});
    parser.process(app);

    QApplication::clipboard()->setMimeData(zelm::test::userClipboardContent(
        parser.isSet(previousText) ? std::optional(parser.value(previousText)) : std::nullopt,
        parser.isSet(previousImage)));
    spin(100);

    zelm::QtClipboard clipboard;
    zelm::XTestSyntheticKeys keys(zelm::SyntheticEchoes::shared());
    const auto loan = clipboard.lendForText(parser.value(text), zelm::EmptyClipboard::emptiedAgain,
                                            zelm::ClipboardFetcher{parser.value(fetcherPid).toLongLong(), 0});
    QElapsedTimer sinceKeystroke;
    sinceKeystroke.start();
    if (!keys.paste()) {
        zelm::test::say(QStringLiteral("paste failed"));
        return 1;
    }
    const std::chrono::milliseconds limitMs(parser.value(limit).toInt());
    clipboard.giveBackWhenFetched(loan, {std::chrono::milliseconds(600), limitMs});
    // Read at once: the target's own paste shows what it got, and a user copy may follow soon after.
    zelm::test::say(QStringLiteral("during ") + clipboard.text());
    while (clipboard.outstandingLoans() > 0 && !sinceKeystroke.hasExpired(limitMs.count() + 5000))
        spin(10);
    zelm::test::say(QStringLiteral("given-back %1").arg(sinceKeystroke.elapsed()));
    spin(100);
    const auto final = clipboard.snapshot();
    zelm::test::say(QStringLiteral("final-text ") + clipboard.text());
    if (!final.image.isNull())
        zelm::test::say(QStringLiteral("final-image %1x%2").arg(final.image.width()).arg(final.image.height()));
    return 0;
}
