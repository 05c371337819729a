#pragma once

#include "platform/defaults/memory_defaults.h"
#include "settings/personalization_store.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

namespace zelm::test {

// A store on memory defaults, an appearance of its own and animations off for the screen tests.
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture()
        : store(suites)
    {
        Fonts::load();
        Animations::setEnabled(false);
    }
    ~ScreenFixture() override { Animations::setEnabled(true); }

    // Shows `widget` at the tab area's size as an active window, so focus and clicks behave.
    static void showActive(QWidget& widget)
    {
        widget.resize(744, 720);
        widget.show();
        widget.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    }

    MemoryDefaultsSuites suites;
    PersonalizationStore store;
    Appearance appearance;
};

inline void hoverOver(QWidget* widget)
{
    QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(widget, &enter);
}

// ZELM_SHOTS_DIR points screenshots somewhere a person looks; under CTest they stay in the build.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    QString folder = qEnvironmentVariable("ZELM_SHOTS_DIR");
    if (folder.isEmpty() && qEnvironmentVariableIsSet("ZELM_BINARY_DIR"))
        folder = qEnvironmentVariable("ZELM_BINARY_DIR") + QStringLiteral("/screenshots");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace zelm::test
