#include "desktop/web_auth_waiting_sheet.h"

#include "common/screenshot_folder.h"
#include "desktop/sheet_overlay.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace zelm {
namespace {

// The wait of a browser sign-in is an alert in the window, in the app's own look in both
// appearances; Escape gives up once, and a wait the session took away cancels nothing.
TEST(WebAuthWaitingSheetTest, AnAlertInTheWindowThatGivesUpOnce)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance appearance;
        appearance.setDark(dark);
        QWidget window;
        window.resize(720, 520);
        window.show();
        const qsizetype windows = QApplication::topLevelWidgets().size();
        int cancels = 0;
        {
            WebAuthWaitingSheet sheet(&window, &appearance);
            sheet.show([&cancels] { ++cancels; });
            ASSERT_TRUE(sheet.overlay());
            EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "no window of its own";
            auto* title = sheet.overlay()->findChild<QLabel*>(QStringLiteral("alertTitle"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), QStringLiteral("Waiting for sign-in…"));
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width()) << "the title fits";
            QTest::qWait(250); // the scrim fades in
            const QImage shot = window.grab().toImage();
            // The card's middle is light in the light appearance and dark in the dark one.
            const QWidget* card = sheet.overlay()->content();
            const QColor middle = shot.pixelColor(card->geometry().center().x(), card->geometry().top() + 30);
            EXPECT_EQ(middle.lightness() > 128, !dark) << middle.name().toStdString();
            test::saveScreenshot(window, dark ? QStringLiteral("web-auth-waiting-dark") : QStringLiteral("web-auth-waiting-light"));

            QTest::keyClick(sheet.overlay()->focusWidget() ? sheet.overlay()->focusWidget() : sheet.overlay(), Qt::Key_Escape);
            QTest::keyClick(&window, Qt::Key_Escape);
            QCoreApplication::processEvents();
            EXPECT_EQ(cancels, 1);
        }

        WebAuthWaitingSheet taken(&window, &appearance);
        taken.show([&cancels] { ++cancels; });
        QPointer<SheetOverlay> overlay = taken.overlay();
        ASSERT_TRUE(overlay);
        QAbstractButton* cancel = overlay->findChild<QAbstractButton*>();
        ASSERT_TRUE(cancel);
        taken.dismiss();
        cancel->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(cancels, 1) << "the session let the wait go before the click";
    }
}

} // namespace
} // namespace zelm
