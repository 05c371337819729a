#include "desktop/push_to_talk_panel.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(PushToTalkPanelTest, HangsCentredFromTheTopOfTheScreen)
{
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
    ASSERT_TRUE(panel.place());
    const QRect screen = PushToTalkPanel::activeScreen()->availableGeometry();
    EXPECT_EQ(panel.geometry(), PushToTalkPanel::frameOn(screen));
    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isActiveWindow());
    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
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

class NotchOrbViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(NotchOrbViewTest, ShowsTheStateOfTheDictation)
{
    const ViewCase& c = GetParam();
    NotchOrbView view;
    view.setState(c.phase, c.destination, c.connected);
    view.setAudioLevel(0.7f);
    EXPECT_EQ(view.statusText(), c.status);
    EXPECT_EQ(view.showsSpinner(), c.spinner);
    EXPECT_FLOAT_EQ(view.orbLevel(), c.orbLevel);
}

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
