/*
 * Checks the push-to-talk pill from the outside in: where its panel sits on a screen, how the
 * window behaves towards focus and input, how the pill inside fits each status, and what the drawn
 * orb and the reported state look like. Panel tests call place() before orderFront(), and the pill
 * is measured only after it has been made visible and has come to rest. The later tests drive a
 * NotchOrbView without a panel, setting the state first and the audio level second. Pictures are
 * saved along the way only when ZELM_BINARY_DIR names a folder.
 */
#include "common/scoped_switches.h"
#include "common/run_task.h"
#include "desktop/push_to_talk_panel.h"
#include "desktop/rotating_status_text.h"
#include "ui/animations.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(PushToTalkPanelTest, HangsCentredFromTheTopOfTheScreen)
{
    // Half the leftover width goes on each side: (1920 - 260) / 2 = 830. The offset counts from
    // the area's own corner, so the second screen gives 1920 + (1280 - 260) / 2 = 2430, and the
    // top edge is the area's 32, not 0.
    EXPECT_EQ(PushToTalkPanel::frameOn(QRect(0, 0, 1920, 1080)), QRect(830, 0, 260, 180));
    // A second screen to the right, whose usable area starts below a top bar.
    EXPECT_EQ(PushToTalkPanel::frameOn(QRect(1920, 32, 1280, 992)), QRect(2430, 32, 260, 180));
}

TEST(PushToTalkPanelTest, NeverTakesFocusOrClicks)
{
    PushToTalkPanel panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    // A fatal check, because the next line dereferences the active screen and the geometry means
    // nothing until the panel is placed.
    ASSERT_TRUE(panel.place());
    const QRect screen = PushToTalkPanel::activeScreen()->availableGeometry();
    EXPECT_EQ(panel.geometry(), PushToTalkPanel::frameOn(screen));
    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isActiveWindow());
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
}

// Where a person looks at the pill: the panel's part of the screen, as the X server shows it.
void saveScreenGrab(PushToTalkPanel& panel, const QString& name)
{
    const QByteArray dir = qgetenv("ZELM_BINARY_DIR");
    // Without the variable the helper does nothing, so an ordinary run writes no files.
    if (dir.isEmpty())
        return;
    const QString folder = QString::fromLocal8Bit(dir) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    QCoreApplication::processEvents();
    QPixmap shot = panel.screen()->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height());
    // Off xcb, or when the grab comes back null, the widget renders itself instead. That picture
    // holds the panel alone, not what the screen shows around it.
    if (shot.isNull() || QGuiApplication::platformName() != QLatin1String("xcb"))
        shot = panel.grab();
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/pill-") + name + QStringLiteral(".png"))) << name.toStdString();
}

// The pill changes size with its status: it stays centred in the panel, at its natural size,
// whole, with the panel's shape following it.
TEST(PushToTalkPanelTest, ThePillStaysCentredAndWholeInEveryState)
{
    PushToTalkPanel panel;
    ASSERT_TRUE(panel.place());
    panel.orderFront();
    panel.setOrbVisible(true);
    NotchOrbView* view = panel.view();
    // The pill moves to its resting gap over time; measuring before it arrives would catch a
    // position halfway.
    ASSERT_TRUE(test::waitUntil([&] { return view->y() == NotchOrbView::kRestGap; }, std::chrono::seconds(5)));

    struct State {
        const char* name;
        PushToTalkPhase phase;
        DictationDestination destination;
        bool connected;
    };
    // One panel goes through these in order, so the pill must also resize correctly when it
    // returns from polishing to listening, not just on first use.
    const State states[] = {
        {"listening", PushToTalkPhase::listening, DictationDestination::activeApp, true},
        {"voice-note", PushToTalkPhase::listening, DictationDestination::newNote, true},
        {"no-internet", PushToTalkPhase::listening, DictationDestination::activeApp, false},
        {"polishing", PushToTalkPhase::polishing, DictationDestination::activeApp, true},
        {"listening-again", PushToTalkPhase::listening, DictationDestination::activeApp, true},
        {"polishing-offline", PushToTalkPhase::polishing, DictationDestination::activeApp, false},
    };
    auto* polishing = view->findChild<RotatingStatusText*>();
    ASSERT_TRUE(polishing);
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        view->setState(state.phase, state.destination, state.connected);
        QCoreApplication::processEvents();
        const QRect pill = view->geometry();
        EXPECT_EQ(pill.size(), view->sizeHint());
        // QRect::right() is the last column inside, hence the extra 1. In a panel 260 wide, a pill
        // 101 wide at left 79 ends at 179, leaving 80 on the right: a difference of 1, which an
        // odd leftover makes unavoidable.
        EXPECT_LE(std::abs(pill.left() - (PushToTalkPanel::kWidth - 1 - pill.right())), 1) << "not centred";
        EXPECT_GE(pill.left(), 0);
        EXPECT_LT(pill.right(), PushToTalkPanel::kWidth);
        const QRect shape = panel.mask().boundingRect();
        EXPECT_LE((shape.topLeft() - pill.topLeft()).manhattanLength(), 2) << "the shape does not follow the pill";
        EXPECT_LE((shape.bottomRight() - pill.bottomRight()).manhattanLength(), 2) << "the shape does not follow the pill";
        // Every text shows whole, each polishing message included.
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        if (state.phase == PushToTalkPhase::polishing) {
            const QFontMetricsF metrics(polishing->font());
            // Only one message shows at a time, so the width is measured against the whole list;
            // otherwise a longer one could be cut when its turn comes.
            for (const QString& message : NotchOrbView::polishingMessages())
                EXPECT_GE(polishing->width(), metrics.horizontalAdvance(message)) << message.toStdString();
            EXPECT_GE(polishing->geometry().left(), 0);
            EXPECT_LE(polishing->geometry().right(), pill.width() - 20);
        }
        saveScreenGrab(panel, QString::fromLatin1(state.name));
        if (state.phase == PushToTalkPhase::polishing && state.connected && qEnvironmentVariableIsSet("ZELM_BINARY_DIR")) {
            const QStringList messages = NotchOrbView::polishingMessages();
            for (int i = 0; i < messages.size(); ++i) {
                // A list of one keeps the chosen message on show while its picture is taken.
                polishing->setMessages({messages[i]});
                saveScreenGrab(panel, QStringLiteral("polishing-message-%1").arg(i + 1));
            }
            // The full list goes back because the polishing-offline pass reuses this widget and
            // checks its width against every message.
            polishing->setMessages(messages);
        }
    }
    panel.orderOut();
}

// The sphere swells past the orb's 38-point square with the voice, and its shadow and halos
// spread over the pill: nothing of it is cut to the square.
TEST(NotchOrbViewTest, TheOrbSwellsAndSpillsPastItsSquare)
{
    const test::ScopedAnimations animationsOff(false); // the level applies at once
    NotchOrbView view;
    view.setState(PushToTalkPhase::listening, DictationDestination::activeApp, true);
    view.setAudioLevel(1);
    view.resize(view.sizeHint());
    const QImage image = view.grab().toImage();
    // The orb's square: after the pill's 20-point padding, centred in its height.
    const QRect slot(20, (view.height() - 38) / 2, 38, 38);
    const QPoint centre = slot.center();
    // At full level the sphere's radius is at least 1.27 × 19 points.
    const QColor justOutside = image.pixelColor(centre - QPoint(0, 22));
    // The sampled point is 22 above the centre: beyond the square's half-side of 19, yet within
    // the swollen radius of 1.27 × 19, about 24.1. Clipping to the square would leave it dark.
    EXPECT_GT(justOutside.red() + justOutside.green() + justOutside.blue(), 200) << "the swollen sphere is cut off";
    int litFarOut = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint d = QPoint(x, y) - centre;
            // Distances are compared squared. The square's farthest corner is 19 across and 19
            // down, 722 in all, under 28 × 28 = 784, so no pixel of the square counts. The limit
            // on x keeps the count near the orb, away from the rest of the pill.
            if (d.x() * d.x() + d.y() * d.y() > 28 * 28 && qGray(image.pixel(x, y)) > 8 && x <= slot.right() + 12)
                ++litFarOut;
        }
    }
    EXPECT_GT(litFarOut, 50) << "nothing of the orb reaches over the pill";
}

struct ViewCase {
    const char* name;
    PushToTalkPhase phase;
    DictationDestination destination;
    bool connected;
    QString status;
    bool spinner;
    float orbLevel;
};

// The instantiation prefix makes this suite States/NotchOrbViewTest, so it can share its name with
// the plain test above.
class NotchOrbViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(NotchOrbViewTest, ShowsTheStateOfTheDictation)
{
    const ViewCase& c = GetParam();
    NotchOrbView view;
    view.setState(c.phase, c.destination, c.connected);
    // The same level is sent in every case: listening must pass 0.7 through, while polishing must
    // still report 0.
    view.setAudioLevel(0.7f);
    EXPECT_EQ(view.statusText(), c.status);
    EXPECT_EQ(view.showsSpinner(), c.spinner);
    EXPECT_FLOAT_EQ(view.orbLevel(), c.orbLevel);
}

// The offline case asks for a new note on purpose: the missing connection must win over the note's
// text. While polishing, the status stays empty and the spinner shows even with no connection.
INSTANTIATE_TEST_SUITE_P(
    States, NotchOrbViewTest,
    ::testing::Values(
        ViewCase{"Listening", PushToTalkPhase::listening, DictationDestination::activeApp, true,
                 QStringLiteral("Listening…"), false, 0.7f},
        ViewCase{"VoiceNote", PushToTalkPhase::listening, DictationDestination::newNote, true,
                 QStringLiteral("Creating a note…"), false, 0.7f},
        ViewCase{"Offline", PushToTalkPhase::listening, DictationDestination::newNote, false,
                 QStringLiteral("No internet"), false, 0.7f},
        ViewCase{"PolishingOffline", PushToTalkPhase::polishing, DictationDestination::activeApp, false, QString(), true,
                 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zelm
