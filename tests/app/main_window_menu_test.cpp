/*
 * Opens the main window's menu in the light and then the dark appearance, compares pixels of the
 * drawn menu with the theme's card colour, and triggers its entry. One window and one Appearance
 * serve both passes, while the menu is made anew in each, after the appearance is set. The
 * callback given to the window counts the update checks.
 */
#include "common/screenshot_folder.h"

#include "app/main_window.h"
#include "desktop/theme.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>

#include <memory>

using namespace zelm;

namespace {

// The window's menu is drawn in the app's look in both appearances, and its one entry asks
// for an update check.
TEST(MainWindowMenu, CheckForUpdatesInTheAppsLook)
{
    Fonts::load();
    Animations::setEnabled(false);
    Appearance appearance;
    int checks = 0;
    MainWindow window({false, {}, {}, [&checks] { ++checks; }}, &appearance);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        appearance.setDark(dark);
        const std::unique_ptr<QMenu> menu(window.makeWindowMenu());
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().constFirst()->text(), "Check for Updates...");
        menu->popup(QPoint(40, 40));
        QCoreApplication::processEvents();
        const QImage image = menu->grab().toImage();
        // Eight pixels in from the right edge, at half height; each channel may differ from the
        // card by up to 12.
        const QColor sample = image.pixelColor(image.width() - 8, image.height() / 2);
        const QColor card = Theme::card().resolved(dark);
        EXPECT_NEAR(sample.red(), card.red(), 12);
        EXPECT_NEAR(sample.green(), card.green(), 12);
        EXPECT_NEAR(sample.blue(), card.blue(), 12);
        // Rounded: the corner shows through.
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 128);
        test::saveScreenshot(*menu, dark ? QStringLiteral("window_menu_dark") : QStringLiteral("window_menu_light"));
        menu->actions().constFirst()->trigger();
        menu->hide();
    }
    // One trigger in each of the two passes.
    EXPECT_EQ(checks, 2);
    Animations::setEnabled(true);
}

} // namespace
