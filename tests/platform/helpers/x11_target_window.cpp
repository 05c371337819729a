// A window that logs what it receives, one line each, to stdout:
//   ready <pid>        shown and holding the keyboard focus
//   key <x keycode>    a key press
//   text <text>        the whole text after each change (line breaks as \n)
//   text-at <ns>       with --stamp-text, before each text line: when the change happened
//                      (CLOCK_MONOTONIC), so a reader's own wake-up is not counted
// Options: --title T, --class C (WM_CLASS), --select T (shows T selected: PRIMARY),
//          --reselect (selects the whole text again 0.3 s after each change, as PRIMARY too),
//          --copy-after-paste T (copies T 0.1 s after text arrives, like a user copying while the
//          clipboard is lent; early, so a slow sanitizer build still copies before the 0.6 s restore),
//          --paste-after MS (takes the clipboard MS after Control+V, like a busy application;
//          a negative MS never takes it).
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void logLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Holds Control+V back and pastes later, or never.
class LatePaste : public QObject {
public:
    LatePaste(QPlainTextEdit& editor, int delayMs)
        : m_editor(editor)
        , m_delayMs(delayMs)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        if (m_delayMs >= 0)
            QTimer::singleShot(m_delayMs, &m_editor, &QPlainTextEdit::paste);
        return true;
    }

private:
    QPlainTextEdit& m_editor;
    int m_delayMs;
};

class KeyLogger : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWindowType())
            logLine(QStringLiteral("key %1").arg(static_cast<QKeyEvent*>(event)->nativeScanCode()));
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption title(QStringLiteral("title"), QString(), QStringLiteral("title"),
                             QStringLiteral("Zelm target"));
    QCommandLineOption windowClass(QStringLiteral("class"), QString(), QStringLiteral("class"));
    QCommandLineOption select(QStringLiteral("select"), QString(), QStringLiteral("text"));
    QCommandLineOption copyAfterPaste(QStringLiteral("copy-after-paste"), QString(), QStringLiteral("text"));
    QCommandLineOption pasteAfter(QStringLiteral("paste-after"), QString(), QStringLiteral("ms"));
    QCommandLineOption stampText(QStringLiteral("stamp-text"));
    QCommandLineOption reselect(QStringLiteral("reselect"));
    parser.addOptions({title, windowClass, select, copyAfterPaste, pasteAfter, stampText, reselect});
    parser.process(app);
    if (parser.isSet(windowClass))
        QApplication::setApplicationName(parser.value(windowClass));

    KeyLogger logger;
    app.installEventFilter(&logger);
    QPlainTextEdit editor;
    editor.setWindowTitle(parser.value(title));
    editor.resize(400, 200);
    LatePaste latePaste(editor, parser.value(pasteAfter).toInt());
    if (parser.isSet(pasteAfter))
        editor.installEventFilter(&latePaste);
    bool copied = false;
    QTimer reselection;
    reselection.setSingleShot(true);
    reselection.setInterval(300);
    QObject::connect(&reselection, &QTimer::timeout, &editor, [&] {
        editor.selectAll();
        QApplication::clipboard()->setText(editor.toPlainText(), QClipboard::Selection);
    });
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        if (parser.isSet(reselect))
            reselection.start();
        if (parser.isSet(stampText)) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            logLine(QStringLiteral("text-at %1").arg(qint64(now.tv_sec) * 1000000000 + now.tv_nsec));
        }
        QString text = editor.toPlainText();
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        logLine(QStringLiteral("text ") + text);
        if (parser.isSet(copyAfterPaste) && !copied && !text.isEmpty()) {
            copied = true;
            // A moment later, while the paste's clipboard is still lent out.
            QTimer::singleShot(100, &app, [&] { QApplication::clipboard()->setText(parser.value(copyAfterPaste)); });
        }
    });
    if (parser.isSet(select)) {
        editor.blockSignals(true);
        editor.setPlainText(parser.value(select));
        editor.selectAll();
        editor.blockSignals(false);
    }
    editor.show();
    editor.raise();
    editor.activateWindow();
    auto* poll = new QTimer(&app);
    poll->start(20);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (editor.isActiveWindow() && editor.hasFocus()) {
            poll->stop();
            // Selecting text makes an X11 application the owner of PRIMARY.
            if (parser.isSet(select))
                QApplication::clipboard()->setText(parser.value(select), QClipboard::Selection);
            logLine(QStringLiteral("ready %1").arg(getpid()));
        } else {
            editor.activateWindow();
        }
    });
    return app.exec();
}
