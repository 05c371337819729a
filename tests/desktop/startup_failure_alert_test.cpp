#include "desktop/startup_failure_alert.h"

#include "common/screenshot_folder.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace zelm {
namespace {

// A store that cannot be opened at start is told in the app's alert, in both appearances, over a
// window of the app's own colour; the answer, or closing the window, ends the wait once.
TEST(StartupFailureAlertScreenshots, TheReasonInTheAppsAlertEndsOnce)
{
    const QString reason = QStringLiteral("disk I/O error (the file is locked by another program)");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance appearance;
        appearance.setDark(dark);
        int done = 0;
        QPointer<QWidget> window = presentStartupFailure(QStringLiteral("Zelm cannot open its notes and has to stop."),
                                                         reason, [&done] { ++done; }, &appearance);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Zelm"));
        auto* overlay = window->findChild<SheetOverlay*>();
        ASSERT_TRUE(overlay);
        auto* title = overlay->findChild<QLabel*>(QStringLiteral("alertTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), QStringLiteral("Zelm cannot open its notes and has to stop."));
        QStringList texts;
        for (const QLabel* label : overlay->findChildren<QLabel*>())
            texts.append(label->text());
        EXPECT_TRUE(texts.contains(reason)) << texts.join(QLatin1Char('|')).toStdString();
        const QRect card = overlay->content()->geometry();
        EXPECT_TRUE(window->rect().contains(card)) << "the whole alert shows";

        QTest::qWait(250); // the scrim fades in
        const QImage shot = test::saveScreenshot(
            *window, dark ? QStringLiteral("startup-failure-dark") : QStringLiteral("startup-failure-light"));
        // The window's corner has the app's background; the card's middle reads light or dark.
        const QColor corner = shot.pixelColor(2, 2);
        EXPECT_EQ(corner.lightness() > 128, !dark) << corner.name().toStdString();
        const QColor middle = shot.pixelColor(card.center().x(), card.top() + 30);
        EXPECT_EQ(middle.lightness() > 128, !dark) << middle.name().toStdString();

        if (dark) {
            window->close();
        } else {
            QTest::keyClick(overlay->focusWidget() ? overlay->focusWidget() : overlay, Qt::Key_Return);
            QTest::qWait(400);
            EXPECT_FALSE(window && window->isVisible());
            if (window)
                window->close(); // a second end runs nothing
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(done, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window) << "the window goes with its answer";
    }
}

} // namespace
} // namespace zelm
