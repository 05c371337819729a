#include "platform/clipboard/memory_clipboard.h"
#include "platform/frontmost/terminal_windows.h"
#include "platform/input_synthesis/fake_synthetic_keys.h"
#include "platform/input_synthesis/selection_copy.h"
#include "platform/input_synthesis/xtest_synthetic_keys.h"
#include "platform/keys/synthetic_echoes.h"

#include "common/missing.h"
#include "common/run_task.h"
#include "x11_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace zelm {
namespace {

TEST(KeystrokeConvention, TerminalsAreKnownByTheirWindowClass)
{
    const struct {
        const char* instance;
        const char* windowClass;
        KeystrokeConvention expected;
    } cases[] = {
        {"xterm", "XTerm", KeystrokeConvention::selectionTerminal},
        {"xterm", "UXTerm", KeystrokeConvention::selectionTerminal},
        {"urxvt", "URxvt", KeystrokeConvention::selectionTerminal},
        {"st-256color", "St", KeystrokeConvention::selectionTerminal},
        {"lxterminal", "Lxterminal", KeystrokeConvention::terminal},
        {"xfce4-terminal", "Xfce4-terminal", KeystrokeConvention::terminal},
        {"gnome-terminal-server", "Gnome-terminal", KeystrokeConvention::terminal},
        {"konsole", "konsole", KeystrokeConvention::terminal},
        {"kitty", "kitty", KeystrokeConvention::terminal},
        {"Alacritty", "Alacritty", KeystrokeConvention::terminal},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", KeystrokeConvention::terminal},
        {"gedit", "Gedit", KeystrokeConvention::standard},
        {"Navigator", "firefox-esr", KeystrokeConvention::standard},
        // A name that merely contains "term" is not a terminal.
        {"terminal-notes", "Terminal-notes", KeystrokeConvention::standard},
        {"", "", KeystrokeConvention::standard},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keystrokeConventionOfWindowClass(QString::fromUtf8(c.instance), QString::fromUtf8(c.windowClass)),
                  c.expected)
            << c.windowClass;
    }
    EXPECT_EQ(pasteKeystroke(KeystrokeConvention::standard), ClipboardKeystroke::controlV);
    EXPECT_EQ(pasteKeystroke(KeystrokeConvention::terminal), ClipboardKeystroke::shiftInsert);
    EXPECT_EQ(pasteKeystroke(KeystrokeConvention::selectionTerminal), ClipboardKeystroke::shiftInsert);
    EXPECT_EQ(copyKeystroke(KeystrokeConvention::standard), ClipboardKeystroke::controlC);
    EXPECT_EQ(copyKeystroke(KeystrokeConvention::terminal), ClipboardKeystroke::controlShiftC);
    EXPECT_EQ(copyKeystroke(KeystrokeConvention::selectionTerminal), std::nullopt);
}

ClipboardSnapshot plainText(const char* text)
{
    ClipboardSnapshot content;
    content.formats = {{QStringLiteral("text/plain"), QByteArray(text)}};
    return content;
}

// The copy fall-back of translation: the application's own copy keystroke, or none at all in a
// terminal whose selection is PRIMARY already.
TEST(SelectionCopy, UsesTheCopyKeystrokeOfTheApplication)
{
    const struct {
        const char* name;
        KeystrokeConvention convention;
        bool selects; // the application has a selection to copy
        QStringList sent;
        QString result;
        QString clipboardAfter;
    } cases[] = {
        {"editor", KeystrokeConvention::standard, true, {QStringLiteral("copy")}, QStringLiteral("selected"),
         QStringLiteral("selected")},
        {"editor without selection", KeystrokeConvention::standard, false, {QStringLiteral("copy")}, QString(),
         QStringLiteral("earlier")},
        {"vte terminal", KeystrokeConvention::terminal, true, {QStringLiteral("control+shift+c")},
         QStringLiteral("selected"), QStringLiteral("selected")},
        // Its selection is PRIMARY, read before any copy: nothing is sent that its shell would
        // take for an interrupt.
        {"xterm", KeystrokeConvention::selectionTerminal, true, {}, QString(), QStringLiteral("earlier")},
    };
    for (const auto& c : cases) {
        MemoryClipboard clipboard;
        clipboard.userCopies(plainText("earlier"));
        clipboard.userCopies(plainText("in primary"), ClipboardMode::primary);
        FakeSyntheticKeys keys;
        keys.setOnSend([&](const QString&) {
            if (c.selects)
                clipboard.userCopies(plainText("selected"));
        });
        const SelectionCopy copy =
            test::runTask(copySelectionByKeystroke(clipboard, keys, c.convention, {}, std::chrono::milliseconds(5)));
        EXPECT_EQ(copy.text, c.result) << c.name;
        if (!c.result.isEmpty()) {
            EXPECT_EQ(copy.previous.data(QStringLiteral("text/plain")), QByteArray("earlier")) << c.name;
        }
        EXPECT_EQ(keys.sent(), c.sent) << c.name;
        EXPECT_EQ(clipboard.text(), c.clipboardAfter) << c.name;
    }
}

// An application that owned the clipboard before empties it and copies a moment later: the
// empty moment is not the copy.
TEST(SelectionCopy, WaitsPastAnEmptiedClipboardForTheCopy)
{
    MemoryClipboard clipboard;
    clipboard.userCopies(plainText("earlier"));
    FakeSyntheticKeys keys;
    keys.setOnSend([&](const QString&) {
        clipboard.userCopies(ClipboardSnapshot());
        QTimer::singleShot(30, &clipboard, [&clipboard] { clipboard.userCopies(plainText("selected")); });
    });
    const SelectionCopy copy = test::runTask(
        copySelectionByKeystroke(clipboard, keys, KeystrokeConvention::standard, {}, std::chrono::milliseconds(5)));
    EXPECT_EQ(copy.text, QStringLiteral("selected"));
    EXPECT_EQ(copy.previous.data(QStringLiteral("text/plain")), QByteArray("earlier"));
}

// An application watching the clipboard asks its new owner for the formats a moment after our
// empty text went on it, and drops a Control+C that comes before. Only its own question counts (a
// clipboard history tool asks too, and sooner); one that never asks gets the keystroke, and from
// its second copy on without waiting for the question.
TEST(SelectionCopy, WaitsUntilTheApplicationAskedAboutTheClipboardWhenItWatchesIt)
{
    constexpr qint64 kApplication = 42;
    constexpr qint64 kHistoryTool = 7;
    const ClipboardFetcher application{kApplication, 0};
    struct Case {
        const char* name;
        bool applicationAsks;
        std::optional<bool> known;
    };
    for (const Case& c : {Case{"asks after the history tool", true, true}, Case{"never asks", false, false}}) {
        SCOPED_TRACE(c.name);
        MemoryClipboard clipboard;
        clipboard.userCopies(plainText("earlier"));
        bool asked = false;
        int copies = 0;
        FakeSyntheticKeys keys;
        keys.setOnSend([&](const QString&) {
            ++copies;
            if (asked || !c.applicationAsks)
                clipboard.userCopies(plainText("selected"));
        });
        QTimer::singleShot(0, &clipboard, [&] {
            Q_EMIT clipboard.asked(ClipboardAsker::of({kHistoryTool, 0}));
            if (c.applicationAsks)
                QTimer::singleShot(20, &clipboard, [&] {
                    asked = true;
                    Q_EMIT clipboard.asked(ClipboardAsker::of(application));
                });
        });
        const SelectionCopy copy = test::runTask(copySelectionByKeystroke(
            clipboard, keys, KeystrokeConvention::standard, application, std::chrono::milliseconds(5)));
        EXPECT_EQ(copy.text, QStringLiteral("selected"));
        EXPECT_EQ(clipboard.asksWhenTaken(application), c.known);
        // Known now: no question is waited for, however long the limit.
        if (!c.applicationAsks) {
            clipboard.setText(QString());
            EXPECT_FALSE(test::runTask(untilClipboardAsked(clipboard, application, std::chrono::hours(1))));
        }
    }
}

// Known not to ask, an application gets no wait. A question heard before the clipboard changes
// again shows it asks after all (it was slow once); the fetch of a paste, after our next change
// of the clipboard, does not.
TEST(SelectionCopy, RemembersWhichApplicationsAskAboutTheClipboard)
{
    MemoryClipboard clipboard;
    const ClipboardFetcher application{42, 0};
    EXPECT_EQ(clipboard.asksWhenTaken(application), std::nullopt);
    EXPECT_FALSE(test::runTask(untilClipboardAsked(clipboard, application, std::chrono::milliseconds(1))));
    EXPECT_EQ(clipboard.asksWhenTaken(application), false);

    EXPECT_FALSE(test::runTask(untilClipboardAsked(clipboard, application, std::chrono::hours(1))));
    clipboard.setText(QStringLiteral("lent for a paste"));
    Q_EMIT clipboard.asked(ClipboardAsker::of(application));
    EXPECT_EQ(clipboard.asksWhenTaken(application), false);

    EXPECT_FALSE(test::runTask(untilClipboardAsked(clipboard, application, std::chrono::hours(1))));
    Q_EMIT clipboard.asked(ClipboardAsker::of(application));
    EXPECT_EQ(clipboard.asksWhenTaken(application), true);
    clipboard.noteAsksWhenTaken(application, false);
    EXPECT_EQ(clipboard.asksWhenTaken(application), true);

    // Known by its window where its process is not; anyone is never remembered.
    const ClipboardFetcher sandboxed{0, 0x600001};
    clipboard.noteAsksWhenTaken(sandboxed, false);
    EXPECT_EQ(clipboard.asksWhenTaken(sandboxed), false);
    EXPECT_EQ(clipboard.asksWhenTaken(ClipboardFetcher{0, 0x600002}), std::nullopt);
    clipboard.noteAsksWhenTaken(ClipboardFetcher{}, false);
    EXPECT_EQ(clipboard.asksWhenTaken(ClipboardFetcher{}), std::nullopt);
}

// The shortcut's key still down would take the copy keystroke with it (to the shortcut's grab).
TEST(SelectionCopy, WaitsForTheShortcutKeyToBeReleased)
{
    MemoryClipboard clipboard;
    FakeSyntheticKeys keys;
    keys.holdKeyFor(3);
    bool sentWhileHeld = false;
    keys.setOnSend([&](const QString&) {
        sentWhileHeld = keys.isKeyHeld();
        clipboard.userCopies(plainText("selected"));
    });
    const SelectionCopy copy = test::runTask(
        copySelectionByKeystroke(clipboard, keys, KeystrokeConvention::standard, {}, std::chrono::milliseconds(5)));
    EXPECT_EQ(copy.text, QStringLiteral("selected"));
    EXPECT_FALSE(sentWhileHeld);
}

bool setLayout(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Keystrokes under the layouts a test switches to; the US layout is back afterwards.
class X11SyntheticKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZELM_REQUIRE_X11();
        if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
            ZELM_SKIP_MISSING() << "setxkbmap is not installed (x11-xkb-utils)";
        ASSERT_TRUE(keys.isAvailable());
    }
    void TearDown() override { setLayout({QStringLiteral("us")}); }

    XTestSyntheticKeys keys{SyntheticEchoes::shared()};
};

// The letter keys of the keystrokes follow the layout switched a moment ago, on a connection
// opened before the switch.
TEST_F(X11SyntheticKeys, TheLetterKeysFollowTheLayoutInForce)
{
    ASSERT_TRUE(setLayout({QStringLiteral("us")}));
    ASSERT_EQ(keys.keyCodeOf(XK_v), 55);

    const struct {
        QStringList layout;
        int v;
        int c;
    } cases[] = {
        {{QStringLiteral("dvorak")}, 60, 31},
        {{QStringLiteral("de")}, 55, 54},
        // No Latin letters at all: no key (the keystroke borrows a spare one).
        {{QStringLiteral("ru")}, 0, 0},
        {{QStringLiteral("gr")}, 0, 0},
        // Russian in force beside a Latin layout: the keys that are V and C in the Latin one.
        {{QStringLiteral("-layout"), QStringLiteral("ru,dvorak")}, 60, 31},
        {{QStringLiteral("us")}, 55, 54},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(setLayout(c.layout)) << c.layout.join(u' ').toStdString();
        EXPECT_EQ(keys.keyCodeOf(XK_v), c.v) << c.layout.join(u' ').toStdString();
        EXPECT_EQ(keys.keyCodeOf(XK_c), c.c) << c.layout.join(u' ').toStdString();
        EXPECT_EQ(keys.keyCodeOf(XK_Insert), 118) << c.layout.join(u' ').toStdString();
    }
}

// A letter lent to a spare key stays for a while after each keystroke that uses it: the target
// reads the keymap only when it handles the keystroke, and an earlier keystroke's time must not
// take the letter away from a later one's.
TEST_F(X11SyntheticKeys, ABorrowedLetterOutlivesEachKeystrokeThatUsesIt)
{
    ASSERT_TRUE(setLayout({QStringLiteral("ru")}));
    ASSERT_EQ(keys.keyCodeOf(XK_c), 0);

    ASSERT_TRUE(keys.send(ClipboardKeystroke::controlC));
    test::spin(std::chrono::milliseconds(700));
    ASSERT_TRUE(keys.send(ClipboardKeystroke::controlV));
    test::spin(std::chrono::milliseconds(500));
    EXPECT_NE(keys.keyCodeOf(XK_v), 0) << "given back a second after the copy, half a second after the paste";
    test::spin(std::chrono::milliseconds(800));
    EXPECT_EQ(keys.keyCodeOf(XK_v), 0) << "never given back";
}

} // namespace
} // namespace zelm
