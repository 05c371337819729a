// Translation and dictation pressed again and again in the text fields users meet (GTK 3 and Qt)
// under several keyboard layouts, on a real (virtual) desktop: each press ends with exactly the
// expected text (a selection replaced, never prefixed), no key of the shortcut or the panel in the
// application, and both selections as they were.
#include "common/fake_service.h"
#include "common/run_task.h"
#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

constexpr int kPresses = 5;
constexpr int kX11LeftAlt = 64;
constexpr int kX11T = 28;
constexpr int kX11Escape = 9;
constexpr int kX11Digit1 = 10;
constexpr int kX11Digit2 = 11;
constexpr int kX11RightSuper = 134;
const QString kSelection = QStringLiteral("Good morning");
const QString kDictated = QStringLiteral("Hello from Zelm.");
const QString kClipboardBefore = QStringLiteral("before");
const QString kPrimaryBefore = QStringLiteral("primary before");

enum class Field { gtk, qt };
enum class Flow { translation, dictation };

struct RoadCase {
    const char* name;
    Field field;
    QString layout;
    Flow flow;
};

bool runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool typeKeys(const QStringList& steps)
{
    return test::typeKeys(steps, test::kXTestKeysFromSiblingFolder);
}

// The text field, started with its whole text selected when asked.
std::unique_ptr<Helper> startField(Field field, const QStringList& arguments)
{
    if (field == Field::gtk)
        return std::make_unique<Helper>(QStringLiteral("zelm-gtk-target"), arguments);
    // The Qt field shows its text to the accessibility bus, as the GTK one does.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    auto helper = std::make_unique<Helper>(QStringLiteral("../platform/zelm-x11-target"), arguments);
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    return helper;
}

class ReplaceSelectionRoadTest : public ::testing::TestWithParam<RoadCase> {
protected:
    void SetUp() override
    {
        ZELM_REQUIRE_X11();
        const RoadCase& c = GetParam();
        if (c.field == Field::gtk
            && !runProgram(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")}))
            ZELM_SKIP_MISSING() << "python3-gi with gir1.2-gtk-3.0 is not installed";
        if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
            ZELM_SKIP_MISSING() << "setxkbmap is not installed (x11-xkb-utils)";
        runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
    }
    void TearDown() override { runProgram(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }

    // Each text the field held, in order.
    QStringList texts()
    {
        QStringList result;
        for (const QString& line : field->linesStartingWith(QStringLiteral("text ")))
            result.append(line.mid(5));
        return result;
    }
    // The field's text once it is the expected one, or whatever it settled on instead. A paste
    // over a selection may change it twice (the selection removed, the text inserted).
    QString settledText(const QString& expected)
    {
        if (waitUntil([&] { return texts().value(texts().size() - 1) == expected; }, 15s))
            test::spin(200ms);
        return texts().value(texts().size() - 1);
    }
    // The keys the application received that belong to the shortcut or the panel.
    QStringList strayKeys()
    {
        QStringList stray;
        for (const QString& line : field->linesStartingWith(QStringLiteral("key "))) {
            const int key = line.mid(4).toInt();
            if (key == kX11T || key == kX11Escape || (key >= kX11Digit1 && key <= kX11Digit1 + 8))
                stray.append(line);
        }
        return stray;
    }
    QString nthLine(Helper& helper, const QString& prefix, int n, std::chrono::milliseconds timeout = 15s)
    {
        QString found;
        const bool seen = waitUntil(
            [&] {
                const QStringList lines = helper.linesStartingWith(prefix);
                if (lines.size() >= n)
                    found = lines.at(n - 1);
                return !found.isEmpty();
            },
            timeout);
        return seen ? found : QString();
    }
    // What the field received, what the road said, and its own log.
    QString diagnostics()
    {
        return field->lines().join(u'|') + QStringLiteral(" / ") + road->lines().join(u'|') + QStringLiteral(" / ")
            + road->errors();
    }

    const test::KeysReleasedAtExit releaser{{kX11LeftAlt, kX11T, kX11Escape, kX11Digit1, kX11Digit2, kX11RightSuper},
                                           test::kXTestKeysFromSiblingFolder};
    FakeService service;
    std::unique_ptr<Helper> field;
    std::unique_ptr<Helper> road;
};

// Five translations in a row, each over the whole text selected again: opened by the shortcut,
// once closed by Escape and opened again, then translated by a digit.
TEST_P(ReplaceSelectionRoadTest, EveryPressReplacesTheSelectionAndLeavesNoStrayKey)
{
    const RoadCase& c = GetParam();
    if (c.flow == Flow::translation) {
        ASSERT_TRUE(service.start());
        for (int press = 1; press <= kPresses; ++press)
            service.enqueue(ScriptedAnswer::text(QStringLiteral("Guten Morgen %1").arg(press)));
        field = startField(c.field, {QStringLiteral("--select"), kSelection, QStringLiteral("--reselect")});
    } else {
        // The first dictation replaces the selection; the next ones follow it as sentences.
        field = startField(c.field, {QStringLiteral("--select"), kSelection});
    }
    ASSERT_FALSE(field->waitForLine(QStringLiteral("ready"), 30s).isEmpty()) << field->errors().toStdString();

    if (c.flow == Flow::translation) {
        road = std::make_unique<Helper>(
            QStringLiteral("zelm-translation-road"),
            QStringList{QStringLiteral("--service-url"), service.baseUrl().toString(), QStringLiteral("--token"),
                        QString(64, QLatin1Char('a')), QStringLiteral("--ca"),
                        QDir(FakeService::certificateDirectory()).filePath(QStringLiteral("ca.pem")),
                        QStringLiteral("--shortcut"), QStringLiteral("optionT"), QStringLiteral("--languages"),
                        QStringLiteral("en,de"), QStringLiteral("--previous-text"), kClipboardBefore,
                        QStringLiteral("--previous-image")});
    } else {
        road = std::make_unique<Helper>(
            QStringLiteral("zelm-dictation-road"),
            QStringList{QStringLiteral("--fake-text"), kDictated, QStringLiteral("--previous-clipboard"),
                        kClipboardBefore});
    }
    ASSERT_TRUE(road->waitForLine(QStringLiteral("ready"), 30s).startsWith(QStringLiteral("ready")))
        << road->errors().toStdString();
    if (!c.layout.isEmpty()) {
        ASSERT_TRUE(runProgram(QStringLiteral("setxkbmap"), {c.layout}));
    }

    QString expected;
    int caretReads = 0;
    for (int press = 1; press <= kPresses; ++press) {
        SCOPED_TRACE(press);
        if (c.flow == Flow::translation) {
            ASSERT_TRUE(typeKeys({"press:64", "tap:28", "release:64"}));
            ASSERT_FALSE(nthLine(*road, QStringLiteral("shown "), 2 * press - 1).isEmpty()) << diagnostics().toStdString();
            EXPECT_EQ(road->linesStartingWith(QStringLiteral("selected ")).value(2 * press - 2),
                      QStringLiteral("selected ") + (press == 1 ? kSelection : expected));
            // Closed by Escape and opened again: the next press opens it, Escape reaches nobody.
            ASSERT_TRUE(typeKeys({"tap:9"}));
            ASSERT_FALSE(nthLine(*road, QStringLiteral("hidden "), 2 * press - 1).isEmpty()) << diagnostics().toStdString();
            ASSERT_TRUE(typeKeys({"press:64", "tap:28", "release:64"}));
            ASSERT_FALSE(nthLine(*road, QStringLiteral("shown "), 2 * press).isEmpty()) << diagnostics().toStdString();
            ASSERT_TRUE(typeKeys({"tap:11"}));
            expected = QStringLiteral("Guten Morgen %1").arg(press);
            EXPECT_EQ(settledText(expected), expected) << diagnostics().toStdString();
            // Reported at each close: the Escape and the paste.
            ASSERT_FALSE(nthLine(*road, QStringLiteral("final-primary "), 2 * press).isEmpty()) << diagnostics().toStdString();
            EXPECT_EQ(road->linesStartingWith(QStringLiteral("final-text ")).value(2 * press - 1),
                      QStringLiteral("final-text ") + kClipboardBefore);
            EXPECT_EQ(road->linesStartingWith(QStringLiteral("final-image ")).value(2 * press - 1),
                      QStringLiteral("final-image 16x12"));
            // PRIMARY was never taken: it is the field's own selection, now the translation.
            test::spin(400ms);
        } else {
            ASSERT_TRUE(typeKeys({QStringLiteral("press:%1").arg(kX11RightSuper)}));
            ASSERT_FALSE(nthLine(*road, QStringLiteral("phase listening"), press, 20s).isEmpty()) << diagnostics().toStdString();
            ASSERT_TRUE(typeKeys({QStringLiteral("wait:400"), QStringLiteral("release:%1").arg(kX11RightSuper)}));
            // The space rests on the text before the caret. On a busy machine its read can outlast
            // the paste's wait, and then nothing is added, as built; a reader that never answers
            // still fails below. The paste logs whether it had the text, once a press.
            QString caretLog;
            ASSERT_TRUE(waitUntil(
                [&] {
                    caretLog = road->errorLinesContaining(QStringLiteral("ms at the paste")).value(press - 1);
                    return !caretLog.isEmpty();
                },
                20s))
                << diagnostics().toStdString();
            const bool caretRead = !caretLog.contains(QStringLiteral("not read"));
            if (press > 1)
                caretReads += caretRead ? 1 : 0;
            expected = press == 1 ? kDictated : expected + (caretRead ? QStringLiteral(" ") : QString()) + kDictated;
            EXPECT_EQ(settledText(expected), expected) << diagnostics().toStdString();
            ASSERT_FALSE(nthLine(*road, QStringLiteral("final primary"), press, 20s).isEmpty()) << diagnostics().toStdString();
            EXPECT_EQ(road->linesStartingWith(QStringLiteral("final clipboard")).value(press - 1),
                      QStringLiteral("final clipboard ") + kClipboardBefore);
            EXPECT_EQ(road->linesStartingWith(QStringLiteral("keystroke ")).value(press - 1),
                      QStringLiteral("keystroke control+v"));
            // The field's selection was left alone: PRIMARY never held the dictation.
            EXPECT_NE(road->linesStartingWith(QStringLiteral("during primary")).value(press - 1),
                      QStringLiteral("during primary ") + kDictated);
        }
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(strayKeys(), QStringList()) << diagnostics().toStdString();
    if (c.flow == Flow::dictation) {
        EXPECT_GT(caretReads, 0) << "the text before the caret was never read in time: " << diagnostics().toStdString();
    }
    if (c.flow == Flow::translation) {
        ASSERT_EQ(service.requestCount(), kPresses);
        EXPECT_EQ(road->linesStartingWith(QStringLiteral("final-primary ")).value(2 * kPresses - 1),
                  QStringLiteral("final-primary ") + expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    X11, ReplaceSelectionRoadTest,
    ::testing::Values(RoadCase{"GtkTranslationUs", Field::gtk, {}, Flow::translation},
                      RoadCase{"GtkTranslationDe", Field::gtk, QStringLiteral("de"), Flow::translation},
                      RoadCase{"GtkTranslationRu", Field::gtk, QStringLiteral("ru"), Flow::translation},
                      RoadCase{"QtTranslationUs", Field::qt, {}, Flow::translation},
                      RoadCase{"QtTranslationDe", Field::qt, QStringLiteral("de"), Flow::translation},
                      RoadCase{"QtTranslationRu", Field::qt, QStringLiteral("ru"), Flow::translation}),
    [](const auto& info) { return std::string(info.param.name); });

// The road's fake engine finishes at once: the space between dictations rests on the text before
// the caret read while the key is held.
INSTANTIATE_TEST_SUITE_P(
    X11Dictation, ReplaceSelectionRoadTest,
    ::testing::Values(RoadCase{"GtkDictationUs", Field::gtk, {}, Flow::dictation},
                      RoadCase{"GtkDictationDe", Field::gtk, QStringLiteral("de"), Flow::dictation},
                      RoadCase{"GtkDictationRu", Field::gtk, QStringLiteral("ru"), Flow::dictation},
                      RoadCase{"QtDictationUs", Field::qt, {}, Flow::dictation},
                      RoadCase{"QtDictationDe", Field::qt, QStringLiteral("de"), Flow::dictation},
                      RoadCase{"QtDictationRu", Field::qt, QStringLiteral("ru"), Flow::dictation}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelm
