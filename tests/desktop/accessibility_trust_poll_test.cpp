/*
 * Drives the trust poll by hand: a fake trust answers its checks and a manual timer scheduler
 * fires them, so no test waits for real time. The tests change the fake's answer and then advance
 * the scheduler, because the poll keeps its old answer until it checks again. A callback counts
 * grants, while a signal spy records changes in both directions.
 */
#include "desktop/accessibility_trust_poll.h"

#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_trust.h"
#include "platform/clock/fake_clock.h"
#include "platform/clock/manual_timer_scheduler.h"
#include "platform/clock/timer_scheduler.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace zelm {
namespace {

TEST(AccessibilityTrustPollTest, TrustGainedWhileRunningStartsOnceAndLossStartsNothing)
{
    FakeAccessibilityTrust trust;
    trust.setTrusted(false);
    FakeClock clock;
    ManualTimerScheduler timers(clock);
    int granted = 0;
    AccessibilityTrustPoll poll(trust, [&granted] { ++granted; }, timers);
    QSignalSpy changes(&poll, &AccessibilityTrustPoll::trustedChanged);
    poll.start();
    EXPECT_FALSE(poll.isTrusted());

    trust.setTrusted(true);
    // One millisecond short of the interval, then that last millisecond: the two steps pin the
    // check to exactly kIntervalMs after start().
    timers.advance(AccessibilityTrustPoll::kIntervalMs - 1);
    EXPECT_FALSE(poll.isTrusted()) << "not before the next check";
    timers.advance(1);
    EXPECT_TRUE(poll.isTrusted()) << "within a second";
    // Only once however many checks follow.
    timers.advance(AccessibilityTrustPoll::kIntervalMs * 3);
    EXPECT_EQ(granted, 1);

    trust.setTrusted(false);
    timers.advance(AccessibilityTrustPoll::kIntervalMs);
    EXPECT_FALSE(poll.isTrusted());
    EXPECT_EQ(granted, 1);
    // Asserted, not just expected: the lines below index both recorded signals, and at(1) needs
    // two of them.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
}

TEST(AccessibilityTrustPollTest, AlreadyTrustedStartsNothingAndAStoppedPollChecksNothing)
{
    FakeAccessibilityTrust trust; // trusted
    FakeClock clock;
    ManualTimerScheduler timers(clock);
    int granted = 0;
    AccessibilityTrustPoll poll(trust, [&granted] { ++granted; }, timers);
    poll.start();
    poll.check();
    EXPECT_TRUE(poll.isTrusted());
    EXPECT_EQ(granted, 0);

    poll.stop();
    trust.setTrusted(false);
    timers.advance(AccessibilityTrustPoll::kIntervalMs * 2);
    EXPECT_TRUE(poll.isTrusted());
    EXPECT_FALSE(poll.isRunning());

    // A restart after a stop runs one chain of checks, not two.
    poll.start();
    EXPECT_FALSE(poll.isTrusted());
    trust.setTrusted(true);
    // The spy is made after start(), which has already read the loss without waiting for a timer,
    // so the one change counted below is the regained trust.
    QSignalSpy changes(&poll, &AccessibilityTrustPoll::trustedChanged);
    timers.advance(AccessibilityTrustPoll::kIntervalMs);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(timers.pendingCount(), 1) << "only the next check of one chain";
}

} // namespace
} // namespace zelm
