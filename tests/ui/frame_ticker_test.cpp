#include "common/run_task.h"
#include "platform/clock/clock.h"
#include "platform/x11_test_support.h"
#include "ui/animator.h"
#include "ui/frame_ticker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

#include <memory>

namespace zelm {
namespace {

struct Painted : QWidget {
    using QWidget::QWidget;
    int paints = 0;
    QRegion lastRegion;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        lastRegion = event->region();
    }
};

bool activate(QWidget& window)
{
    window.activateWindow();
    return test::waitUntil([&] { return window.isActiveWindow(); });
}

// A window with a painted child and its ticker, not yet shown.
class FrameTickerTest : public ::testing::Test {
protected:
    FrameTickerTest()
    {
        window.resize(200, 200);
        orb->resize(120, 120);
    }

    QWidget window;
    Painted* orb = new Painted(&window);
    FrameTicker ticker{orb, FrameTicker::kIdleFramesPerSecond};
};

// Every moving part draws from seconds since 2001-01-01 UTC; the system clock's are read without
// a date, and must agree with the date's.
TEST(FrameTicker, ReferenceSecondsCountFrom2001)
{
    EXPECT_EQ(FrameTicker::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0);
    EXPECT_EQ(FrameTicker::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 250), Qt::UTC)), 1.25);
    const double before = FrameTicker::referenceSeconds(QDateTime::currentDateTimeUtc());
    const double now = FrameTicker::referenceSeconds(Clock::system());
    const double after = FrameTicker::referenceSeconds(QDateTime::currentDateTimeUtc());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// Frames come while the window is on screen and in use; a window left for another, minimised
// or hidden costs nothing, and a panel that never takes the focus animates whenever it shows.
TEST_F(FrameTickerTest, TicksOnlyWhileItsWindowIsShownExposedAndActive)
{
    EXPECT_FALSE(ticker.isTicking());
    window.show();
    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(test::waitUntil([&] { return ticker.isTicking(); }));
    const int before = orb->paints;
    EXPECT_TRUE(test::waitUntil([&] { return orb->paints >= before + 3; }));

    QWidget other;
    other.resize(100, 100);
    other.show();
    ASSERT_TRUE(activate(other));
    EXPECT_TRUE(test::waitUntil([&] { return !ticker.isTicking(); })) << "another window is active";

    QWidget panel(nullptr, Qt::Tool | Qt::WindowDoesNotAcceptFocus | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.resize(60, 60);
    auto* panelOrb = new Painted(&panel);
    FrameTicker panelTicker(panelOrb, FrameTicker::kDisplayFramesPerSecond);
    panel.show();
    EXPECT_TRUE(test::waitUntil([&] { return panelTicker.isTicking(); })) << "a panel animates while shown";
    panel.hide();
    EXPECT_TRUE(test::waitUntil([&] { return !panelTicker.isTicking(); }));

    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(test::waitUntil([&] { return ticker.isTicking(); }));
    window.showMinimized();
    EXPECT_TRUE(test::waitUntil([&] { return !ticker.isTicking(); })) << "minimised";
    window.showNormal();
    ASSERT_TRUE(activate(window));
    EXPECT_TRUE(test::waitUntil([&] { return ticker.isTicking(); }));
    orb->hide();
    EXPECT_TRUE(test::waitUntil([&] { return !ticker.isTicking(); })) << "hidden";
}

// A ticker given an area repaints only those parts of its widget in each frame.
TEST_F(FrameTickerTest, AFrameRepaintsOnlyTheAreaItIsGiven)
{
    int asked = 0;
    const QRegion apart = QRegion(10, 20, 30, 40) + QRegion(70, 80, 20, 20);
    ticker.setArea([&] {
        ++asked;
        return apart.translated(asked % 2, 0);
    });
    window.show();
    ASSERT_TRUE(activate(window));
    ASSERT_TRUE(test::waitUntil([&] { return ticker.isTicking(); }));
    const int before = orb->paints;
    ASSERT_TRUE(test::waitUntil([&] { return orb->paints >= before + 3 && asked >= 3; }));
    EXPECT_FALSE(orb->lastRegion.isEmpty());
    EXPECT_TRUE((orb->lastRegion - (apart + apart.translated(1, 0))).isEmpty()) << "painted beyond the area";
    EXPECT_FALSE(orb->lastRegion.contains(QPoint(55, 70))) << "painted between the parts";
}

// On the X server, frames go straight to the window's shared pixels without a repaint pass: what
// the server shows after them is what a whole repaint of the window draws, under a widget stacked
// over the moving part and in a see-through window too.
TEST(FrameTicker, FramesOnTheServerShowWhatAWholeRepaintDraws)
{
    ZELM_REQUIRE_X11();
    test::Helper probe(QStringLiteral("zelm-frame-probe"));
    ASSERT_TRUE(probe.waitForExit()) << probe.errors().toStdString();
    EXPECT_EQ(probe.linesStartingWith(QStringLiteral("shared ")), QStringList{QStringLiteral("shared 1")});
    const QStringList frames = probe.linesStartingWith(QStringLiteral("frames "));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_GE(frames.front().mid(7).toInt(), 10) << "about 30 frames a second for 0.85 s";
    const QStringList direct = probe.linesStartingWith(QStringLiteral("direct frames "));
    ASSERT_EQ(direct.size(), 1);
    EXPECT_GE(direct.front().mid(14).toInt(), 10) << "an opaque widget that draws itself gets its frames straight";
    EXPECT_EQ(probe.linesStartingWith(QStringLiteral("differing ")), QStringList{QStringLiteral("differing 0")});
    EXPECT_EQ(probe.linesStartingWith(QStringLiteral("see-through differing ")),
              QStringList{QStringLiteral("see-through differing 0")});
}

// Shows the host, then another window over it: the animator ticks while the host is the active
// window and stops once the other one is. The other window stays shown until it is dropped.
std::unique_ptr<QWidget> expectTicksOnlyWhileTheHostIsActive(QWidget& host, const Animator& animator)
{
    EXPECT_FALSE(animator.isTicking()) << "the host is not shown";
    host.show();
    EXPECT_TRUE(activate(host));
    EXPECT_TRUE(test::waitUntil([&] { return animator.isTicking(); }));
    auto other = std::make_unique<QWidget>();
    other->resize(100, 100);
    other->show();
    EXPECT_TRUE(activate(*other));
    EXPECT_TRUE(test::waitUntil([&] { return !animator.isTicking(); }));
    return other;
}

// Content that moves by itself in a hosted animator stops with its window; running animations
// finish regardless, at the display's rate, while decoration alone takes 30 frames a second.
TEST(FrameTicker, AnAnimatorsContinuousFramesFollowItsHostWindow)
{
    QWidget host;
    host.resize(200, 200);
    Animator animator;
    animator.setHost(&host);
    int client = 0;
    animator.setContinuous(&client, true);
    const auto other = expectTicksOnlyWhileTheHostIsActive(host, animator);
    AnimatedValue value(animator, 0);
    value.easeTo(1, 0.2);
    EXPECT_TRUE(animator.isTicking()) << "an animation runs to its end";
    EXPECT_TRUE(test::waitUntil([&] { return !value.isAnimating(); }));
    EXPECT_DOUBLE_EQ(value.value(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !animator.isTicking(); }));
}

// A breathing placeholder repeats for ever: decoration, which no one sees behind another window,
// while a repeat with an end runs to it wherever it is.
TEST(FrameTicker, ARepeatWithoutEndRunsOnlyWhileItsHostIsSeen)
{
    QWidget host;
    host.resize(200, 200);
    Animator animator;
    animator.setHost(&host);
    AnimatedValue pulse(animator, 0.8);
    pulse.repeat(0.8, 0.45, 0.8, Easing::easeInOut, true);
    ASSERT_TRUE(pulse.isAnimating());
    const auto other = expectTicksOnlyWhileTheHostIsActive(host, animator);
    AnimatedValue twice(animator, 0);
    twice.repeat(0, 1, 0.1, Easing::linear, true, 2);
    EXPECT_TRUE(animator.isTicking()) << "a repeat with an end runs to it";
    EXPECT_TRUE(test::waitUntil([&] { return !twice.isAnimating(); }));
    EXPECT_DOUBLE_EQ(twice.value(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !animator.isTicking(); }));
    EXPECT_TRUE(pulse.isAnimating()) << "it waits to be seen again";

    // A demonstration's loop is decoration too, even where each of its moves has an end.
    AnimatedValue demo(animator, 0);
    demo.setDecoration(true);
    demo.easeTo(1, 0.2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(animator.isTicking()) << "a demonstration nobody sees waits";
    EXPECT_TRUE(demo.isAnimating());
}

} // namespace
} // namespace zelm
