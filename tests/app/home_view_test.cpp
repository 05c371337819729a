/*
 * Tests the home screen from its pure helpers up to the pixels: time and greeting texts, the grid
 * of days with its tint levels, then a HomeView on in-memory defaults and a fake clock. Statistics
 * are written to the suites, and the view takes them in when shown, when the statistics
 * notification is posted or when the application becomes active. The heat map is tried by mouse,
 * keyboard and accessibility interface, which all end in the same selected date and popover. Dates
 * are fixed around March 2026 so weekdays and cell positions can be worked out by hand.
 */
#include "app/activity_grid.h"
#include "app/activity_heat_map.h"
#include "app/home_view.h"
#include "app/home_colors.h"
#include "app/home_widgets.h"
#include "desktop/theme.h"
#include "dictation/dictation_statistics.h"
#include "dictation/voice_note_request.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/notification_center/notification_center.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/popover.h"

#include "common/screenshot_folder.h"
#include "common/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace zelm {
namespace {

using test::ScopedTimeZone;

// The result is in the process's local time zone, so a test that needs a given zone must set it
// before calling this.
QDateTime localTime(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Stores a day count in the standard suite the way the recorder does.
void storeDays(MemoryDefaultsSuites& suites, const QMap<QString, qint64>& days, qint64 total)
{
    QVariantMap map;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        map.insert(it.key(), it.value());
    // Writing the values posts no notification. A view already on screen keeps its old numbers
    // until something makes it reload, and several tests rely on that gap.
    suites.standard().set(QStringLiteral("stats.wordsByDay"), map);
    suites.standard().set(QStringLiteral("stats.wordsDictated"), total);
}

// Supplies what a HomeView is built on. Views are local to the tests, so they are destroyed before
// the stores, center and clock they were given.
class HomeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fonts::load();
        Animations::setEnabled(false);
    }
    void TearDown() override { Animations::setEnabled(true); }

    // The view is returned hidden, so a test can examine it before its first load or store data
    // first.
    std::unique_ptr<HomeView> makeView()
    {
        auto view = std::make_unique<HomeView>(suites, center, clock, appearance);
        view->resize(744, 720);
        return view;
    }

    MemoryDefaultsSuites suites;
    NotificationCenter center;
    // 11 March 2026 is a Wednesday, which leaves three future days, Thursday to Saturday, in the
    // grid's last column.
    FakeClock clock{localTime(2026, 3, 11, 10)};
    Appearance appearance;
};

TEST(HomeViewText, TimeSavedAndWordCountTexts)
{
    // Each word counts for 1.2 seconds and fractions are dropped: 49 words are 58.8 s, shown as
    // 58s, and 50 are exactly 1m. From a minute on the seconds disappear, so 2999 words (3598.8 s)
    // read 59m, and from an hour on the minutes stay even when zero.
    const struct {
        qint64 words;
        const char* text;
    } cases[] = {{0, "0s"}, {49, "58s"}, {50, "1m"}, {2999, "59m"}, {3000, "1h 0m"}, {10000, "3h 20m"}};
    for (const auto& c : cases)
        EXPECT_EQ(HomeView::timeSavedText(c.words), QLatin1String(c.text)) << c.words;
    EXPECT_EQ(HomeView::timeSavedSeconds(49), 58);
}

TEST(HomeViewText, GreetingFollowsTheHour)
{
    // The cases sit on both sides of each change, at 5:00, 12:00 and 18:00, plus the two ends of
    // the day. Evening wraps over midnight.
    const struct {
        int hour;
        int minute;
        const char* symbol;
        const char* text;
    } cases[] = {
        {0, 0, "moon.stars", "GOOD EVENING"},      {4, 59, "moon.stars", "GOOD EVENING"},
        {5, 0, "sun.and.horizon", "GOOD MORNING"}, {11, 59, "sun.and.horizon", "GOOD MORNING"},
        {12, 0, "sun.max", "GOOD AFTERNOON"},      {17, 59, "sun.max", "GOOD AFTERNOON"},
        {18, 0, "moon.stars", "GOOD EVENING"},     {23, 59, "moon.stars", "GOOD EVENING"},
    };
    FakeClock clock;
    Appearance appearance;
    // One greeting object serves all cases, so it has to read the clock again on each call to
    // current().
    HomeGreeting greeting(clock, appearance);
    for (const auto& c : cases) {
        clock.setNow(localTime(2026, 3, 11, c.hour, c.minute));
        const HomeGreetingText shown = greeting.current();
        EXPECT_EQ(shown.symbol, QLatin1String(c.symbol)) << c.hour << ":" << c.minute;
        EXPECT_EQ(shown.text, QLatin1String(c.text)) << c.hour << ":" << c.minute;
    }
}

TEST(ActivityGridTest, WeeksAroundTheSpringChangeInWarsaw)
{
    // Must come before the cases, whose local times are built in whatever zone is set at that
    // moment.
    ScopedTimeZone zone("Europe/Warsaw");
    // 29 March 2026 is the Sunday the clocks go forward at 2:00; 4 April is the Saturday after.
    const struct {
        QDateTime now;
        // Days of the current week that are still to come: a Sunday has six after it, a Saturday
        // none.
        int futureCells;
    } cases[] = {{localTime(2026, 3, 29, 3, 30), 6}, {localTime(2026, 4, 4, 23, 59), 0}};
    for (const auto& c : cases) {
        FakeClock clock(c.now);
        Appearance appearance;
        ActivityHeatMap map(clock, appearance);
        const ActivityGrid& grid = map.grid();
        // 53 whole weeks of 7 days, a fixed size whatever the weekday.
        ASSERT_EQ(grid.days.size(), 371u);
        EXPECT_EQ(grid.today, c.now.date());
        EXPECT_EQ(sundayFirstWeekday(grid.start), 1);
        EXPECT_EQ(grid.start.dayOfWeek(), Qt::Sunday);
        int future = 0;
        for (std::size_t i = 0; i < grid.days.size(); ++i) {
            const ActivityDay& day = grid.days[i];
            // Keys run day after day, across both daylight-saving changes of the year.
            const QDate parsed = QDate::fromString(day.key, QStringLiteral("yyyy-MM-dd"));
            // Adding calendar days is the reference here. A grid built by adding 24 hours at a
            // time could repeat or skip a date where a day has 23 or 25 hours.
            EXPECT_EQ(parsed, grid.start.addDays(qint64(i))) << day.key.toStdString();
            // The grid's key has to equal the one the recorder would write, or stored counts would
            // not be found. Noon keeps the time well away from midnight and the changed hour.
            EXPECT_EQ(day.key, dictationStatsDayKey(QDateTime(day.date, QTime(12, 0))));
            future += day.future ? 1 : 0;
        }
        EXPECT_EQ(future, c.futureCells);
        const int todayIndex = grid.indexOf(grid.today);
        // For the Sunday this is 370 - 6 = 364, which is 52 * 7 and so the first cell of the last
        // column. For the Saturday it is 370, the last cell.
        EXPECT_EQ(todayIndex, 370 - c.futureCells);
        EXPECT_FALSE(grid.days[std::size_t(todayIndex)].future);
        // The last column is the current week.
        EXPECT_EQ(grid.days[370].date, grid.today.addDays(c.futureCells));
    }
}

TEST(ActivityGridTest, WeekdayNumbering)
{
    EXPECT_EQ(sundayFirstWeekday(QDate(2026, 3, 29)), 1); // Sunday
    EXPECT_EQ(sundayFirstWeekday(QDate(2026, 3, 30)), 2); // Monday
    EXPECT_EQ(sundayFirstWeekday(QDate(2026, 4, 4)), 7);  // Saturday
}

TEST(ActivityGridTest, LevelsAgainstTheBusiestStoredDay)
{
    const QDate today(2026, 3, 11);
    QMap<QString, qint64> days;
    // Each count is stored one day further back: 0 today, 1 yesterday, 24 the day before. The
    // values lie on both sides of each quarter of 100.
    const qint64 counts[] = {0, 1, 24, 25, 49, 50, 74, 75, 100};
    for (int i = 0; i < int(std::size(counts)); ++i)
        days.insert(dictationStatsDayKey(today.addDays(-i)), counts[i]);
    // The busiest day lies before the grid and still sets the maximum.
    days[dictationStatsDayKey(today.addDays(-8))] = 3;
    days.insert(QStringLiteral("2024-01-02"), 100);

    const ActivityGrid grid = ActivityGrid::make(today, days);
    EXPECT_EQ(grid.maximum, 100);
    // Shares of the maximum of 100: above 0 and below a quarter is low, 25 and 49 are medium, 50
    // and 74 high, and 75 is already full. The eight entries stop before the day whose count was
    // replaced by 3.
    const ActivityLevel expected[] = {ActivityLevel::none, ActivityLevel::low,  ActivityLevel::low,
                                      ActivityLevel::medium, ActivityLevel::medium, ActivityLevel::high,
                                      ActivityLevel::high, ActivityLevel::full};
    for (int i = 0; i < int(std::size(expected)); ++i)
        EXPECT_EQ(grid.days[std::size_t(grid.indexOf(today.addDays(-i)))].level, expected[i]) << counts[i];
    // A future day has its own level, distinct from a past day with no words.
    EXPECT_EQ(grid.days[std::size_t(grid.indexOf(today.addDays(1)))].level, ActivityLevel::future);

    // Nothing above 1: the maximum is 1 and a single word is the full tint.
    const ActivityGrid quiet = ActivityGrid::make(today, {{dictationStatsDayKey(today), 1}});
    EXPECT_EQ(quiet.maximum, 1);
    EXPECT_EQ(quiet.days[std::size_t(quiet.indexOf(today))].level, ActivityLevel::full);
    // The maximum never drops below 1 here, whether there are no days or just a negative count, so
    // a share can be taken of it without dividing by zero.
    EXPECT_EQ(ActivityGrid::maximumOf({}), 1);
    EXPECT_EQ(ActivityGrid::maximumOf({{QStringLiteral("2026-01-01"), -5}}), 1);

    // Tints: clear for the future, a faint ink for empty days, the accent at rising strengths.
    EXPECT_EQ(activityColor(ActivityLevel::future, false).alpha(), 0);
    // Compared as fractions with some slack, since a colour channel stores a rounded value.
    EXPECT_NEAR(activityColor(ActivityLevel::none, true).alphaF(), 0.07, 0.01);
    EXPECT_NEAR(activityColor(ActivityLevel::low, false).alphaF(), 0.30, 0.01);
    EXPECT_NEAR(activityColor(ActivityLevel::medium, false).alphaF(), 0.55, 0.01);
    EXPECT_NEAR(activityColor(ActivityLevel::high, false).alphaF(), 0.78, 0.01);
    // Equality covers alpha too, so the top level is the plain accent with no transparency.
    EXPECT_EQ(activityColor(ActivityLevel::full, false), colorFromHex(QStringLiteral("E45B33")));
}

TEST(ActivityGridTest, DayTextsAreEnglishWhateverTheLocale)
{
    // A default-constructed QLocale copies the current default, kept here so the last line can
    // restore it. The default belongs to the whole process and would otherwise leak into later
    // tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_EQ(activityAccessibilityLabel(QDate(2026, 3, 5), 12), QStringLiteral("March 5, 2026: 12 words dictated"));
    // The plural is used for one word as well, so the text has no special case for 1.
    EXPECT_EQ(activityAccessibilityLabel(QDate(2026, 3, 5), 1), QStringLiteral("March 5, 2026: 1 words dictated"));
    EXPECT_EQ(activityAccessibilityLabel(QDate(2026, 3, 5), 12345),
              QStringLiteral("March 5, 2026: 12345 words dictated"));
    EXPECT_EQ(activityDetailDateText(QDate(2026, 3, 5)), QStringLiteral("Thursday, March 5, 2026"));
    {
        // A zone far from UTC moves no day.
        ScopedTimeZone zone("Pacific/Kiritimati");
        EXPECT_EQ(activityDetailDateText(QDate(2025, 12, 31)), QStringLiteral("Wednesday, December 31, 2025"));
    }
    QLocale::setDefault(previous);
}

TEST_F(HomeViewTest, StartsEmptyAndLoadsWhenShown)
{
    storeDays(suites, {{QStringLiteral("2026-03-10"), 12345}}, 12345);
    auto view = makeView();
    // The data is in the store already, yet the constructor leaves the tiles at zero. Loading
    // belongs to being shown.
    EXPECT_EQ(view->wordsDictated(), 0);
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("0"));
    EXPECT_EQ(view->timeSavedTile()->value(), QStringLiteral("0s"));

    const QLocale previous;
    // German groups thousands with a dot, so text made through the default locale would read
    // 12.345. The locale is switched just around show(), where the numbers are loaded and
    // formatted.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    view->show();
    QLocale::setDefault(previous);
    EXPECT_EQ(view->wordsDictated(), 12345);
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("12345")); // no grouping separator
    // 12345 words at 1.2 s are 14814 s: 4 hours, 6 minutes and 54 seconds, the last of which are
    // dropped.
    EXPECT_EQ(view->timeSavedTile()->value(), QStringLiteral("4h 6m"));
    EXPECT_EQ(view->wordsTile()->label(), QStringLiteral("words dictated"));
    EXPECT_EQ(view->timeSavedTile()->label(), QStringLiteral("time saved typing"));
    const ActivityGrid& grid = view->activityCard()->heatMap()->grid();
    EXPECT_EQ(grid.days[std::size_t(grid.indexOf(QDate(2026, 3, 10)))].count, 12345);
}

TEST_F(HomeViewTest, FollowsTheStatisticsNotificationAndActivation)
{
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("0"));

    // Records and notifies in one call, and the tiles are checked straight after it, so the view
    // must update without waiting for the event loop.
    recordDictatedWords(49, suites, clock, center);
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("49"));
    EXPECT_EQ(view->timeSavedTile()->value(), QStringLiteral("58s"));
    const ActivityGrid& grid = view->activityCard()->heatMap()->grid();
    // The words land on the fake clock's day, not on the real date.
    EXPECT_EQ(grid.days[std::size_t(grid.indexOf(QDate(2026, 3, 11)))].count, 49);

    // Dictated through the companion keyboard while away: seen when the application comes back.
    suites.groupMemory().set(QStringLiteral("stats.wordsDictated"), 3000);
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("49"));
    // Losing focus alone must not reload; the change to active does.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("49"));
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(view->wordsTile()->value(), QStringLiteral("3000"));
    EXPECT_EQ(view->timeSavedTile()->value(), QStringLiteral("1h 0m"));

    // A view that is gone no longer listens.
    view.reset();
    recordDictatedWords(1, suites, clock, center);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(HomeViewTest, HeatMapOpensOnTheCurrentWeek)
{
    auto view = makeView();
    view->show();
    // Gives layout and scrolling a chance to finish, since the scroll range depends on the final
    // sizes.
    QCoreApplication::processEvents();
    QScrollArea* scroll = view->activityCard()->scrollArea();
    ActivityHeatMap* map = view->activityCard()->heatMap();
    QScrollBar* bar = scroll->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0); // the year is wider than the card
    EXPECT_EQ(bar->value(), bar->maximum());
    // Rounded outwards to whole pixels, so the check below demands that all of today's cell is
    // visible, edges included.
    const QRect today = map->cellRect(map->grid().indexOf(map->grid().today)).toAlignedRect();
    // The viewport's rectangle expressed in the map's coordinates, the same ones cellRect() uses.
    const QRect shown(map->mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_TRUE(shown.contains(today)) << shown.x() << " " << today.x();
}

TEST_F(HomeViewTest, ClickingADayOpensItsPopover)
{
    storeDays(suites, {{QStringLiteral("2026-03-05"), 12}}, 12);
    auto view = makeView();
    view->show();
    QCoreApplication::processEvents();
    ActivityHeatMap* map = view->activityCard()->heatMap();
    const ActivityGrid& grid = map->grid();

    // A future day is disabled.
    const int future = grid.indexOf(QDate(2026, 3, 12));
    ASSERT_TRUE(grid.days[std::size_t(future)].future);
    map->activateCell(future);
    EXPECT_FALSE(view->showActivityDetail());
    EXPECT_FALSE(view->selectedActivityDate());

    const QPoint march5 = map->cellRect(grid.indexOf(QDate(2026, 3, 5))).center().toPoint();
    // cellAt() undoes cellRect(): the centre of a day's cell leads back to that day's index, which
    // the real click below depends on.
    EXPECT_EQ(map->cellAt(march5), grid.indexOf(QDate(2026, 3, 5)));
    QTest::mouseClick(map, Qt::LeftButton, {}, march5);
    EXPECT_TRUE(view->showActivityDetail());
    EXPECT_EQ(view->selectedActivityDate(), QDate(2026, 3, 5));
    ASSERT_TRUE(view->activityCard()->isDetailShown());
    EXPECT_EQ(view->activityCard()->detailDateText(), QStringLiteral("Thursday, March 5, 2026"));
    EXPECT_EQ(view->activityCard()->detailCountText(), QStringLiteral("12 words dictated"));

    // New statistics show in the open popover at once.
    storeDays(suites, {{QStringLiteral("2026-03-05"), 20}}, 20);
    center.post(QString(NotificationName::dictationStatisticsDidChange));
    EXPECT_EQ(view->activityCard()->detailCountText(), QStringLiteral("20 words dictated"));

    // Closing keeps the last day; a day without an entry reads 0.
    view->activityCard()->detailPopover()->hide();
    EXPECT_FALSE(view->showActivityDetail());
    EXPECT_EQ(view->selectedActivityDate(), QDate(2026, 3, 5));
    view->selectActivityDay(QDate(2026, 3, 1));
    EXPECT_EQ(view->activityCard()->detailCountText(), QStringLiteral("0 words dictated"));
    view->activityCard()->detailPopover()->hide();

    // The gaps between days belong to none.
    const QRectF cell = map->cellRect(0);
    // A point 1.5 beyond the corner in both directions lies between four neighbouring cells, and
    // -1 stands for no cell.
    EXPECT_EQ(map->cellAt(cell.bottomRight() + QPointF(1.5, 1.5)), -1);

    // Leaving the tab with the popover open takes the popover along.
    view->selectActivityDay(QDate(2026, 3, 5));
    // Tracks the popover so that its deletion together with the view can be observed; a plain
    // pointer would just dangle.
    QPointer<Popover> popover = view->activityCard()->detailPopover();
    ASSERT_TRUE(popover && popover->isVisible());
    view.reset();
    EXPECT_FALSE(popover);
}

TEST_F(HomeViewTest, DaysAreAccessibleButtons)
{
    storeDays(suites, {{QStringLiteral("2026-03-05"), 12}}, 12);
    auto view = makeView();
    view->show();
    ActivityHeatMap* map = view->activityCard()->heatMap();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(map);
    ASSERT_NE(table, nullptr);
    // One child for each of the grid's 371 days, future ones included, so child numbers and grid
    // indexes are the same.
    ASSERT_EQ(table->childCount(), 371);
    const int march5 = map->grid().indexOf(QDate(2026, 3, 5));
    QAccessibleInterface* day = table->child(march5);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->text(QAccessible::Name), QStringLiteral("March 5, 2026: 12 words dictated"));
    EXPECT_EQ(day->role(), QAccessible::Button);
    EXPECT_FALSE(day->state().disabled);
    EXPECT_EQ(table->indexOfChild(day), march5);
    // Asking twice must give the same object, because assistive tools may hold on to an interface
    // and compare it.
    EXPECT_EQ(table->child(march5), day); // one interface per day

    QAccessibleInterface* tomorrow = table->child(map->grid().indexOf(QDate(2026, 3, 12)));
    EXPECT_TRUE(tomorrow->state().disabled);
    // Besides being marked as disabled, a future day offers no action at all, so it cannot be
    // pressed from here either.
    EXPECT_TRUE(tomorrow->actionInterface()->actionNames().isEmpty());

    // Pressing through accessibility selects the day just as a mouse click does, popover included.
    day->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view->selectedActivityDate(), QDate(2026, 3, 5));
    view->activityCard()->detailPopover()->hide();
}

TEST_F(HomeViewTest, KeyboardMovesBetweenPastDays)
{
    auto view = makeView();
    view->show();
    view->activateWindow();
    // Key focus is given only within an active window, so going on without it would fail for the
    // wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ActivityHeatMap* map = view->activityCard()->heatMap();
    map->setFocus(Qt::TabFocusReason);
    const int today = map->grid().indexOf(map->grid().today);
    // Focus starts on today, not on the first cell, which would be a year back.
    EXPECT_EQ(map->focusedCell(), today);
    QTest::keyClick(map, Qt::Key_Down); // tomorrow is in the future: stays
    EXPECT_EQ(map->focusedCell(), today);
    QTest::keyClick(map, Qt::Key_Left);
    // Columns are weeks, so Left goes back 7 days at once while Down would go forward by one. From
    // Wednesday the 11th this arrives at Wednesday the 4th.
    EXPECT_EQ(map->focusedCell(), today - 7);
    QTest::keyClick(map, Qt::Key_Return);
    EXPECT_EQ(view->selectedActivityDate(), QDate(2026, 3, 4));
    view->activityCard()->detailPopover()->hide();
}

using test::expectDrawn;
using test::expectPixels;
using test::saveScreenshot;

// A year of dictation with quiet weekends, busy weeks and a few gaps.
QMap<QString, qint64> variedYear(QDate today)
{
    QMap<QString, qint64> days;
    // A fixed seed makes the same year on each run, so pictures from different runs can be
    // compared.
    quint32 seed = 12345;
    // 400 days reach past the start of the 371-day grid, so its oldest cells get data too.
    for (int i = 0; i < 400; ++i) {
        // A linear congruential step. The type is unsigned, so overflow wraps around as intended;
        // with a signed type it would be undefined.
        seed = seed * 1103515245u + 12345u;
        const QDate date = today.addDays(-i);
        // Taken from the upper bits, because the low bits of such a generator repeat after few
        // steps. Of the 100 values, 0 to 21 leave the day out and 96 to 99 make it a very busy
        // one.
        const int roll = int((seed >> 16) % 100);
        if (roll < 22)
            continue;
        const bool weekend = date.dayOfWeek() >= 6;
        // Up to 119 words on Saturday and Sunday, up to 899 on other days. A result of 0 is stored
        // as well, so empty days occur both with and without an entry.
        qint64 count = (seed >> 8) % (weekend ? 120 : 900);
        if (roll > 95)
            count = 1400 + (seed >> 4) % 400;
        days.insert(dictationStatsDayKey(date), count);
    }
    return days;
}

TEST_F(HomeViewTest, ScreenshotsInBothAppearances)
{
    const QMap<QString, qint64> days = variedYear(clock.now().date());
    qint64 total = 0;
    for (const qint64 count : days)
        total += count;
    storeDays(suites, days, total);
    // The screen's own background in its corners, a tile's value in the ink on the card, and each
    // day in view in its level's colour.
    const auto expectHome = [](HomeView& view, const QImage& image, const QString& name, bool dark) {
        // The reference is rendered at the screenshot's own pixel ratio. It is therefore read at
        // the corner times that ratio, while the probe keeps the position in widget units.
        const QImage background = HomeView::renderBackground(view.size(), image.devicePixelRatio(), dark);
        const QPoint corners[] = {{4, 4}, {view.width() - 4, view.height() - 4}};
        for (const QPoint& corner : corners)
            expectPixels(image, name, {{corner, background.pixelColor(corner * background.devicePixelRatio()), "the background", 3}});
        HomeStatTile* tile = view.timeSavedTile();
        const QRect face = test::placeIn(view, *tile);
        expectPixels(image, name, {{{face.left() + 6, face.center().y()}, Theme::card().resolved(dark), "a tile"}});
        expectDrawn(image, name, {{face, HomeColors::ink().resolved(dark), "the time saved", 60}});
        ActivityHeatMap* map = view.activityCard()->heatMap();
        // The card shows just a part of the year, so this rectangle decides which cells can be
        // checked.
        const QRect shown = test::placeIn(view, *view.activityCard()->scrollArea()->viewport());
        const QPoint origin = test::placeIn(view, *map).topLeft();
        int checked = 0;
        for (int i = 0; i < int(map->grid().days.size()); ++i) {
            const QRect cell = map->cellRect(i).toAlignedRect().translated(origin);
            const QColor level = activityColor(map->grid().days[std::size_t(i)].level, dark);
            // Cells cut off by the viewport's edge have no reliable centre in the picture, and
            // future days are fully transparent, so both are passed over.
            if (!shown.contains(cell) || level.alpha() == 0)
                continue;
            ++checked;
            // The tints are translucent: what reaches the picture is the tint laid over the card
            // colour, so that mix is what the pixel is compared with.
            expectPixels(image, name, {{cell.center(), test::over(level, Theme::card().resolved(dark)), "a day", 6}});
        }
        // Guards the loop itself. If scrolling or geometry went wrong and nearly all cells were
        // skipped, the test would otherwise pass without having looked at anything.
        EXPECT_GE(checked, 100) << name.toStdString();
    };
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        auto view = makeView();
        view->show();
        QCoreApplication::processEvents();
        const QString name = dark ? QStringLiteral("home_dark") : QStringLiteral("home_light");
        expectHome(*view, saveScreenshot(*view, name), name, dark);
        // Hover and the keyboard's ring on two days, and a tile half way through a roll.
        ActivityHeatMap* map = view->activityCard()->heatMap();
        const int today = map->grid().indexOf(map->grid().today);
        // The pointer rests two weeks back and the key press below moves the focus one week back,
        // so hover and focus ring show on different days.
        QTest::mouseMove(map, map->cellRect(today - 14).center().toPoint());
        view->activateWindow();
        // Unlike in the keyboard test, a window that fails to become active is no failure here:
        // the picture is just taken without the ring.
        if (QTest::qWaitForWindowActive(view.get())) {
            map->setFocus(Qt::TabFocusReason);
            QTest::keyClick(map, Qt::Key_Left);
        }
        // Needed for the roll, as animations are off for the fixture. The 120 ms wait lets it get
        // under way, and animations go off again before the next steps. expectHome() reads the
        // other tile, whose value is not rolling.
        Animations::setEnabled(true);
        view->wordsTile()->setValue(QStringLiteral("140135"), true);
        QTest::qWait(120);
        Animations::setEnabled(false);
        expectHome(*view, saveScreenshot(*view, name + QStringLiteral("_interaction")), name + QStringLiteral("_interaction"),
                   dark);
        view->selectActivityDay(QDate(2026, 3, 5));
        QCoreApplication::processEvents();
        // The day's detail: its texts in the ink on a popover of the card colour.
        Popover& popover = *view->activityCard()->detailPopover();
        // The popover is captured as a widget of its own, so the probes below use its own
        // coordinates, starting at (0, 0).
        const QImage detail = saveScreenshot(popover, name + QStringLiteral("_popover"));
        const QRect whole(QPoint(0, 0), popover.size());
        // A third of the area is enough, since text and edges take up part of it.
        EXPECT_GE(test::pixelsNear(detail, whole, Theme::card().resolved(dark), 3), whole.width() * whole.height() / 3);
        expectDrawn(detail, name + QStringLiteral("_popover"), {{whole, HomeColors::ink().resolved(dark), "the detail", 15}});
        popover.hide();
    }
}

} // namespace
} // namespace zelm
