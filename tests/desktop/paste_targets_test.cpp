// Dictation into the applications users type in, on a real (virtual) desktop: terminals, GTK and
// Qt text fields, several keyboard layouts, and the hand-over of the clipboard at quit. The
// dictation engine is the fake (the road with speech is dictation_road_test); everything else
// is the program's own: the key hub, push-to-talk, the frontmost window, XTest and the selections.
#include "platform/frontmost/x11_frontmost_application.h"

#include "common/missing.h"
#include "common/run_task.h"
#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::Helper;
using test::waitUntil;

constexpr int kRightSuper = 134;
const QString kDictated = QStringLiteral("Hello from Zelm.");
const QString kClipboardBefore = QStringLiteral("clipboard before");
const QString kPrimaryBefore = QStringLiteral("primary before");

bool typeKeys(const QStringList& steps)
{
    return test::typeKeys(steps, QStringLiteral("../platform/zelm-xtest-keys"));
}

bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A key left down or a layout left switched would follow every later test of the X server.
struct DesktopRestorer {
    ~DesktopRestorer()
    {
        typeKeys({QStringLiteral("release:%1").arg(kRightSuper)});
        runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
    }
};

enum class Kind { terminal, textField };

struct Target {
    const char* name;
    Kind kind;
    QString program; // a name on $PATH, or a helper next to the test
    QStringList arguments;
    QString windowClass; // as WM_CLASS names it, lower-cased
};

const Target kXterm{"Xterm", Kind::terminal, QStringLiteral("xterm"), {QStringLiteral("-e")}, QStringLiteral("xterm")};
const Target kLxterminal{"Lxterminal", Kind::terminal, QStringLiteral("lxterminal"),
                         {QStringLiteral("--no-remote"), QStringLiteral("-e")}, QStringLiteral("lxterminal")};
const Target kGtk{"Gtk", Kind::textField, QStringLiteral("zelm-gtk-target"), {}, QStringLiteral("zelm-gtk-target")};
const Target kQt{"Qt", Kind::textField, QStringLiteral("../platform/zelm-x11-target"), {}, QString()};

struct DictationCase {
    const char* name;
    Target target;
    QString layout; // switched while the program runs, right before the dictation; empty: us
    QString keystroke;
};

QString programPath(const Target& target)
{
    if (target.program.contains(QLatin1Char('/')) || target.program.startsWith(QLatin1String("zelm-")))
        return test::helperPath(target.program);
    return QStandardPaths::findExecutable(target.program);
}

// Why a case cannot run here, or nothing when it can.
std::optional<QString> missingFor(const Target& target, const QString& layout)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("needs an X server ($DISPLAY); run under scripts/with-test-services.sh");
    if (programPath(target).isEmpty() || !QFile::exists(programPath(target)))
        return target.program + QStringLiteral(" is not installed (scripts/install-deps.sh --tests)");
    if (target.kind == Kind::textField && target.program == QLatin1String("zelm-gtk-target")
        && !runProgram(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")}))
        return QStringLiteral("python3-gi with gir1.2-gtk-3.0 is not installed");
    if (!layout.isEmpty() && QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        return QStringLiteral("setxkbmap is not installed (x11-xkb-utils)");
    return std::nullopt;
}

// What the application received: the text field's whole text, or every byte the terminal sent
// its program (control bytes as \xNN).
class Receiver {
public:
    explicit Receiver(const Target& target)
        : m_target(target)
    {
        QStringList arguments = target.arguments;
        if (target.kind == Kind::terminal)
            arguments << test::helperPath(QStringLiteral("zelm-tty-sink")) << m_log.filePath(QStringLiteral("tty"));
        m_process = std::make_unique<Helper>(programPath(target), arguments);
    }

    // Listening and holding the keyboard focus.
    bool waitUntilReady()
    {
        if (m_target.kind == Kind::textField)
            return !m_process->waitForLine(QStringLiteral("ready"), 30s).isEmpty();
        X11FrontmostApplication frontmost;
        return waitUntil(
            [&] {
                const auto app = frontmost.frontmost();
                return ttyLines().contains(QStringLiteral("ready")) && app
                    && app->windowClass.toLower() == m_target.windowClass;
            },
            30s);
    }

    // Every text that arrived (a text field's text after each change; each chunk a terminal read).
    QStringList received()
    {
        if (m_target.kind == Kind::textField) {
            QStringList texts;
            for (const QString& line : m_process->lines()) {
                if (line.startsWith(QLatin1String("text ")))
                    texts.append(line.mid(5));
            }
            return texts;
        }
        QStringList chunks = ttyLines();
        chunks.removeAll(QStringLiteral("ready"));
        return chunks;
    }

    // The text as a whole once it stopped changing.
    QString settledText()
    {
        QString last;
        QElapsedTimer stable;
        stable.start();
        const bool settled = waitUntil(
            [&] {
                const QString now = whole();
                if (now != last) {
                    last = now;
                    stable.restart();
                }
                return !now.isEmpty() && stable.hasExpired(500);
            },
            20s);
        // Text still changing after the wait is returned as it stands; the caller compares it.
        return settled ? last : whole();
    }

    QString diagnostics() { return m_process->lines().join(u'|') + m_process->errors() + ttyLines().join(u'|'); }

private:
    QString whole()
    {
        const QStringList texts = received();
        if (m_target.kind == Kind::textField)
            return texts.isEmpty() ? QString() : texts.last();
        return texts.join(QString());
    }
    QStringList ttyLines() const
    {
        QFile file(m_log.filePath(QStringLiteral("tty")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    Target m_target;
    QTemporaryDir m_log;
    std::unique_ptr<Helper> m_process;
};

// Push-to-talk as the program runs it, with the fake engine saying `kDictated`.
std::unique_ptr<Helper> startRoad(const QStringList& extra = {})
{
    auto road = std::make_unique<Helper>(
        QStringLiteral("zelm-dictation-road"),
        QStringList{QStringLiteral("--fake-text"), kDictated, QStringLiteral("--previous-clipboard"), kClipboardBefore,
                    QStringLiteral("--previous-primary"), kPrimaryBefore}
            + extra);
    if (road->waitForLine(QStringLiteral("ready"), 30s).isEmpty())
        ADD_FAILURE() << road->lines().join(u'|').toStdString() << road->errors().toStdString();
    return road;
}

// Holds the dictation key long enough to count as a dictation, then lets go.
void dictate(Helper& road)
{
    ASSERT_TRUE(typeKeys({QStringLiteral("press:%1").arg(kRightSuper)}));
    ASSERT_FALSE(road.waitForLine(QStringLiteral("phase listening"), 20s).isEmpty()) << road.lines().join(u'|').toStdString();
    ASSERT_TRUE(typeKeys({QStringLiteral("wait:400"), QStringLiteral("release:%1").arg(kRightSuper)}));
}

class PasteTargetsTest : public ::testing::TestWithParam<DictationCase> {};

// The text arrives once and whole, with no control character, by the keystroke the application
// understands; afterwards both selections hold what they held before.
TEST_P(PasteTargetsTest, TheTextArrivesOnceAndBothSelectionsComeBack)
{
    const DictationCase& c = GetParam();
    if (const auto missing = missingFor(c.target, c.layout))
        ZELM_SKIP_MISSING() << missing->toStdString();
    const DesktopRestorer restorer;
    runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("us")});

    auto road = startRoad();
    Receiver receiver(c.target);
    ASSERT_TRUE(receiver.waitUntilReady()) << receiver.diagnostics().toStdString();
    if (!c.layout.isEmpty()) {
        ASSERT_TRUE(runProgram(QStringLiteral("setxkbmap"), {c.layout}));
    }
    dictate(*road);

    EXPECT_EQ(receiver.settledText(), kDictated) << receiver.diagnostics().toStdString();
    if (c.target.kind == Kind::textField) {
        EXPECT_EQ(receiver.received().size(), 1) << "pasted exactly once: " << receiver.diagnostics().toStdString();
    }
    ASSERT_FALSE(road->waitForLine(QStringLiteral("final primary"), 20s).isEmpty()) << road->lines().join(u'|').toStdString();
    const QString finalClipboard = road->waitForLine(QStringLiteral("final clipboard"));
    const QStringList lines = road->lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("keystroke ") + c.keystroke)) << lines.join(u'|').toStdString();
    // Only a terminal pastes PRIMARY: a text field's selection is never taken from it.
    EXPECT_EQ(lines.contains(QStringLiteral("during primary ") + kDictated), c.target.kind == Kind::terminal)
        << lines.join(u'|').toStdString();
    EXPECT_EQ(finalClipboard, QStringLiteral("final clipboard ") + kClipboardBefore) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("final primary ") + kPrimaryBefore)) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("error")).isEmpty()) << lines.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    X11, PasteTargetsTest,
    ::testing::Values(DictationCase{"Xterm", kXterm, {}, QStringLiteral("shift+insert")},
                      DictationCase{"Lxterminal", kLxterminal, {}, QStringLiteral("shift+insert")},
                      DictationCase{"GtkTextField", kGtk, {}, QStringLiteral("control+v")},
                      DictationCase{"QtTextField", kQt, {}, QStringLiteral("control+v")},
                      DictationCase{"QtTextFieldDvorak", kQt, QStringLiteral("dvorak"), QStringLiteral("control+v")},
                      DictationCase{"GtkTextFieldDvorak", kGtk, QStringLiteral("dvorak"), QStringLiteral("control+v")},
                      DictationCase{"QtTextFieldRussian", kQt, QStringLiteral("ru"), QStringLiteral("control+v")},
                      DictationCase{"GtkTextFieldRussian", kGtk, QStringLiteral("ru"), QStringLiteral("control+v")},
                      DictationCase{"QtTextFieldGerman", kQt, QStringLiteral("de"), QStringLiteral("control+v")},
                      DictationCase{"XtermRussian", kXterm, QStringLiteral("ru"), QStringLiteral("shift+insert")}),
    [](const auto& info) { return std::string(info.param.name); });

// The text of a selection as another client reads it (UTF8_STRING), empty when nobody owns it.
QString readSelection(const char* selectionName)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return {};
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, selectionName, False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "ZELM_TEST_READ", False);
    XConvertSelection(display, selection, utf8, property, window, CurrentTime);
    XFlush(display);
    QString text;
    const bool answered = waitUntil(
        [&] {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionNotify)
                    continue;
                if (event.xselection.property != None) {
                    Atom type = 0;
                    int format = 0;
                    unsigned long count = 0, after = 0;
                    unsigned char* data = nullptr;
                    XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                       &count, &after, &data);
                    if (data) {
                        text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
                        XFree(data);
                    }
                }
                return true;
            }
            return false;
        },
        5s);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return answered ? text : QString();
}

bool clipboardManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool owned = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False)) != None;
    XCloseDisplay(display);
    return owned;
}

// After a dictation the program holds the user's copy again; quitting hands it to the clipboard
// manager, so it is still there once the program is gone.
TEST(PasteAtQuit, TheUsersCopySurvivesTheQuitWithAClipboardManager)
{
    if (const auto missing = missingFor(kQt, {}))
        ZELM_SKIP_MISSING() << missing->toStdString();
    const QString managerProgram = QStandardPaths::findExecutable(QStringLiteral("xfsettingsd"));
    if (managerProgram.isEmpty())
        ZELM_SKIP_MISSING() << "xfsettingsd (xfce4-settings), a clipboard manager, is not installed";
    ASSERT_FALSE(clipboardManagerRuns()) << "another clipboard manager runs on the test desktop";
    const DesktopRestorer restorer;
    Helper manager(managerProgram, {QStringLiteral("--no-daemon"), QStringLiteral("--disable-wm-check")});
    ASSERT_TRUE(waitUntil(clipboardManagerRuns, 30s)) << manager.errors().toStdString();

    auto road = startRoad({QStringLiteral("--quit-after-delivery")});
    Receiver receiver(kQt);
    ASSERT_TRUE(receiver.waitUntilReady()) << receiver.diagnostics().toStdString();
    dictate(*road);
    EXPECT_EQ(receiver.settledText(), kDictated);
    EXPECT_FALSE(road->waitForLine(QStringLiteral("handed-over 1"), 30s).isEmpty())
        << road->lines().join(u'|').toStdString() << road->errors().toStdString();
    ASSERT_TRUE(road->waitForExit(30s));
    road.reset();
    EXPECT_EQ(readSelection("CLIPBOARD"), kClipboardBefore);
}

} // namespace
} // namespace zelm
