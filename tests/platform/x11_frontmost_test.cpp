/*
 * Checks how a window becomes an application identity, and what the platform layer concludes about
 * the session, its memory and its window manager. The identifier tests work on plain strings and
 * temporary desktop files. The frontmost tests create windows with TestWindow on a connection of
 * its own, change their properties there, and read them back through X11FrontmostApplication, so
 * each change has to reach the server before the read. Some tests change DISPLAY or
 * WAYLAND_DISPLAY, which the whole process shares, and must put them back for the tests that
 * follow.
 */
#include "platform/accessibility/accessibility_trust.h"
#include "platform/frontmost/application_identifier.h"
#include "platform/frontmost/x11_frontmost_application.h"
#include "platform/keys/x11_display.h"
#include "platform/window_manager/display_connection.h"
#include "platform/window_manager/window_manager.h"

#include "x11_test_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/mman.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zelm {
namespace {

using test::waitUntil;

// --- identifiers, without an X server ---

TEST(X11ApplicationIdentifier, AliasesLinuxNamesToTheContextTablesIdentifiers)
{
    // Several names may share one identifier, as firefox and firefox-esr do, and both spellings of
    // thunderbird match. The last row has no alias and must come back unchanged.
    const QPair<QString, QString> cases[] = {
        {"thunderbird", "org.mozilla.thunderbird"},
        {"Thunderbird", "org.mozilla.thunderbird"},
        {"firefox", "org.mozilla.firefox"},
        {"firefox-esr", "org.mozilla.firefox"},
        {"google-chrome", "com.google.Chrome"},
        {"chromium", "org.chromium.Chromium"},
        {"microsoft-edge", "com.microsoft.edgemac"},
        {"slack", "com.tinyspeck.slackmacgap"},
        {"discord", "com.hnc.Discord"},
        {"telegramdesktop", "ru.keepcoder.Telegram"},
        {"signal", "org.whispersystems.signal-desktop"},
        {"org.gnome.Nautilus", "org.gnome.Nautilus"},
    };
    for (const auto& [linux, expected] : cases)
        EXPECT_EQ(ApplicationIdentifier::alias(linux), expected) << linux.toStdString();
}

TEST(X11ApplicationIdentifier, PrefersTheApplicationsOwnIdThenDesktopFilesThenTheClass)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications/vendor")));
    // The file closes when the lambda returns, so its content is on disk before identify reads it.
    // A failed assertion in here leaves only the lambda, not the test.
    auto write = [&](const QString& name, const QByteArray& body) {
        QFile file(data.path() + QStringLiteral("/applications/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    };
    write(QStringLiteral("firefox-esr.desktop"),
          "[Desktop Entry]\nName=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
          "StartupWMClass=Firefox-esr\n[Desktop Action new]\nExec=other\n");
    // The id has to be found past env and the A=1 assignment: the program is toolbin. The file
    // lies in a subdirectory, which becomes part of the id with a dash, so vendor/tool.desktop
    // gives vendor-tool.
    write(QStringLiteral("vendor/tool.desktop"), "[Desktop Entry]\nExec=env A=1 /opt/tool/bin/toolbin\n");
    const QStringList dirs{data.path()};

    struct Case {
        WindowIdentity identity;
        QString expected;
    };
    // The rows go from the strongest source to the weakest. An id of the application's own wins
    // over the class names beside it, and a desktop file name loses its .desktop suffix.
    // Firefox-esr equals the StartupWMClass written above, yet the expected result is the aliased
    // org.mozilla.firefox, not the file's name. XTerm matches no file here and ends as xterm, and
    // an identity with nothing in it gives an empty string.
    const Case cases[] = {
        {{"org.gnome.TextEditor", "", "gnome-text-editor", "Gnome-text-editor"}, "org.gnome.TextEditor"},
        {{"", "org.kde.kmail2.desktop", "kmail", "kmail"}, "org.kde.kmail2"},
        {{"", "", "Navigator", "Firefox-esr"}, "org.mozilla.firefox"},
        {{"", "", "toolbin", "Toolbin"}, "vendor-tool"},
        {{"", "", "thunderbird", "thunderbird"}, "org.mozilla.thunderbird"},
        {{"", "", "xterm", "XTerm"}, "xterm"},
        {{"", "", "", ""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationIdentifier::identify(c.identity, dirs), c.expected)
            << c.identity.wmClassClass.toStdString();
    }
}

// --- under Xvfb ---

// A bare X window of this process, as another application would make it.
class TestWindow {
public:
    TestWindow(const char* instance, const char* windowClass, const QByteArray& title)
    {
        display = XOpenDisplay(nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(display, window, &hint);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.constData()), int(title.size()));
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the
        // process id must be held in a long and not in an int.
        const long pid = getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(display, window);
        // Waits until the server has handled the requests. Without it they could still sit in this
        // connection's buffer while the code under test asks over another one.
        XSync(display, False);
    }
    ~TestWindow()
    {
        // After destroy() the id is 0 and only the connection is left to close. Destroying the
        // same window twice would raise an X error, which by default ends the process.
        if (window)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    void destroy()
    {
        XDestroyWindow(display, window);
        XSync(display, False);
        window = 0;
    }
    Display* display = nullptr;
    Window window = 0;
};

bool becomesActive(X11FrontmostApplication& frontmost, const TestWindow& window)
{
    // The window manager activates a new window in its own time, so the frontmost application is
    // asked again until its window id is this one. No answer at all counts as not yet.
    return waitUntil([&] {
        const auto app = frontmost.frontmost();
        return app && app->windowId == window.window;
    });
}

TEST(X11FrontmostApplication, NamesTheActiveWindowsApplicationTitleAndProcess)
{
    ZELM_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    TestWindow mail("thunderbird", "thunderbird", "Inbox - Gmail — Mozilla Thunderbird");
    ASSERT_TRUE(becomesActive(frontmost, mail)) << "the window manager activates a new window";
    const auto app = frontmost.frontmost();
    EXPECT_EQ(app->bundleIdentifier, QStringLiteral("org.mozilla.thunderbird"));
    EXPECT_EQ(app->windowClass, QStringLiteral("thunderbird"));
    EXPECT_EQ(app->windowTitle, QStringLiteral("Inbox - Gmail — Mozilla Thunderbird"));
    EXPECT_EQ(app->processId, qint64(getpid()));
    EXPECT_EQ(frontmost.windowTitle(mail.window), app->windowTitle);

    // A title set only the old way.
    TestWindow legacy("legacy", "Legacy", "");
    // The constructor has set an empty _NET_WM_NAME. It is removed so that the WM_NAME written by
    // XStoreName is the only title left to find. The window need not be active, because
    // windowTitle is given its id.
    XDeleteProperty(legacy.display, legacy.window, XInternAtom(legacy.display, "_NET_WM_NAME", False));
    XStoreName(legacy.display, legacy.window, "Old title");
    XSync(legacy.display, False);
    EXPECT_EQ(frontmost.windowTitle(legacy.window), QStringLiteral("Old title"));
}

// A window read again (the paste reads the dictation's window twice) keeps nothing that may change:
// its title and class are read anew, and another process behind the same window id is identified anew.
TEST(X11FrontmostApplication, AWindowReadAgainShowsItsNewTitleAndANewProcessesClass)
{
    ZELM_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    TestWindow window("thunderbird", "thunderbird", "Inbox");
    ASSERT_TRUE(becomesActive(frontmost, window)) << "the window manager activates a new window";

    // The count is in elements of the given format, not in bytes: 6 for the 8-bit text Drafts, 1
    // for the 32-bit process id. The sync makes the new value visible to the next read.
    const auto setProperty = [&](const char* name, Atom type, int format, const void* data, int count) {
        XChangeProperty(window.display, window.window, XInternAtom(window.display, name, False), type, format,
                        PropModeReplace, static_cast<const unsigned char*>(data), count);
        XSync(window.display, False);
    };
    const QByteArray title("Drafts");
    setProperty("_NET_WM_NAME", XInternAtom(window.display, "UTF8_STRING", False), 8, title.constData(),
                int(title.size()));
    auto app = frontmost.frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->windowTitle, QStringLiteral("Drafts"));
    EXPECT_EQ(app->bundleIdentifier, QStringLiteral("org.mozilla.thunderbird"));

    // The same process's window takes another class, as an office suite's does with its document.
    XClassHint other{const_cast<char*>("xterm"), const_cast<char*>("XTerm")};
    XSetClassHint(window.display, window.window, &other);
    XSync(window.display, False);
    // The process id and window id are the same as before, so an identity remembered by those two
    // alone would still say Thunderbird here. The keystroke convention has to follow the new class
    // too.
    app = frontmost.frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->windowClass, QStringLiteral("XTerm"));
    EXPECT_EQ(app->keystrokes, KeystrokeConvention::selectionTerminal);
    EXPECT_NE(app->bundleIdentifier, QStringLiteral("org.mozilla.thunderbird"));

    // Only the number in the property changes; no such process has to exist. The class hint is
    // still XTerm, so class and keystrokes must stay as they were under the new process id.
    const long otherProcess = getpid() + 1;
    setProperty("_NET_WM_PID", XA_CARDINAL, 32, &otherProcess, 1);
    app = frontmost.frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processId, qint64(otherProcess));
    EXPECT_EQ(app->windowClass, QStringLiteral("XTerm"));
    EXPECT_NE(app->bundleIdentifier, QStringLiteral("org.mozilla.thunderbird"));
    EXPECT_EQ(app->keystrokes, KeystrokeConvention::selectionTerminal);
}

TEST(X11FrontmostApplication, AStaleWindowGivesEmptyAnswersNotACrash)
{
    ZELM_REQUIRE_X11();
    X11FrontmostApplication frontmost;
    TestWindow gone("gone", "Gone", "Going");
    // Kept aside because destroy() sets the member to 0. Asking the server about this id now
    // raises an X error, which the reader has to turn into an empty title.
    const Window id = gone.window;
    gone.destroy();
    EXPECT_TRUE(frontmost.windowTitle(id).isEmpty());
    EXPECT_TRUE(frontmost.windowTitle(0x7ffffff1).isEmpty());
    // Whatever is active now, asking about it survives the vanished window.
    const auto app = frontmost.frontmost();
    // There may be no active window at all, so an empty answer is accepted. Only the vanished id
    // must not be reported.
    if (app) {
        EXPECT_NE(app->windowId, quint64(id));
    }
}

TEST(X11AccessibilityTrust, TrustsAnX11SessionWithXInputAndXTest)
{
    ZELM_REQUIRE_X11();
    if (x11::isWaylandSession())
        GTEST_SKIP() << "a Wayland session"; // skip: not a missing need
    int shown = 0;
    // The first callback tells whether the explanation was already shown, the second records that,
    // and the third shows it. Here the first says not yet, so a count of 0 comes from the trust
    // itself and not from an earlier showing.
    X11AccessibilityTrust trust({[] { return false; }, [] {}, [&](const QString&) { ++shown; }});
    EXPECT_TRUE(trust.isTrusted());
    EXPECT_TRUE(trust.explanation().isEmpty());
    EXPECT_TRUE(trust.requestTrust());
    EXPECT_EQ(shown, 0) << "nothing to explain when trusted";
}

// The services' openbox answers _NET_WM_MOVERESIZE; no server, no window manager to ask.
// Only pixels in a shared mapping (as the X server's segments are) count as shared: the heap,
// private memory and no address do not.
TEST(DisplayConnection, KnowsPixelsInSharedMemoryFromPrivateOnes)
{
    const long page = sysconf(_SC_PAGESIZE);
    // Two pages, so that an address in the second one can be tried. With pages of 4096 bytes that
    // is offset 4113 of 8192, neither the start of the mapping nor aligned. The private mapping
    // differs only in its flag, so being mapped is not enough to count as shared.
    void* shared = mmap(nullptr, std::size_t(page) * 2, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    void* priv = mmap(nullptr, std::size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    ASSERT_NE(priv, MAP_FAILED);
    const auto heap = std::make_unique<char[]>(4096);
    EXPECT_TRUE(DisplayConnection::sharesWithServer(shared));
    EXPECT_TRUE(DisplayConnection::sharesWithServer(static_cast<char*>(shared) + page + 17)) << "inside, past its start";
    EXPECT_FALSE(DisplayConnection::sharesWithServer(priv));
    EXPECT_FALSE(DisplayConnection::sharesWithServer(heap.get()));
    EXPECT_FALSE(DisplayConnection::sharesWithServer(nullptr));
    munmap(priv, std::size_t(page));
    munmap(shared, std::size_t(page) * 2);
}

TEST(X11WindowManager, AWindowWithoutATitleBarIsMovableWhereTheWindowManagerSaysSo)
{
    ZELM_REQUIRE_X11();
    if (x11::isWaylandSession())
        GTEST_SKIP() << "a Wayland session"; // skip: not a missing need
    EXPECT_TRUE(WindowManager::supportsUndecoratedWindows());
    const QByteArray display = qgetenv("DISPLAY");
    // No server is expected at this display, so the answer must turn to false. This also shows
    // that the true answer just given is not kept for later calls.
    qputenv("DISPLAY", ":32767");
    EXPECT_FALSE(WindowManager::supportsUndecoratedWindows());
    // The check above is an EXPECT, so this line runs even when it fails and later tests find
    // their display again.
    qputenv("DISPLAY", display);
}

TEST(X11AccessibilityTrust, WaylandIsNotTrustedAndTheExplanationIsShownOnce)
{
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    bool flag = false;
    QStringList shown;
    X11AccessibilityTrust trust({[&] { return flag; }, [&] { flag = true; },
                                 [&](const QString& text) { shown.append(text); }});
    EXPECT_FALSE(trust.isTrusted());
    EXPECT_TRUE(trust.explanation().contains(QStringLiteral("X11")));
    // The first request finds the flag unset, shows the text and sets the flag. The second finds
    // it set and shows nothing, but is refused all the same.
    EXPECT_FALSE(trust.requestTrust());
    EXPECT_FALSE(trust.requestTrust());
    // Removed before the ASSERT below, which would leave the test early and let later tests see a
    // Wayland session. The explanation is then asked for once more and must still equal the text
    // that was shown.
    qunsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], trust.explanation());
    EXPECT_TRUE(flag);
}

} // namespace
} // namespace zelm
