// A Qt clipboard of ours writes a selection just after another X client took it with a server
// time newer than any Qt has handled, as an application that answers a copy keystroke late does
// while our copy gives up. Runs on the xcb platform in a process of its own (the test executables
// run offscreen). Prints "owner ours|taker|none", then "final-text <text>" and "final-image <w>x<h>"
// unless the other client still holds it.
// Options: --primary (PRIMARY instead of CLIPBOARD), --write restore|clear|text.
#include "common/helper_program.h"
#include "platform/clipboard/qt_clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The other application: a client of its own that takes the selection with the server's time of
// now.
class Taker {
public:
    Taker()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
        XSync(m_display, False);
    }
    ~Taker()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Taker(const Taker&) = delete;
    Taker& operator=(const Taker&) = delete;

    bool take(Atom selection)
    {
        if (!m_display)
            return false;
        // The time of a zero-length property change on our window is the server's time of now.
        const Atom stamp = XInternAtom(m_display, "_ZELM_TEST_STAMP", False);
        XChangeProperty(m_display, m_window, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        XSetSelectionOwner(m_display, selection, m_window, event.xproperty.time);
        XSync(m_display, False);
        return XGetSelectionOwner(m_display, selection) == m_window;
    }

    QString ownerOf(Atom selection) const
    {
        const Window owner = XGetSelectionOwner(m_display, selection);
        if (owner == None)
            return QStringLiteral("none");
        return owner == m_window ? QStringLiteral("taker") : QStringLiteral("ours");
    }

    Display* display() const { return m_display; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption primaryOption(QStringLiteral("primary"));
    QCommandLineOption writeOption(QStringLiteral("write"), QString(), QStringLiteral("kind"),
                                   QStringLiteral("restore"));
    parser.addOptions({primaryOption, writeOption});
    parser.process(app);
    const bool primary = parser.isSet(primaryOption);
    const zelm::ClipboardMode mode = primary ? zelm::ClipboardMode::primary : zelm::ClipboardMode::clipboard;
    const QString write = parser.value(writeOption);

    QApplication::clipboard()->setMimeData(zelm::test::userClipboardContent(QStringLiteral("previous"), true),
                                           primary ? QClipboard::Selection : QClipboard::Clipboard);
    spin(100);
    zelm::QtClipboard clipboard;
    const zelm::ClipboardSnapshot previous = clipboard.snapshot(mode);
    // The empty mark a copy by keystroke puts on the selection before it sends the keystroke.
    clipboard.setText(QString(), mode);
    spin(100);

    Taker taker;
    const Atom selection = primary ? XA_PRIMARY : XInternAtom(taker.display(), "CLIPBOARD", False);
    // Later than any time the Qt connection has handled.
    QThread::msleep(50);
    if (!taker.take(selection)) {
        zelm::test::say(QStringLiteral("take failed"));
        return 1;
    }
    // At once, as the copy does when its wait ends: Qt has not heard of the take.
    if (write == QLatin1String("restore"))
        clipboard.restore(previous, mode);
    else if (write == QLatin1String("clear"))
        clipboard.restore({}, mode);
    else
        clipboard.setText(QStringLiteral("ours"), mode);
    spin(300);

    const QString owner = taker.ownerOf(selection);
    zelm::test::say(QStringLiteral("owner ") + owner);
    // The taker answers no request: Qt would wait seconds for its content.
    if (owner == QLatin1String("taker"))
        return 0;
    zelm::test::say(QStringLiteral("final-text ") + clipboard.text(mode));
    const zelm::ClipboardSnapshot final = clipboard.snapshot(mode);
    if (!final.image.isNull())
        zelm::test::say(QStringLiteral("final-image %1x%2").arg(final.image.width()).arg(final.image.height()));
    return 0;
}
