// Selection translation on a real (virtual) desktop: the shortcut pressed over a window with a
// selection, the panel, the remote service and the translation pasted over the selection.
#include "common/missing.h"
#include "common/fake_service.h"
#include "common/run_task.h"
#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::FakeService;
using test::Helper;
using test::ScriptedAnswer;
using test::waitUntil;

// X keycodes name physical keys, not characters. The key scripts below repeat them as literals, so
// "press:64" holds the left Alt, "tap:28" strikes T and "tap:11" strikes the digit 2; a change
// here must be made in those strings too.
constexpr int kX11LeftAlt = 64;
constexpr int kX11LeftControl = 37;
constexpr int kX11T = 28;
constexpr int kX11Digit2 = 11;

// Runs two helper processes beside a fake service that lives in the test itself. The tests send
// real key events and then read what each helper printed, so a check on another process has to
// wait for its line before it can judge.
class TranslationRoadTest : public ::testing::Test {
protected:
    // The service must be listening before startRoad() runs, because its base URL goes onto the
    // road's command line. A failed assertion here is fatal, and GoogleTest then does not run the
    // test body.
    void SetUp() override
    {
        ZELM_REQUIRE_X11();
        // A helper that was not built ends the set-up here under its own name, instead of showing
        // up later as a missing "ready" line.
        for (const QString& helper : {QStringLiteral("zelm-translation-road"), QStringLiteral("../platform/zelm-x11-target"),
                                      test::kXTestKeysFromSiblingFolder}) {
            if (!QFile::exists(test::helperPath(helper)))
                ZELM_SKIP_MISSING() << helper.toStdString() << " is not built";
        }
        ASSERT_TRUE(service.start());
    }

    // The target window with a selection, then the translation road beside it.
    void startRoad(const QString& selection, QStringList roadArguments)
    {
        // The target starts first and has to report ready before the road is launched, so the
        // selection is in place by the time a shortcut can be pressed.
        target = std::make_unique<Helper>(QStringLiteral("../platform/zelm-x11-target"),
                                          QStringList{QStringLiteral("--select"), selection});
        // The line carries the process id after the first space: "ready 4711" gives 4711. The
        // tests compare it with the road's "frontmost" lines to see which window holds the focus.
        const QString ready = target->waitForLine(QStringLiteral("ready"));
        ASSERT_FALSE(ready.isEmpty()) << target->errors().toStdString();
        targetPid = ready.section(QLatin1Char(' '), 1).toLongLong();
        // A test that brings its own --shortcut keeps it; the others get Option-T.
        if (!roadArguments.contains(QStringLiteral("--shortcut")))
            roadArguments << QStringLiteral("--shortcut") << QStringLiteral("optionT");
        // The order of the languages matters: en is the first and de the second, which is what the
        // digit test relies on.
        road = std::make_unique<Helper>(
            QStringLiteral("zelm-translation-road"),
            QStringList{QStringLiteral("--service-url"), service.baseUrl().toString(), QStringLiteral("--token"),
                        QString(64, QLatin1Char('a')), QStringLiteral("--ca"),
                        QDir(FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem")),
                        QStringLiteral("--languages"), QStringLiteral("en,de")}
                + roadArguments);
        // The whole line has to be "ready". A failed assertion leaves just this function, not the
        // test that called it, so each caller checks HasFatalFailure() before going on.
        const QString roadReady = road->waitForLine(QStringLiteral("ready"));
        ASSERT_EQ(roadReady, QStringLiteral("ready")) << road->errors().toStdString();
    }

    // Counts what has been printed so far and does not wait. A zero means something only after the
    // test has waited for a later effect of the same key press.
    int targetKeys(int x11) { return target->linesStartingWith(QStringLiteral("key %1").arg(x11)).size(); }

    // The n-th line (0-based) with the prefix, waiting for it.
    QString waitForNth(Helper& helper, const QString& prefix, int n, std::chrono::milliseconds timeout = 10s)
    {
        // Filled by the polling lambda once more than n lines match, so n = 0 needs one line and n
        // = 1 two. On a timeout the result is an empty string, which the callers test for.
        QString found;
        const bool seen = waitUntil(
            [&] {
                const QStringList lines = helper.linesStartingWith(prefix);
                if (lines.size() > n)
                    found = lines.at(n);
                return !found.isEmpty();
            },
            timeout);
        return seen ? found : QString();
    }

    // Members are destroyed in reverse order, so this one goes last, after both helpers. A test
    // that stops between a press and its release would otherwise leave the key down on the display
    // for the next test.
    const test::KeysReleasedAtExit releaser{{kX11LeftAlt, kX11LeftControl, kX11T, kX11Digit2}, test::kXTestKeysFromSiblingFolder};
    FakeService service;
    // Both helpers are null until startRoad() has run. The road is destroyed before the target it
    // works on and before the service it talks to.
    std::unique_ptr<Helper> target;
    std::unique_ptr<Helper> road;
    qint64 targetPid = 0;
};

// Follows one translation from end to end: the shortcut and the digit must be taken from the
// target, while the pasted text must reach it.
TEST_F(TranslationRoadTest, OptionTOpensThePanelAndADigitPastesTheTranslationOverTheSelection)
{
    // The answer is queued before any key is pressed, so it is ready whenever the request arrives.
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Guten Morgen")));
    startRoad(QStringLiteral("Good morning"),
              {QStringLiteral("--previous-text"), QStringLiteral("before"), QStringLiteral("--previous-image")});
    if (HasFatalFailure())
        return;

    // Held long enough to auto-repeat: still one toggle.
    ASSERT_TRUE(test::typeKeys({"press:64", "press:28", "wait:700", "release:28", "release:64"}, test::kXTestKeysFromSiblingFolder));
    const QString shown = waitForNth(*road, QStringLiteral("shown "), 0);
    ASSERT_FALSE(shown.isEmpty()) << road->lines().join(u'|').toStdString() << road->errors().toStdString();
    EXPECT_EQ(road->waitForLine(QStringLiteral("selected ")), QStringLiteral("selected Good morning"));
    EXPECT_EQ(waitForNth(*road, QStringLiteral("frontmost "), 0), QStringLiteral("frontmost %1").arg(targetPid))
        << "the panel never takes the focus";
    // A second toggle can only be ruled out by giving it time to appear. If the repeats of the
    // held T counted as presses, there would be a further "shown" or a "hidden" line by now.
    zelm::test::spin(300ms);
    EXPECT_EQ(road->linesStartingWith(QStringLiteral("shown ")).size(), 1);
    EXPECT_TRUE(road->linesStartingWith(QStringLiteral("hidden ")).isEmpty());
    EXPECT_EQ(targetKeys(kX11T), 0) << "the target never receives the T";

    // The digit 2 is German, the second enabled language.
    ASSERT_TRUE(test::typeKeys({"tap:11"}, test::kXTestKeysFromSiblingFolder));
    // Waiting for the pasted text also proves that the digit has been handled, so the zero count
    // of digit keys below is not just an early look.
    EXPECT_EQ(target->waitForLine(QStringLiteral("text ")), QStringLiteral("text Guten Morgen"));
    EXPECT_FALSE(waitForNth(*road, QStringLiteral("hidden "), 0).isEmpty());
    EXPECT_EQ(targetKeys(kX11Digit2), 0);
    // Fatal because the next line takes the first request, which an empty list does not have.
    ASSERT_EQ(service.requestCount(), 1);
    const QJsonObject body = QJsonDocument::fromJson(service.requests().first().body).object();
    EXPECT_EQ(body.value("text").toString(), QStringLiteral("Good morning"));
    EXPECT_EQ(body.value("target").toString(), QStringLiteral("de"));
    // The paste goes through the clipboard, so both things seeded by the --previous arguments, the
    // text and the image, have to be there again at the end.
    EXPECT_EQ(road->waitForLine(QStringLiteral("final-text")), QStringLiteral("final-text before"));
    EXPECT_EQ(road->waitForLine(QStringLiteral("final-image")), QStringLiteral("final-image 16x12"));
}

// With Control held as well, the press toggles the panel but is not taken from the target. Plain
// Option-T is taken, and the second half of the test shows the difference.
TEST_F(TranslationRoadTest, ControlOptionTReachesTheApplicationAndTheMonitorStillToggles)
{
    startRoad(QStringLiteral("Good morning"), {});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(test::typeKeys({"press:37", "press:64", "tap:28", "release:64", "release:37"}, test::kXTestKeysFromSiblingFolder));
    EXPECT_FALSE(waitForNth(*road, QStringLiteral("shown "), 0).isEmpty()) << road->lines().join(u'|').toStdString();
    // The target is a process of its own and may print its key line after the road has printed
    // "shown", hence the wait.
    EXPECT_TRUE(waitUntil([&] { return targetKeys(kX11T) == 1; })) << target->lines().join(u'|').toStdString();
    // Option-T again closes it: exactly one toggle per press.
    ASSERT_TRUE(test::typeKeys({"press:64", "tap:28", "release:64"}, test::kXTestKeysFromSiblingFolder));
    EXPECT_FALSE(waitForNth(*road, QStringLiteral("hidden "), 0).isEmpty());
    zelm::test::spin(300ms);
    EXPECT_EQ(road->linesStartingWith(QStringLiteral("shown ")).size(), 1);
    // Still one: the T that closed the panel did not reach the target, so the count stays at that
    // of the Control press.
    EXPECT_EQ(targetKeys(kX11T), 1);
}

TEST_F(TranslationRoadTest, AnUnknownStoredShortcutStillWorksThroughTheMonitor)
{
    // Passing --shortcut here keeps startRoad() from adding its default.
    startRoad(QStringLiteral("Good morning"), {QStringLiteral("--shortcut"), QStringLiteral("F13")});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(test::typeKeys({"press:64", "tap:28", "release:64"}, test::kXTestKeysFromSiblingFolder));
    EXPECT_FALSE(waitForNth(*road, QStringLiteral("shown "), 0).isEmpty()) << road->lines().join(u'|').toStdString();
    // Nothing is taken away: the application sees the key too.
    EXPECT_TRUE(waitUntil([&] { return targetKeys(kX11T) == 1; }));
}

TEST_F(TranslationRoadTest, AClickedFlagTranslatesTheCopiedSelectionAndTheClipboardComesBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        ZELM_SKIP_MISSING() << "xdotool is not installed";
    service.enqueue(ScriptedAnswer::text(QStringLiteral("Good night")));
    // Only the synthetic copy can read this selection.
    startRoad(QStringLiteral("Dobranoc"), {QStringLiteral("--no-accessibility"), QStringLiteral("--previous-text"),
                                           QStringLiteral("before"), QStringLiteral("--previous-image")});
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(test::typeKeys({"press:64", "tap:28", "release:64"}, test::kXTestKeysFromSiblingFolder));
    const QString shown = waitForNth(*road, QStringLiteral("shown "), 0);
    EXPECT_FALSE(shown.isEmpty()) << road->lines().join(u'|').toStdString();
    EXPECT_EQ(road->waitForLine(QStringLiteral("selected ")), QStringLiteral("selected Dobranoc"))
        << target->lines().join(u'|').toStdString() << " / " << road->lines().join(u'|').toStdString();
    // The road prints where each flag is drawn, as "cell en 640 300". Split at the spaces, fields
    // 2 and 3 are the x and y that go to xdotool.
    const QString cell = waitForNth(*road, QStringLiteral("cell en "), 0);
    ASSERT_FALSE(cell.isEmpty()) << road->lines().join(u'|').toStdString();
    EXPECT_EQ(waitForNth(*road, QStringLiteral("frontmost "), 0), QStringLiteral("frontmost %1").arg(targetPid));

    QProcess click;
    click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), cell.section(u' ', 2, 2), cell.section(u' ', 3, 3),
                                            QStringLiteral("click"), QStringLiteral("1")});
    // After start() the state is no longer NotRunning, so seeing it here means that the process
    // has ended or could not be launched. Whether the click landed is judged by the pasted text
    // that follows.
    ASSERT_TRUE(waitUntil([&] { return click.state() == QProcess::NotRunning; }, 10s));
    EXPECT_EQ(target->waitForLine(QStringLiteral("text ")), QStringLiteral("text Good night"));
    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(service.requests().first().body).object().value("target").toString(),
              QStringLiteral("en"));
    // The user's clipboard, not the copied selection.
    EXPECT_EQ(road->waitForLine(QStringLiteral("final-text")), QStringLiteral("final-text before"));
    EXPECT_EQ(road->waitForLine(QStringLiteral("final-image")), QStringLiteral("final-image 16x12"));
}

} // namespace
} // namespace zelm
