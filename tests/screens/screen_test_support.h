#pragma once

#include "common/screenshot_folder.h"
#include "desktop/glass_card.h"
#include "desktop/theme.h"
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

// What a tab screen shows under everything else: the background gradient from its top to its
// bottom along the leading edge.
inline void expectScreenBackground(const QImage& image, const QString& name, const QWidget& screen,
                                   const ScreenFrame& frame, bool dark)
{
    const QRect place = placeIn(screen, frame);
    const ThemeGradient& gradient = Theme::backgroundGradient();
    expectPixels(image, name,
                 {{place.topLeft() + QPoint(4, 4), gradient.start.resolved(dark), "the background's top"},
                  {place.bottomLeft() + QPoint(4, -4), gradient.end.resolved(dark), "the background's bottom"}});
}

// The background, and each card in view filled with the card colour along its leading edge,
// where no row reaches.
inline void expectScreenSurfaces(const QImage& image, const QString& name, const QWidget& screen, const ScreenFrame& frame,
                                 bool dark)
{
    expectScreenBackground(image, name, screen, frame, dark);
    const QRect viewport = placeIn(screen, *frame.scrollArea()->viewport());
    int cards = 0;
    for (const GlassCard* card : frame.findChildren<GlassCard*>()) {
        const QRect face(card->mapTo(&screen, card->cardRect().topLeft()), card->cardRect().size());
        const QRect shown = face.intersected(viewport);
        if (!card->isVisible() || shown.height() < 2 * int(GlassCard::kCornerRadius))
            continue;
        ++cards;
        expectPixels(image, name, {{{face.left() + 4, shown.center().y()}, Theme::card().resolved(dark), "a card"}});
    }
    EXPECT_GT(cards, 0) << name.toStdString() << ": no card in view";
}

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
    // Each shows its background and cards; the filled one, editing, its primary button on the
    // accent; `checkRows` checks the rows of the filled ones.
    template <typename View, typename Prepare, typename CheckRows>
    void savePersonalListScreenshots(const QString& name, PersonalizationStore& filled, Prepare prepare,
                                     CheckRows checkRows)
    {
        for (bool dark : {false, true}) {
            appearance.setDark(dark);
            const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
            {
                View empty(store, appearance);
                showActive(empty);
                empty.dismissFocus(); // the window gives its first field the focus when it activates
                const QString shot = name + QStringLiteral("_empty") + suffix;
                expectScreenSurfaces(saveScreenshot(empty, shot), shot, empty, *empty.frame(), dark);
            }
            View view(filled, appearance);
            showActive(view);
            prepare(view);
            QCoreApplication::processEvents();
            QString shot = name + suffix;
            QImage image = saveScreenshot(view, shot);
            expectScreenSurfaces(image, shot, view, *view.frame(), dark);
            const QRect button = placeIn(view, *view.primaryButton());
            expectPixels(image, shot,
                         {{{button.left() + 12, button.center().y()}, Theme::accent().resolved(dark), "the primary button", 24}});
            checkRows(view, image, shot, dark);
            QScrollBar* bar = view.frame()->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            shot = name + QStringLiteral("_list") + suffix;
            image = saveScreenshot(view, shot);
            expectScreenSurfaces(image, shot, view, *view.frame(), dark);
            checkRows(view, image, shot, dark);
        }
    }

    // The rows wholly in view of `view`'s list.
    template <typename Row, typename View>
    static QList<Row*> rowsInView(const View& view, const QList<Row*>& rows)
    {
        const QRect viewport = placeIn(view, *view.frame()->scrollArea()->viewport());
        QList<Row*> shown;
        for (Row* row : rows) {
            if (row->isVisible() && viewport.contains(placeIn(view, *row)))
                shown.append(row);
        }
        return shown;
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
