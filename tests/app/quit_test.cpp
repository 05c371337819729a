// "Quit Zelm" and Control+Q end Zelm while its window is on screen, after what waits for the
// quit (the notes' last keystrokes) has been done.

#include "app_fixture.h"

#include "app/main_window.h"
#include "common/missing.h"
#include "common/run_task.h"
#include "desktop/mac_status_bar_controller.h"
#include "platform/defaults/sqlite_defaults.h"
#include "settings/note_store.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>

// X11 last: it defines Bool, None and friends.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace zelm;
using namespace zelm::test;

namespace {

// A top-level window that stays when asked to close, as the main window does while a tray item
// exists (it hides instead) or a panel might.
class StayingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST_F(AppFixture, QuitWithTheWindowShownEndsTheEventLoopAndTheNotesAreWritten)
{
    Note note = Note::create(clock);
    note.content = QStringLiteral("first words");
    ASSERT_TRUE(notes->insert(note));
    note.content = QStringLiteral("first words, and the last keystrokes");
    notes->saveSoon(note);

    MainWindow::Behaviour behaviour;
    behaviour.hasTrayItem = [] { return true; }; // closing would only hide it
    behaviour.quit = quitZelmNow;
    MainWindow window(behaviour, &appearance);
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A quit that asks the windows first is refused by such a window, whichever comes first.
    StayingWindow other;
    other.show();
    QSignalSpy aboutToQuit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);

    QTimer::singleShot(0, &window, [&window] { QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier); });
    // Should the quit be refused, the loop still ends, with another code.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(aboutToQuit.count(), 1);
    const std::optional<Note> stored = NoteStore::openLocal(notes->path())->note(note.recordId());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, note.content) << "the notes were flushed at the quit";
}

// ---- the built program under the test services' X server ----

QString zelmProgram()
{
    return qEnvironmentVariable("ZELM_BINARY_DIR") + "/src/app/zelm";
}

// A system tray of our own: it owns the tray selection and embeds every icon that asks to dock
// at its top leading corner, as a panel's tray would.
class TestTrayHost {
public:
    static constexpr int kX = 1700;
    static constexpr int kY = 0;
    static constexpr int kIcon = 22;

    TestTrayHost()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        const Window root = RootWindow(m_display, screen);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = 0x303030;
        m_window = XCreateWindow(m_display, root, kX, kY, 4 * kIcon, kIcon, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_display, m_window);
        long horizontal = 0;
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_SYSTEM_TRAY_ORIENTATION", False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
        const QByteArray selectionName = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        const Atom selection = XInternAtom(m_display, selectionName.constData(), False);
        m_opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
        m_xembed = XInternAtom(m_display, "_XEMBED", False);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        // Clients already running learn of the new tray from the root window.
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = root;
        manager.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = long(selection);
        manager.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, root, False, StructureNotifyMask, &manager);
        XSync(m_display, False);
        m_owns = XGetSelectionOwner(m_display, selection) == m_window;
    }
    ~TestTrayHost()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    TestTrayHost(const TestTrayHost&) = delete;
    TestTrayHost& operator=(const TestTrayHost&) = delete;

    bool isRunning() const { return m_display && m_owns; }

    // Embeds the icons that asked since the last call; whether one is docked now.
    bool serve()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && Atom(event.xclient.message_type) == m_opcode
                && event.xclient.data.l[1] == 0 /* SYSTEM_TRAY_REQUEST_DOCK */)
                dock(Window(event.xclient.data.l[2]));
        }
        return m_icon != 0;
    }

    // Where the docked icon is on the screen, and its window.
    QPoint iconCentre() const { return {kX + kIcon / 2, kY + kIcon / 2}; }
    unsigned long iconWindow() const { return m_icon; }

private:
    void dock(Window icon)
    {
        XReparentWindow(m_display, icon, m_window, 0, 0);
        XResizeWindow(m_display, icon, kIcon, kIcon);
        XMapRaised(m_display, icon);
        XEvent notify{};
        notify.xclient.type = ClientMessage;
        notify.xclient.window = icon;
        notify.xclient.message_type = m_xembed;
        notify.xclient.format = 32;
        notify.xclient.data.l[0] = CurrentTime;
        notify.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        notify.xclient.data.l[3] = long(m_window);
        XSendEvent(m_display, icon, False, NoEventMask, &notify);
        XSync(m_display, False);
        m_icon = icon;
    }

    Display* m_display;
    Window m_window = 0;
    Window m_icon = 0;
    Atom m_opcode = 0;
    Atom m_xembed = 0;
    bool m_owns = false;
};

// The pointer and keyboard of the test services' X server. Each key goes down and up in one
// request, so nothing stays held for later tests when the window under it goes away.
class QuitTestInput {
public:
    QuitTestInput()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~QuitTestInput()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    QuitTestInput(const QuitTestInput&) = delete;
    QuitTestInput& operator=(const QuitTestInput&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    void click(QPoint at)
    {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    void tap(unsigned long keysym, bool control = false)
    {
        const KeyCode key = XKeysymToKeycode(m_display, keysym);
        const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
        if (control)
            XTestFakeKeyEvent(m_display, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        if (control)
            XTestFakeKeyEvent(m_display, ctrl, False, CurrentTime);
        XSync(m_display, False);
    }

    bool anyKeyDown()
    {
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        for (char byte : keys) {
            if (byte)
                return true;
        }
        return false;
    }

private:
    Display* m_display;
};

// The visible windows of the process (those named "Zelm" only, when named), its docked tray icon
// left out.
QStringList visibleWindowsOf(qint64 pid, const TestTrayHost& tray, bool namedZelm = true)
{
    QStringList arguments{"search", "--onlyvisible", "--pid", QString::number(pid)};
    if (namedZelm)
        arguments << "--name" << "^Zelm$";
    QProcess search;
    search.start("xdotool", arguments);
    search.waitForFinished(10000);
    QStringList windows = QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    windows.removeAll(QString::number(tray.iconWindow()));
    return windows;
}

TEST(QuitEndToEndTest, QuitZelmFromTheTrayAndControlQEndTheProgramWithTheWindowShown)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        ZELM_SKIP_MISSING() << "needs the test services' X server";
    {
        SqliteDefaultsSuites suites;
        suites.standard().set("hasCompletedOnboarding", true);
    }
    TestTrayHost tray;
    ASSERT_TRUE(tray.isRunning()) << "another tray owns the selection";
    QuitTestInput input;
    ASSERT_TRUE(input.isOpen());

    for (const bool fromTray : {true, false}) {
        SCOPED_TRACE(fromTray ? "Quit Zelm in the tray menu" : "Control+Q in the window");
        QProcess zelm;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("ZELM_NO_ANIMATIONS", "1");
        zelm.setProcessEnvironment(env);
        zelm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zelm.start(zelmProgram(), {});
        ASSERT_TRUE(zelm.waitForStarted(10000));
        auto stop = qScopeGuard([&zelm] {
            if (zelm.state() == QProcess::NotRunning)
                return;
            zelm.kill();
            zelm.waitForFinished();
        });

        ASSERT_TRUE(waitUntil([&] { return tray.serve(); }, std::chrono::seconds(30))) << "the tray item docks";
        QStringList windows;
        ASSERT_TRUE(waitUntil([&] { return (windows = visibleWindowsOf(zelm.processId(), tray)).size() == 1; },
                              std::chrono::seconds(30)));
        // Let the window settle on screen, as a user would see it before quitting.
        ASSERT_FALSE(waitUntil([&] { return !tray.serve(); }, std::chrono::milliseconds(700))) << "the tray host serves";
        ASSERT_EQ(visibleWindowsOf(zelm.processId(), tray), windows) << "the window is on screen";

        if (fromTray) {
            const qsizetype before = visibleWindowsOf(zelm.processId(), tray, false).size();
            input.click(tray.iconCentre());
            // On a busy machine the menu can take a while; keys tapped before it is up would be lost.
            ASSERT_TRUE(waitUntil(
                [&] { return tray.serve() && visibleWindowsOf(zelm.processId(), tray, false).size() > before; },
                std::chrono::seconds(30)))
                << "the tray menu opens";
            ASSERT_FALSE(waitUntil([&] { return !tray.serve(); }, std::chrono::milliseconds(300)))
                << "the tray host serves";
            // The menu's last item, "Quit Zelm", is reached from its far end.
            input.tap(XK_Up);
            input.tap(XK_Return);
        } else {
            QProcess::execute("xdotool", {"windowactivate", "--sync", windows.front()});
            input.tap(XK_q, true);
        }
        // The user sees the quit when the window goes; freeing what the process holds after that
        // can take a few seconds more on a machine at full load.
        EXPECT_TRUE(waitUntil(
            [&] {
                return zelm.state() == QProcess::NotRunning ||
                       visibleWindowsOf(zelm.processId(), tray, false).isEmpty();
            },
            std::chrono::seconds(2)))
            << "a window is still shown 2 s after the quit";
        const bool ended = zelm.waitForFinished(8000);
        EXPECT_TRUE(ended) << "still running 8 s after the quit";
        if (ended) {
            EXPECT_EQ(zelm.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(zelm.exitCode(), 0);
        }
        EXPECT_FALSE(input.anyKeyDown()) << "no key is left held for the next test";
    }
}

} // namespace
