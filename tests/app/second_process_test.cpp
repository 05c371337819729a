// The built program under the test services' X server: a second start hands its URL to the
// running Zelm and leaves.

#include "common/missing.h"
#include "common/run_task.h"
#include "common/temp_env.h"

#include "platform/defaults/sqlite_defaults.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

// X11 last: it defines Bool, None and friends.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace zelm;
using namespace zelm::test;

namespace {

QString program()
{
    return qEnvironmentVariable("ZELM_BINARY_DIR") + "/src/app/zelm";
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ZELM_NO_ANIMATIONS", "1");
    return env;
}

// Another start of the program with these arguments; its exit code, -1 when it did not end.
int runSecond(const QStringList& arguments)
{
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(program(), arguments);
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

// The visible windows of a process named "Zelm".
QStringList visibleWindows(qint64 pid)
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Zelm$"});
    search.waitForFinished(10000);
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class Screen {
public:
    Screen()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Screen()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // Presses and releases a key in one go, as a keyboard does. Both events reach the server
    // together, so a window that closes on the press cannot leave the key held for every later
    // test of this X server (a key tool that dies between the two does exactly that).
    bool tap(unsigned long keysym)
    {
        const KeyCode key = XKeysymToKeycode(m_display, keysym);
        if (!key)
            return false;
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        XSync(m_display, False);
        return true;
    }

    // The keys the server holds down now, by keycode.
    QList<int> keysDown()
    {
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        QList<int> down;
        for (int code = 0; code < 256; ++code) {
            if (keys[code / 8] & (1 << (code % 8)))
                down.append(code);
        }
        return down;
    }

    // The top of the highlighted sidebar row: the first run of accent-orange pixels down the
    // sidebar, or nothing.
    std::optional<int> selectedRowTop(unsigned long window)
    {
        XImage* image = XGetImage(m_display, window, 190, 0, 1, 400, AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        std::optional<int> top;
        for (int y = 0; y < 400 && !top; ++y) {
            const unsigned long pixel = XGetPixel(image, 0, y);
            const QColor color((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
            if (color.red() > 190 && color.green() < 120 && color.blue() < 90)
                top = y;
        }
        XDestroyImage(image);
        return top;
    }

private:
    Display* m_display;
};

TEST(SecondProcessTest, ASettingsUrlFromASecondStartShowsTheSettingsTabOfTheOneWindow)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        ZELM_SKIP_MISSING() << "needs the test services' X server";
    {
        // The main content, not onboarding, is what the URL reaches.
        SqliteDefaultsSuites suites;
        suites.standard().set("hasCompletedOnboarding", true);
    }
    QProcess first;
    first.setProcessEnvironment(environment());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(program(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    auto stop = qScopeGuard([&first] {
        first.terminate();
        if (!first.waitForFinished(10000)) {
            first.kill();
            first.waitForFinished();
        }
    });

    QStringList windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = visibleWindows(first.processId())).size() == 1; },
                          std::chrono::seconds(30)));
    const unsigned long window = windows.front().toULong();
    Screen screen;
    ASSERT_TRUE(screen.isOpen());
    std::optional<int> homeTop;
    ASSERT_TRUE(waitUntil([&] { return (homeTop = screen.selectedRowTop(window)).has_value(); }, std::chrono::seconds(20)))
        << "the home row is highlighted";

    for (const char* ignored : {"ZELM://settings", "zelm://SETTINGS"}) {
        EXPECT_EQ(runSecond({ignored}), 0) << ignored;
        zelm::test::spin(std::chrono::milliseconds(500));
        EXPECT_EQ(screen.selectedRowTop(window), homeTop) << ignored;
    }

    EXPECT_EQ(runSecond({"zelm://settings"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<int> top = screen.selectedRowTop(window);
        return top && *top > *homeTop + 100;
    }, std::chrono::seconds(20))) << "the settings row, four rows down, is highlighted";
    EXPECT_EQ(visibleWindows(first.processId()).size(), 1) << "no second window";
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST(SecondProcessTest, ANotesStoreThatCannotBeOpenedIsExplainedAndEndsTheProgramWithAnError)
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        ZELM_SKIP_MISSING() << "needs the test services' X server";
    QTemporaryDir root(isolatedRoot() + "/broken-XXXXXX");
    // A folder where the notes file belongs: no store can be opened there.
    ASSERT_TRUE(QDir().mkpath(root.path() + "/data/zelm/notes.sqlite"));
    QDir().mkpath(root.path() + "/run");
    QFile::setPermissions(root.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = environment();
    env.insert("XDG_DATA_HOME", root.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", root.path() + "/run");

    QProcess zelm;
    zelm.setProcessEnvironment(env);
    zelm.start(program(), {});
    ASSERT_TRUE(zelm.waitForStarted(10000));
    QStringList windows;
    ASSERT_TRUE(waitUntil([&] { return (windows = visibleWindows(zelm.processId())).size() == 1; },
                          std::chrono::seconds(30)))
        << "the message is shown";
    Screen screen;
    ASSERT_TRUE(screen.isOpen());
    QProcess::execute("xdotool", {"windowactivate", "--sync", windows.front()});
    ASSERT_TRUE(screen.tap(XK_Return));
    if (!zelm.waitForFinished(20000)) {
        zelm.kill();
        zelm.waitForFinished();
        FAIL() << "the program did not end after the message";
    }
    EXPECT_EQ(zelm.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(zelm.exitCode(), 1);
    EXPECT_TRUE(zelm.readAllStandardError().contains("notatek")) << "the reason is logged too";
    EXPECT_TRUE(screen.keysDown().isEmpty()) << "no key is left held for the next test";
}

} // namespace
