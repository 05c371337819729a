/*
 * Tests the steps between a finished dictation and the application that receives it: telling what
 * kind of application is in front, cleaning and spacing the text, and lending it to the clipboard
 * for one paste keystroke. Before the X11 suite at the end no real desktop is involved; in-memory
 * fakes record what they were asked, so a test can also check that nothing needless was done. The
 * clipboard is given back later, from the event loop, so the insertion tests keep that loop
 * turning after insertText returns.
 */
#include "common/missing.h"
#include "common/run_task.h"
#include "desktop/host_context_detection.h"
#include "platform/accessibility/accessibility_reader.h"
#include "platform/accessibility/fake_accessibility_reader.h"
#include "platform/clipboard/memory_clipboard.h"
#include "platform/frontmost/fake_frontmost_application.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/frontmost/x11_frontmost_application.h"
#include "platform/input_synthesis/fake_synthetic_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::spin;
using test::waitUntil;

// One row of the detection table. The application is optional because there may be none in front,
// which must give generic without any accessibility request.
struct ContextCase {
    const char* name;
    std::optional<FrontmostApp> app;
    AccessibilityTexts texts;
    HostAppContext expected;
    // Checked in both directions: a row with false fails if detection asks the reader at all, so
    // an answer available from identifier and title cannot silently turn into an accessibility
    // read.
    bool readsAccessibility;
};

FrontmostApp appOf(const char* identifier, const char* title)
{
    return FrontmostApp{QString::fromUtf8(identifier), 321, 5, QString::fromUtf8(title), QString()};
}

class HostContextTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(HostContextTest, DetectsTheContext)
{
    const ContextCase& c = GetParam();
    FakeFrontmostApplication frontmost;
    frontmost.setFrontmost(c.app);
    FakeAccessibilityReader reader;
    reader.setTexts(c.texts);
    EXPECT_EQ(runTask(detectHostContext(frontmost, reader)), c.expected);
    EXPECT_EQ(!reader.requestedProcesses().isEmpty(), c.readsAccessibility);
}

AccessibilityTexts focusedElement(const char* text)
{
    AccessibilityTexts texts;
    texts.focusedElement = QStringList{QString::fromUtf8(text)};
    return texts;
}

// A mail client or messenger is settled by its identifier, a browser by its title, and a browser
// whose title says nothing has its focused element read. The same webmail title in an unknown
// application stays generic and asks nothing, even though the reader would answer Subject.
// Identifiers match by exact case, as the last row shows, while words in the element's text do
// not: OUTLOOK still gives email.
INSTANTIATE_TEST_SUITE_P(
    Table, HostContextTest,
    ::testing::Values(
        ContextCase{"NoFrontmostApplication", std::nullopt, {}, HostAppContext::generic, false},
        ContextCase{"MailClient", appOf("org.mozilla.thunderbird", "Inbox"), {}, HostAppContext::email, false},
        ContextCase{"Messenger", appOf("com.tinyspeck.slackmacgap", "general"), {}, HostAppContext::messaging, false},
        ContextCase{"WebmailTitle", appOf("org.mozilla.firefox", "Inbox - Gmail — Mozilla Firefox"), {},
                    HostAppContext::email, false},
        ContextCase{"SameTitleUnknownApplication", appOf("org.example.viewer", "Inbox - Gmail — Mozilla Firefox"),
                    focusedElement("Subject"), HostAppContext::generic, false},
        ContextCase{"ComposeFieldOfABrowser", appOf("com.google.Chrome", "Untitled"), focusedElement("Subject"),
                    HostAppContext::email, true},
        ContextCase{"PolishComposeLabel", appOf("org.chromium.Chromium", "Poczta"), {}, HostAppContext::email, false},
        ContextCase{"TypedTextMentionsOutlook", appOf("com.brave.Browser", "Docs"), focusedElement("I moved to OUTLOOK"),
                    HostAppContext::email, true},
        ContextCase{"PlainPage", appOf("org.mozilla.firefox", "News — Mozilla Firefox"), focusedElement("Search"),
                    HostAppContext::generic, true},
        ContextCase{"CaseMatters", appOf("ORG.MOZILLA.FIREFOX", "Gmail"), {}, HostAppContext::generic, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct InsertCase {
    const char* name;
    ClipboardSnapshot previous;
    // The copy is made after insertText has returned but before the event loop runs again, so it
    // lands while the give-back is still pending.
    bool userCopiesMeanwhile;
    bool pasteSucceeds;
    QString finalText;
    bool imageAfterwards;
};

// Empty text adds no format at all instead of an empty one, so the image-only row has no text
// entry. The image is filled because a new QImage has uninitialised pixels.
ClipboardSnapshot snapshotOf(const QString& text, bool image)
{
    ClipboardSnapshot snapshot;
    if (!text.isEmpty())
        snapshot.formats.append({QStringLiteral("text/plain"), text.toUtf8()});
    if (image) {
        snapshot.image = QImage(8, 8, QImage::Format_ARGB32);
        snapshot.image.fill(Qt::blue);
    }
    return snapshot;
}

const ClipboardFetcher kEditor{4242, 7};

class InsertTextTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertTextTest, PastesAndGivesTheClipboardBackOnlyWhileItIsOurs)
{
    const InsertCase& c = GetParam();
    MemoryClipboard clipboard;
    if (!c.previous.isEmpty())
        clipboard.userCopies(c.previous);
    FakeSyntheticKeys keys;
    keys.setSucceeds(c.pasteSucceeds);
    QString during;
    // Runs at the moment of the keystroke and plays the target: it notes what a paste would read
    // then, and its fetch allows the give-back. It is expected to run for a failing keystroke too.
    keys.setOnSend([&](const QString&) {
        during = clipboard.text();
        clipboard.fetch(kEditor);
    });

    EXPECT_EQ(insertText(QStringLiteral("dictated"), clipboard, keys, KeystrokeConvention::standard, kEditor, {50ms, 5s}),
              c.pasteSucceeds);
    EXPECT_EQ(during, QStringLiteral("dictated"));
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("paste")});
    if (c.userCopiesMeanwhile)
        clipboard.userCopies(snapshotOf(QStringLiteral("copied"), false));
    // A fixed 150 ms instead of a wait for a condition: some rows expect the text to stay, and
    // only elapsed time can show that no give-back overwrote it.
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(150))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(clipboard.text(), c.finalText);
    EXPECT_EQ(!clipboard.snapshot().image.isNull(), c.imageAfterwards);
}

// In the first row the keystroke sees dictated, and after the fetch both before and the image
// return. With nothing to give back, dictated stays. After a failed keystroke insertText returns
// false and dictated stays in place of before, so the user can still paste it by hand.
INSTANTIATE_TEST_SUITE_P(
    Table, InsertTextTest,
    ::testing::Values(
        InsertCase{"TextAndImageComeBack", snapshotOf(QStringLiteral("before"), true), false, true,
                   QStringLiteral("before"), true},
        InsertCase{"ImageOnlyComesBack", snapshotOf(QString(), true), false, true, QString(), true},
        InsertCase{"EmptyClipboardKeepsTheText", {}, false, true, QStringLiteral("dictated"), false},
        InsertCase{"UserCopyStays", snapshotOf(QStringLiteral("before"), true), true, true, QStringLiteral("copied"),
                   false},
        InsertCase{"FailedKeystrokeLeavesTheTextToPaste", snapshotOf(QStringLiteral("before"), false), false, false,
                   QStringLiteral("dictated"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// An application slow to answer the keystroke fetches late: the clipboard waits for its fetch (a
// clipboard history tool's fetch does not count), and for no fetch at all only up to the limit.
TEST(InsertTextGiveBack, WaitsForTheTargetsFetchAndAtMostTheLimit)
{
    MemoryClipboard clipboard;
    clipboard.userCopies(snapshotOf(QStringLiteral("before"), false));
    FakeSyntheticKeys keys;
    QElapsedTimer sinceKeystroke;
    sinceKeystroke.start();
    ASSERT_TRUE(insertText(QStringLiteral("dictated"), clipboard, keys, KeystrokeConvention::standard, kEditor,
                           {50ms, 20s}));
    clipboard.fetch({999, 99}); // a clipboard history tool
    // Far longer than the 50 ms given to insertText, so a give-back set off by the history tool
    // would have happened by now.
    spin(400ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated")) << "not fetched by the target yet";
    clipboard.fetch({0, kEditor.windowId}); // known by its window only
    EXPECT_TRUE(waitUntil([&] { return clipboard.text() == QLatin1String("before"); }, 10s));
    // Below the 20 s limit, so the clipboard came back because of the fetch and not because the
    // wait ran out.
    EXPECT_LT(sinceKeystroke.elapsed(), 15000);

    sinceKeystroke.restart();
    // Here nobody fetches, so the second duration, 800 ms, decides. The terminal convention lends
    // PRIMARY as well, which makes the count of loans below cover both selections.
    ASSERT_TRUE(insertText(QStringLiteral("never fetched"), clipboard, keys, KeystrokeConvention::terminal, kEditor,
                           {50ms, 800ms}));
    EXPECT_TRUE(waitUntil([&] { return clipboard.text() == QLatin1String("before"); }, 10s));
    EXPECT_GE(sinceKeystroke.elapsed(), 800);
    EXPECT_EQ(clipboard.outstandingLoans(), 0);
}

// A paste over a selection lends CLIPBOARD alone: an application that loses PRIMARY drops its
// selection, and the paste would land beside it. Only a terminal, which pastes PRIMARY on
// Shift+Insert, is lent PRIMARY too; both come back either way.
TEST(InsertTextSelections, PrimaryIsLentOnlyToTerminals)
{
    for (const KeystrokeConvention convention : {KeystrokeConvention::standard, KeystrokeConvention::terminal,
                                                 KeystrokeConvention::selectionTerminal}) {
        const bool terminal = convention != KeystrokeConvention::standard;
        SCOPED_TRACE(int(convention));
        MemoryClipboard clipboard;
        clipboard.userCopies(snapshotOf(QStringLiteral("before"), true));
        clipboard.userCopies(snapshotOf(QStringLiteral("selected"), false), ClipboardMode::primary);
        FakeSyntheticKeys keys;
        QString primaryDuring;
        keys.setOnSend([&](const QString&) {
            primaryDuring = clipboard.text(ClipboardMode::primary);
            clipboard.fetch(kEditor, terminal ? ClipboardMode::primary : ClipboardMode::clipboard);
        });
        ASSERT_TRUE(insertText(QStringLiteral("dictated"), clipboard, keys, convention, kEditor, {50ms, 5s}));
        EXPECT_EQ(primaryDuring, terminal ? QStringLiteral("dictated") : QStringLiteral("selected"));
        // Waits on the loans and not on one text, because under the standard convention PRIMARY is
        // not lent, while under the others both selections have to return.
        EXPECT_TRUE(waitUntil([&] { return clipboard.outstandingLoans() == 0; }, 5s));
        EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
        EXPECT_FALSE(clipboard.snapshot().image.isNull());
        EXPECT_EQ(clipboard.text(ClipboardMode::primary), QStringLiteral("selected"));
    }
}

// A carriage return, alone or before a line feed, becomes one line feed. Other control characters
// are dropped one by one without parsing sequences: the escape before [31m goes, but [31m itself
// stays as text. Direction embeddings, overrides and isolates go too, while the right-to-left mark
// U+200F and an emoji made of two UTF-16 units pass unchanged.
TEST(PasteableText, KeepsTabAndLineFeedOnlyAndNoDirectionOverride)
{
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("a\tb\nc"), QStringLiteral("a\tb\nc")},
        {QStringLiteral("line\r\nnext\rlast"), QStringLiteral("line\nnext\nlast")},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral(" esc\x1b[31mred\x1b[0m bell\x07 del\x7f"),
         QStringLiteral("nul esc[31mred[0m bell del")},
        {QStringLiteral("c1") + QChar(0x85) + QChar(0x9b) + QStringLiteral(" here"), QStringLiteral("c1 here")},
        {QString::fromUtf16(u"file\u202egnp.exe \u202aembedded\u202c \u2066isolated\u2069"),
         QStringLiteral("filegnp.exe embedded isolated")},
        {QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd \u200fmark \U0001F600"),
         QString::fromUtf16(u"\u05e9\u05dc\u05d5\u05dd \u200fmark \U0001F600")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pasteableText(c.in), c.out) << c.in.toStdString();

    // Nothing left to paste: nothing is sent and the clipboard is untouched.
    MemoryClipboard clipboard;
    clipboard.userCopies(snapshotOf(QStringLiteral("before"), false));
    FakeSyntheticKeys keys;
    // The input is not empty, only its cleaned form is: both characters are dropped. The test for
    // nothing to paste therefore has to come after the cleaning.
    EXPECT_FALSE(insertText(QString(QChar(0)) + QChar(0x202e), clipboard, keys, KeystrokeConvention::standard, kEditor));
    EXPECT_TRUE(keys.sent().isEmpty());
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
}

// For example, word followed by 42 apples gives a space before 42, while a dictation that begins
// with a comma or a quotation mark is left as it is. A no-break space counts as white space. The
// Polish and Cyrillic rows check that letters outside ASCII count as letters.
TEST(SpacedAfter, OneSpaceAfterTextThatEndsInNonWhiteSpaceBeforeALetterOrDigit)
{
    const struct {
        // No value means the text before the caret is not known, an empty string that nothing
        // stands before it; neither gives a leading space.
        std::optional<QString> before;
        QString dictation;
        QString result;
    } cases[] = {
        {QStringLiteral("This is a test."), QStringLiteral("Hello world"), QStringLiteral(" Hello world")},
        {QStringLiteral("word"), QStringLiteral("42 apples"), QStringLiteral(" 42 apples")},
        {QStringLiteral("ends in space "), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("new line\n"), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("tab\t"), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QString(), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {std::nullopt, QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("quote"), QStringLiteral(", then"), QStringLiteral(", then")},
        {QStringLiteral("open ("), QStringLiteral("\"quoted\""), QStringLiteral("\"quoted\"")},
        {QString::fromUtf16(u"emoji \U0001F600"), QString::fromUtf16(u"Zażółć"), QString::fromUtf16(u" Zażółć")},
        {QString::fromUtf16(u"no-break\u00a0"), QStringLiteral("Hello"), QStringLiteral("Hello")},
        {QStringLiteral("Привет"), QString::fromUtf16(u"мир"), QString::fromUtf16(u" мир")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spacedAfter(c.before, c.dictation), c.result) << c.before.value_or(QStringLiteral("<none>")).toStdString();
}

// Against real windows: the identifier comes from the window's class and its title from X11.
struct X11ContextCase {
    const char* name;
    QStringList targetArguments;
    HostAppContext expected;
};

class X11HostContextTest : public ::testing::TestWithParam<X11ContextCase> {};

TEST_P(X11HostContextTest, DetectsTheContextOfTheActiveWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        ZELM_SKIP_MISSING() << "needs an X server ($DISPLAY); run under scripts/with-test-services.sh";
    const QString helper = qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/tests/platform/zelm-x11-target");
    if (!QFile::exists(helper))
        ZELM_SKIP_MISSING() << "the target window helper is not built";
    QProcess target;
    auto env = QProcessEnvironment::systemEnvironment();
    // The test process may itself run on a windowless Qt platform; if the helper inherited that
    // setting, it would open no X11 window.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    target.setProcessEnvironment(env);
    target.start(helper, GetParam().targetArguments);
    QString output;
    // Output arrives in pieces, so it is gathered until the word ready is complete; checking
    // single reads could miss a word split between two.
    ASSERT_TRUE(waitUntil([&] {
        output += QString::fromUtf8(target.readAllStandardOutput());
        return output.contains(QStringLiteral("ready"));
    }, 10s)) << target.readAllStandardError().toStdString();

    X11FrontmostApplication frontmost;
    FakeAccessibilityReader reader;
    // The helper being ready does not yet mean that its window is active. Without this wait,
    // detection could judge whichever window was in front before.
    ASSERT_TRUE(waitUntil([&] {
        const auto app = frontmost.frontmost();
        return app && app->processId == target.processId();
    }, 5s));
    EXPECT_EQ(runTask(detectHostContext(frontmost, reader)), GetParam().expected);
    target.kill();
    target.waitForFinished(2000);
}

// The classes here are short names such as firefox, unlike the reverse-domain identifiers of the
// first table, so both forms must be recognised. The last two rows share one title, and only the
// class separates email from generic.
INSTANTIATE_TEST_SUITE_P(
    X11, X11HostContextTest,
    ::testing::Values(
        X11ContextCase{"Thunderbird", {QStringLiteral("--class"), QStringLiteral("thunderbird")}, HostAppContext::email},
        X11ContextCase{"FirefoxOnWebmail",
                       {QStringLiteral("--class"), QStringLiteral("firefox"), QStringLiteral("--title"),
                        QStringLiteral("Inbox - Gmail — Mozilla Firefox")},
                       HostAppContext::email},
        X11ContextCase{"UnknownApplicationWithTheSameTitle",
                       {QStringLiteral("--class"), QStringLiteral("zelm-unknown-viewer"), QStringLiteral("--title"),
                        QStringLiteral("Inbox - Gmail — Mozilla Firefox")},
                       HostAppContext::generic}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelm
