#include "desktop/accessibility_trust_poll.h"

#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_trust.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace zelm {
namespace {

TEST(AccessibilityTrustPollTest, TrustGainedWhileRunningStartsOnceAndLossStartsNothing)
{
    FakeAccessibilityTrust trust;
    trust.setTrusted(false);
    int granted = 0;
    AccessibilityTrustPoll poll(trust, [&granted] { ++granted; });
    QSignalSpy changes(&poll, &AccessibilityTrustPoll::trustedChanged);
    poll.start();
    EXPECT_FALSE(poll.isTrusted());

    trust.setTrusted(true);
    // Within about a second, and only once however many checks follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return poll.isTrusted(); }, 1500 + 5000));
    QTest::qWait(AccessibilityTrustPoll::kIntervalMs * 2 + 200);
    EXPECT_EQ(granted, 1);

    trust.setTrusted(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !poll.isTrusted(); }, 6000));
    EXPECT_EQ(granted, 1);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    EXPECT_EQ(changes.at(1).at(0).toBool(), false);
}

TEST(AccessibilityTrustPollTest, AlreadyTrustedStartsNothingAndAStoppedPollChecksNothing)
{
    FakeAccessibilityTrust trust; // trusted
    int granted = 0;
    AccessibilityTrustPoll poll(trust, [&granted] { ++granted; });
    poll.start();
    poll.check();
    EXPECT_TRUE(poll.isTrusted());
    EXPECT_EQ(granted, 0);

    poll.stop();
    trust.setTrusted(false);
    QTest::qWait(AccessibilityTrustPoll::kIntervalMs + 300);
    EXPECT_TRUE(poll.isTrusted());
    EXPECT_FALSE(poll.isRunning());
}

} // namespace
} // namespace zelm
