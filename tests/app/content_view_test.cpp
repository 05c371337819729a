/*
 * Drives ContentView and its Sidebar as a user would, by row clicks, tab selection and hover
 * signals, then checks the widgets and the pixels they paint. Screens come from factories handed
 * to the view, and tests interested in the sidebar alone pass none. One Appearance is shared
 * between fixture and view, so a setDark() call before a grab decides which colours are painted.
 * Animations are switched off for each test so that a grab shows a settled state.
 */
#include "common/screenshot_folder.h"
#include "common/run_task.h"
#include "common/temp_env.h"

#include "app/content_view.h"
#include "app/main_window.h"
#include "app/sidebar.h"
#include "desktop/pixel_text.h"
#include "desktop/theme.h"
#include "platform/clock/fake_clock.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/frame_ticker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>

using namespace zelm;

namespace {

using Tab = ContentView::Tab;

// The largest difference in any one channel, not a sum: (10, 20, 30) against (12, 15, 30) gives 5.
// Alpha is ignored.
int distance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class ContentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fonts::load();
        Animations::setEnabled(false);
    }
    // The switch is global to the process, so it is put back for the tests that run afterwards.
    void TearDown() override { Animations::setEnabled(true); }

    QImage grab(QWidget& widget)
    {
        widget.ensurePolished();
        return widget.grab().toImage();
    }

    Appearance appearance;
};

TEST_F(ContentViewTest, EachTabBuildsItsScreenOnceAndKeepsItAndAnUnregisteredTabIsEmpty)
{
    // Counts factory calls per tab. Dictionary gets no factory on purpose, so choosing it
    // exercises the empty screen.
    QHash<Tab, int> built;
    QHash<Tab, ContentView::ScreenFactory> screens;
    for (Tab tab : {Tab::home, Tab::notes, Tab::settings})
        screens[tab] = [tab, &built](QWidget* parent) {
            ++built[tab];
            auto* screen = new QLabel(ContentView::rawValue(tab), parent);
            screen->setObjectName(ContentView::rawValue(tab));
            return screen;
        };
    ContentView view(screens, &appearance);
    view.resize(960, 720);
    view.show();
    EXPECT_EQ(view.selectedTab(), Tab::home);
    EXPECT_EQ(built.value(Tab::home), 1);
    // A QPointer turns null when its widget is deleted, which lets the later checks tell a hidden
    // screen from a destroyed one.
    QPointer<QWidget> home = view.currentScreen();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->parentWidget(), view.contentArea());
    // A mark on this very instance: a rebuilt home screen would come back without it, even if it
    // looked the same.
    home->setProperty("state", 7);

    view.selectTab(Tab::home);
    EXPECT_EQ(built.value(Tab::home), 1) << "the tab already shown stays";

    // Goes through the sidebar instead of selectTab(), which also proves that a row click reaches
    // the view. Row 2 is the dictionary.
    view.sidebar()->rows()[2]->click();
    EXPECT_EQ(view.selectedTab(), Tab::dictionary);
    ASSERT_TRUE(home) << "the previous screen is kept";
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(view.currentScreen()->objectName(), QStringLiteral("emptyScreen"));
    QPointer<QWidget> empty = view.currentScreen();

    // Home, notes and dictionary have each been left and entered again by the end of this sequence
    // or the checks after it, so a screen built per visit would show up in the counts or as a
    // different pointer.
    view.selectTab(Tab::home);
    view.selectTab(Tab::notes);
    view.selectTab(Tab::home);
    view.selectTab(Tab::dictionary);
    EXPECT_EQ(view.currentScreen(), empty);
    view.selectTab(Tab::home);
    EXPECT_EQ(built.value(Tab::home), 1);
    EXPECT_EQ(built.value(Tab::notes), 1);
    EXPECT_EQ(view.currentScreen(), home);
    EXPECT_EQ(home->property("state").toInt(), 7);
    EXPECT_TRUE(home->isVisible());
    // Hidden screens remain children of the content area, so exactly the current one may be
    // visible; two visible screens would overlap.
    for (QWidget* screen : view.contentArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_EQ(screen->isVisible(), screen == home.data()) << screen->objectName().toStdString();

    // Settings has not been opened before, so this both builds its screen and moves the sidebar's
    // selection from row 0 to row 4.
    view.showSettings();
    EXPECT_EQ(view.currentScreen()->objectName(), QStringLiteral("settings"));
    EXPECT_TRUE(view.sidebar()->rows()[4]->isSelected());
    EXPECT_FALSE(view.sidebar()->rows()[0]->isSelected());
    // The screen gets everything beside the sidebar.
    view.layout()->activate();
    EXPECT_EQ(view.sidebar()->width(), 216);
    // The 960 wide view less the 216 wide sidebar leaves 744, at full height.
    EXPECT_EQ(view.contentArea()->geometry(), QRect(216, 0, 744, 720));
}

TEST_F(ContentViewTest, TabsAreMadeOnlyFromTheirExactRawValues)
{
    for (Tab tab : ContentView::kTabs)
        EXPECT_EQ(ContentView::tabFromRawValue(ContentView::rawValue(tab)), tab);
    // Matching is case-sensitive: the raw value is "settings", as the object name in the test
    // above shows, so a capital S yields no tab.
    EXPECT_FALSE(ContentView::tabFromRawValue("Settings"));
    EXPECT_FALSE(ContentView::tabFromRawValue(""));
}

TEST_F(ContentViewTest, TheSidebarDrawsItsGradientHairlineAndSelectedRowInBothAppearances)
{
    // With no factories the view still works, and the sidebar is drawn the same way.
    ContentView view({}, &appearance);
    view.resize(960, 720);
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        const QImage image = grab(view);
        // A grab is in device pixels while the positions here are in widget units. On a display
        // with ratio 2 the image is 1920 wide, the scale is 2, and x 120 reads column 240.
        const qreal scale = image.width() / 960.0;
        auto at = [&](int x, int y) { return image.pixelColor(int(x * scale), int(y * scale)); };
        // Two pixels inside each end the gradient has already moved a little from its end colour,
        // hence the tolerance of 3.
        EXPECT_LE(distance(at(120, 2), Sidebar::gradientTop().resolved(dark)), 3) << dark;
        EXPECT_LE(distance(at(120, 717), Sidebar::gradientBottom().resolved(dark)), 3) << dark;
        EXPECT_EQ(at(120, 2), colorFromHex(dark ? "#1C1A16" : "#F2ECE4")) << dark;

        // The hairline: Theme.hairline over the gradient, in the last column.
        const QColor hairline = at(215, 360);
        // The sidebar covers columns 0 to 215, so 215 is its last one and 213 shows the bare
        // gradient at the same height.
        const QColor beside = at(213, 360);
        EXPECT_NE(hairline, beside) << dark;

        // The selected home row lies on the accent gradient, the others on the sidebar.
        const QRect home = view.sidebar()->rows()[0]->geometry();
        const QRect notes = view.sidebar()->rows()[1]->geometry();
        // Sampled 8 units in from the right end of the row. The wide tolerance below allows for
        // the gradient's own run of colour across the row.
        const QColor selected = at(home.right() - 8, home.center().y());
        const QLinearGradient accent = Theme::accentGradient().resolved(QRectF(home), dark);
        EXPECT_LE(distance(selected, colorFromHex("#E35C33")), 24) << dark << " " << selected.name().toStdString();
        const QColor idle = at(notes.right() - 8, notes.center().y());
        // An idle row must paint nothing of its own: its pixel has to match the sidebar at x 192
        // on the same height.
        EXPECT_LE(distance(idle, at(200 - 8, notes.center().y())), 3) << dark;
        EXPECT_GT(distance(idle, selected), 60) << dark;
    }
}

// Each shimmer frame repaints the title alone, so the title draws the sidebar under it itself:
// exactly what the sidebar's own painting puts there, the selected row's shadow included.
TEST_F(ContentViewTest, TheSidebarTitleAloneRepaintsWhatTheSidebarDrawsUnderIt)
{
    ContentView view({}, &appearance);
    view.resize(960, 720);
    Sidebar* sidebar = view.sidebar();
    PixelText* title = sidebar->title();
    FakeClock clock;
    // The title's shimmer depends on time. With a fake clock that does not advance, the title and
    // the reference painting below use the same instant and can be compared pixel for pixel.
    title->setClock(&clock);
    ASSERT_TRUE(title->testAttribute(Qt::WA_OpaquePaintEvent));
    view.grab(); // laid out as on screen
    const QRect titleRect(title->mapTo(sidebar, QPoint()), title->size());
    ASSERT_EQ(titleRect.topLeft(), QPoint(17, 24));
    for (bool dark : {false, true}) {
        for (bool hovered : {false, true}) {
            appearance.setDark(dark);
            // The signals are emitted directly, so the result does not depend on where the real
            // pointer happens to be.
            if (hovered)
                Q_EMIT sidebar->rows()[0]->hoverEntered();
            else
                Q_EMIT sidebar->rows()[0]->hoverLeft();
            // The sidebar alone under the title, then the dots over it.
            QImage expected(sidebar->size(), QImage::Format_ARGB32_Premultiplied);
            // Both images start in a colour the sidebar does not use, so a pixel the title leaves
            // unpainted stays magenta and fails the comparison.
            expected.fill(Qt::magenta);
            // Painting the title's part, the sidebar leaves out a child that paints all of its own.
            title->setAttribute(Qt::WA_OpaquePaintEvent, false);
            // Without the DrawChildren flag neither the rows nor the title are rendered, only the
            // sidebar's own painting. The offset puts the region back at its own place in an image
            // of the sidebar's size.
            sidebar->render(&expected, titleRect.topLeft(), QRegion(titleRect), QWidget::DrawWindowBackground);
            title->setAttribute(Qt::WA_OpaquePaintEvent, true);
            {
                QPainter p(&expected);
                p.translate(titleRect.topLeft());
                PixelText::paint(p, PixelText::fittedRect(QRectF(title->rect()), title->grid()), title->grid(),
                                 Theme::ink().resolved(dark), 1, FrameTicker::referenceSeconds(clock));
            }
            QImage alone(sidebar->size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::magenta);
            // The title renders with no parent involved, as in a shimmer frame, so everything
            // behind its dots has to come from its own paint code.
            title->render(&alone, titleRect.topLeft());
            EXPECT_EQ(alone.copy(titleRect), expected.copy(titleRect)) << dark << " " << hovered;
        }
    }
}

TEST_F(ContentViewTest, OnlyOneRowIsHoveredWhicheverHoverEventComesFirst)
{
    ContentView view({}, &appearance);
    view.resize(960, 720);
    Sidebar* sidebar = view.sidebar();
    // Collects every hovered row rather than the first, so two rows lit at once are noticed.
    auto hovered = [sidebar] {
        QList<int> rows;
        for (int i = 0; i < sidebar->rows().size(); ++i)
            if (sidebar->rows()[i]->isHovered())
                rows << i;
        return rows;
    };
    // Entering the next row before leaving the last one...
    Q_EMIT sidebar->rows()[1]->hoverEntered();
    Q_EMIT sidebar->rows()[2]->hoverEntered();
    // The late leave of row 1 must not clear row 2, which has taken over the hover by then. A
    // handler that reset the index on any leave would end at -1 here.
    Q_EMIT sidebar->rows()[1]->hoverLeft();
    EXPECT_EQ(hovered(), QList<int>{2});
    EXPECT_EQ(sidebar->hoveredIndex(), 2);
    // ...and leaving first.
    Q_EMIT sidebar->rows()[2]->hoverLeft();
    Q_EMIT sidebar->rows()[3]->hoverEntered();
    EXPECT_EQ(hovered(), QList<int>{3});

    // The hovered row shows Theme.hairlineSoft over the sidebar; its neighbour nothing.
    appearance.setDark(true);
    const QImage image = grab(view);
    const qreal scale = image.width() / 960.0;
    const QRect row3 = sidebar->rows()[3]->geometry();
    const QRect row1 = sidebar->rows()[1]->geometry();
    // Both samples lie 6 units from the right end of their rows, so the hover tint is what sets
    // them apart.
    const QColor hoverPixel = image.pixelColor(int((row3.right() - 6) * scale), int(row3.center().y() * scale));
    const QColor idlePixel = image.pixelColor(int((row1.right() - 6) * scale), int(row1.center().y() * scale));
    EXPECT_GT(hoverPixel.lightness(), idlePixel.lightness()) << "white at 8 % lightens the dark sidebar";

    Q_EMIT sidebar->rows()[3]->hoverLeft();
    EXPECT_TRUE(hovered().isEmpty());
    // With no row hovered the index is -1, not the last hovered row.
    EXPECT_EQ(sidebar->hoveredIndex(), -1);
}

// Screenshots of the main window for a person to look at: the sidebar's gradient, the chosen tab on
// the accent, the others named in the ink, and the screen's area on the shared background.
TEST_F(ContentViewTest, Screenshots)
{
    // Four images result: light and dark for the frameless window, then the same two with
    // "-decorated" added to the name.
    for (bool frameless : {true, false}) {
        MainWindow window({frameless, {}, {}, {}}, &appearance);
        auto* view = new ContentView({}, &appearance);
        window.setPage(view);
        view->selectTab(Tab::notes);
        // Row 3 is hovered while row 1 is selected, so both states appear in one picture.
        Q_EMIT view->sidebar()->rows()[3]->hoverEntered();
        window.show();
        for (bool dark : {false, true}) {
            appearance.setDark(dark);
            // Lets pending layout and repaint events run after the appearance change, before
            // positions are read and the picture is taken.
            QCoreApplication::processEvents();
            const QString name =
                QStringLiteral("main-window-%1%2").arg(dark ? "dark" : "light", frameless ? "" : "-decorated");
            // Positions are taken relative to the window, because the page need not start at the
            // window's top left corner.
            const QRect sidebar = test::placeIn(window, *view->sidebar());
            const QRect selected = test::placeIn(window, *view->sidebar()->rows()[1]);
            const QRect content = test::placeIn(window, *view->contentArea());
            const QImage image = test::saveScreenshot(
                window, name,
                {{sidebar.topLeft() + QPoint(120, 2), Sidebar::gradientTop().resolved(dark), "the sidebar's top", 3},
                 {sidebar.bottomLeft() + QPoint(120, -2), Sidebar::gradientBottom().resolved(dark), "the sidebar's bottom", 3},
                 {{selected.right() - 8, selected.center().y()},
                  test::gradientAt(Theme::accentGradient().resolved(QRectF(selected), dark),
                                   QPointF(selected.right() - 8, selected.center().y())),
                  "the chosen tab",
                  12},
                 {{content.center().x(), content.top() + 4}, Theme::backgroundGradient().start.resolved(dark), "the screen's area"}});
            test::expectDrawn(image, name,
                              {{test::placeIn(window, *view->sidebar()->rows()[0]), Theme::ink().resolved(dark), "a tab's name", 15},
                               {selected, Qt::white, "the chosen tab's name", 15}});
        }
    }
}

} // namespace
