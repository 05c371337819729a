/*
 * Checks the tray item's menu and the helpers around it: the saved-time text and the step from a
 * settings address to a desktop's program. The menu tests write a word count into in-memory
 * defaults, open the menu or emit its signals, and read the item texts. Those texts are refreshed
 * on opening and not when the count changes, so the order write, open, read matters. The settings
 * test records addresses through an injected opener and passes them on to the command lookup.
 */
#include "common/screenshot_folder.h"
#include "desktop/mac_status_bar_controller.h"
#include "desktop/system_settings.h"
#include "desktop/theme.h"
#include "ui/color.h"
#include "dictation/dictation_statistics.h"
#include "platform/defaults/memory_defaults.h"

#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(FormatTimeSavedTest, Table)
{
    // Results are rounded down: 150 seconds give 2m and 3599 give 59m. Hours do not turn into
    // days: 1,200,000 seconds are 333 hours with 1,200 seconds left, hence 333h 20m. Negative
    // input counts as zero.
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "0s"},    {45, "45s"},   {59, "59s"},     {60, "1m"},        {150, "2m"},
                 {3599, "59m"}, {3600, "1h 0m"}, {3900, "1h 5m"}, {7200, "2h 0m"}, {1200000, "333h 20m"},
                 {-5, "0s"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatTimeSaved(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

class StatusBarTest : public ::testing::Test {
protected:
    // The expected "3,000" needs English grouping. The default locale is process-wide, so TearDown
    // puts the C locale back for the tests that follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    void setWords(qint64 words) { suites.standard().set(QStringLiteral("stats.wordsDictated"), QVariant(words)); }

    MemoryDefaultsSuites suites;
};

TEST_F(StatusBarTest, TheMenuShowsTheFiguresOfTheMomentItOpens)
{
    MacStatusBarController controller(suites);
    // The figures come to 1.2 seconds saved per word, rounded down: 49 words give 58.8 seconds and
    // show 58s, 50 give exactly 60 and show 1m.
    const struct {
        qint64 words;
        const char* wordsLine;
        const char* timeLine;
    } cases[] = {{0, "Words dictated: 0", "Time saved typing: 0s"},
                 {49, "Words dictated: 49", "Time saved typing: 58s"},
                 {50, "Words dictated: 50", "Time saved typing: 1m"},
                 {3000, "Words dictated: 3,000", "Time saved typing: 1h 0m"},
                 {1000000, "Words dictated: 1,000,000", "Time saved typing: 333h 20m"}};
    // The second install must change nothing; doubled entries would show in the title list below.
    controller.install();
    controller.install();
    ASSERT_TRUE(controller.isInstalled());
    QStringList titles;
    for (QAction* action : controller.menu()->actions())
        titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Words dictated: 0"), QStringLiteral("Time saved typing: 0s"),
                                   QStringLiteral("-"), QStringLiteral("Open Zelm"), QStringLiteral("-"),
                                   QStringLiteral("Quit Zelm")}));
    EXPECT_FALSE(controller.wordsItem()->isEnabled());

    for (const auto& c : cases) {
        setWords(c.words);
        // titles.first() still holds the text of the previous row, so a controller that updated on
        // each write would fail here from the second row on.
        EXPECT_EQ(controller.wordsItem()->text(), titles.first()) << "unchanged until the menu opens";
        Q_EMIT controller.menu()->aboutToShow();
        EXPECT_EQ(controller.wordsItem()->text(), QString::fromUtf8(c.wordsLine));
        EXPECT_EQ(controller.timeSavedItem()->text(), QString::fromUtf8(c.timeLine));
        titles.first() = controller.wordsItem()->text();
    }
}

TEST_F(StatusBarTest, OpenRaisesTheMainWindowNeverAPanel)
{
    MacStatusBarController controller(suites);
    // The panel is a visible top-level widget while the main window is still hidden, so picking
    // the first visible window would be wrong.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    panel.show();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zelm"));
    controller.openZelm();
    EXPECT_TRUE(window.isVisible()) << "a hidden main window comes back";

    int quits = 0;
    controller.setQuitHandler([&] { ++quits; });
    controller.install();
    controller.menu()->actions().last()->trigger();
    EXPECT_EQ(quits, 1);
}

TEST_F(StatusBarTest, ALeftClickOpensTheMenuWithFreshFigures)
{
    MacStatusBarController controller(suites);
    controller.install();
    setWords(50);
    // The signal stands in for a real click on the tray. The count changed after install, so this
    // path has to refresh the menu too; a middle click must open nothing.
    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(controller.menu()->isVisible());
    EXPECT_EQ(controller.wordsItem()->text(), QStringLiteral("Words dictated: 50"));
    controller.menu()->hide();
    Q_EMIT controller.statusItem()->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(controller.menu()->isVisible());
}

// The tray item's menu is drawn in the app's look and follows the appearance while it lives; it
// stays a menu the tray host can show.
TEST_F(StatusBarTest, TheMenuInTheAppsLookScreenshots)
{
    Appearance appearance;
    MacStatusBarController controller(suites);
    controller.setAppearance(&appearance);
    controller.install();
    setWords(1234);
    // Light comes twice to show that an existing menu also changes back from dark.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance.setDark(dark);
        QMenu* menu = controller.menu();
        EXPECT_EQ(controller.statusItem()->contextMenu(), menu);
        menu->popup(QPoint(40, 40));
        QCoreApplication::processEvents();
        const QImage image = test::saveScreenshot(*menu, dark ? QStringLiteral("tray_menu_dark") : QStringLiteral("tray_menu_light"));
        const QColor card = Theme::card().resolved(dark);
        const QColor edge = image.pixelColor(image.width() - 8, image.height() / 2);
        EXPECT_TRUE(test::near(edge, card, 12)) << edge.name().toStdString();
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 128) << "rounded: the corner shows through";
        // The figure lines are there to be read: their letters stand well off the card.
        const QRect words = menu->actionGeometry(controller.wordsItem());
        // Finds the pixel in the words line that differs most in grey from the card. The item is
        // disabled, and an entry drawn too faintly would miss the limit of 110.
        int strongest = 0;
        for (int y = words.top(); y <= words.bottom(); ++y)
            for (int x = words.left(); x <= words.right(); ++x)
                strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - qGray(card.rgb())));
        EXPECT_GT(strongest, 110);
        menu->hide();
    }
}

TEST(SystemSettingsTest, AddressesAndTheDesktopsSettingsPrograms)
{
    EXPECT_EQ(systemSettingsAddress(QStringLiteral("Privacy_Accessibility")),
              QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    EXPECT_EQ(systemSettingsAddress(std::nullopt), QStringLiteral("x-apple.systempreferences:"));

    QList<QUrl> opened;
    setSystemSettingsOpener([&](const QUrl& url) { opened.append(url); });
    openSystemSettings(QStringLiteral("Privacy_Accessibility"));
    openSystemSettings();
    openSystemSettings(QStringLiteral("bad anchor %zz"));
    // Drops the lambda, which refers to the local list, before the assertion that could leave the
    // test early.
    setSystemSettingsOpener({});
    ASSERT_EQ(opened.size(), 2) << "an address that is no URL opens nothing";

    // opened[0] asks for accessibility, opened[1] for no page in particular. "ubuntu:GNOME" shows
    // that one name in a colon-separated list is enough.
    EXPECT_EQ(desktopSettingsCommand(opened[0], QStringLiteral("ubuntu:GNOME")),
              (QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}));
    EXPECT_EQ(desktopSettingsCommand(opened[0], QStringLiteral("KDE")),
              (QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_access")}));
    EXPECT_EQ(desktopSettingsCommand(opened[1], QStringLiteral("XFCE")),
              QStringList{QStringLiteral("xfce4-settings-manager")});
    // An unknown desktop, and a known one with an anchor it has no page for, both give an empty
    // command rather than a general settings program.
    EXPECT_TRUE(desktopSettingsCommand(opened[0], QStringLiteral("openbox")).isEmpty());
    EXPECT_TRUE(desktopSettingsCommand(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera")),
                                       QStringLiteral("GNOME"))
                    .isEmpty());
}

} // namespace
} // namespace zelm
