#pragma once

#include "common/screenshot_folder.h"
#include "platform/defaults/memory_defaults.h"
#include "screens/screen_frame.h"
#include "settings/personalization_store.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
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

    // The dictionary or snippets screen in both appearances: `name`_empty on the fixture's store,
    // then `name` on `filled` as `prepare` leaves it, and `name`_list scrolled to the list's end.
    template <typename View, typename Prepare>
    void savePersonalListScreenshots(const QString& name, PersonalizationStore& filled, Prepare prepare)
    {
        for (bool dark : {false, true}) {
            appearance.setDark(dark);
            const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
            {
                View empty(store, appearance);
                showActive(empty);
                empty.dismissFocus(); // the window gives its first field the focus when it activates
                saveScreenshot(empty, name + QStringLiteral("_empty") + suffix);
            }
            View view(filled, appearance);
            showActive(view);
            prepare(view);
            QCoreApplication::processEvents();
            saveScreenshot(view, name + suffix);
            QScrollBar* bar = view.frame()->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            saveScreenshot(view, name + QStringLiteral("_list") + suffix);
        }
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

} // namespace zelm::test
