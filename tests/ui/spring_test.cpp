/*
 * Checks the spring's arithmetic by stepping it directly with chosen frame lengths, then the
 * animation built on it by running real frames and watching its signals. The stepping tests need
 * no event loop. The animation tests depend on when a spy is attached relative to setTarget, since
 * a spy records only what is emitted after it is created.
 */
#include "ui/animations.h"
#include "ui/spring.h"
#include "ui/spring_animation.h"

#include "common/scoped_switches.h"
#include "common/run_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace zelm {
namespace {

// Runs a spring from 0 to 1 in frames of `dt` and reports the largest value and whether it settled.
std::pair<double, bool> run(Spring spring, double dt, double seconds)
{
    Spring::State s{0, 0};
    double peak = 0;
    // The peak is sampled at frame ends only, and settling is judged on the last state. With dt
    // 0.25 and 6 seconds that is 24 steps.
    for (double t = 0; t < seconds; t += dt) {
        s = spring.step(s, 1, dt);
        peak = std::max(peak, s.value);
    }
    return {peak, Spring::settled(s, 1)};
}

TEST(Spring, SettlesOnItsTargetWithTheOvershootItsDampingGives)
{
    struct Case {
        Spring spring;
        double dt;
        bool overshoots;
    };
    const Case cases[] = {
        {{0.5, 1.0}, 1.0 / 60, false},
        {{0.5, 0.6}, 1.0 / 60, true},
        {{0.3, 0.825}, 1.0 / 120, true},
        // a slow frame must not make it unstable
        {{0.3, 0.825}, 0.25, true},
        {{0.55, 1.0}, 0.5, false},
    };
    for (const Case& c : cases) {
        const auto [peak, settled] = run(c.spring, c.dt, 6);
        EXPECT_TRUE(settled) << c.spring.response << "/" << c.spring.dampingFraction << " dt " << c.dt;
        // The 0.0005 above the target keeps rounding from counting as overshoot.
        EXPECT_EQ(peak > 1.0005, c.overshoots) << c.spring.response << "/" << c.spring.dampingFraction << " peak " << peak;
    }
}

TEST(Spring, StepsAreConsistentWhateverTheFrameLength)
{
    const Spring spring{0.4, 0.7};
    // A starting velocity of 2 makes the steps carry motion as well as position. One step of 0.2
    // and twenty of 0.01 cover the same time, and an integrator whose error grows with the step
    // would miss the 1e-9 tolerance.
    Spring::State a{0, 2}, b{0, 2};
    a = spring.step(a, 1, 0.2);
    for (int i = 0; i < 20; ++i)
        b = spring.step(b, 1, 0.01);
    EXPECT_NEAR(a.value, b.value, 1e-9);
    EXPECT_NEAR(a.velocity, b.velocity, 1e-9);
    // A zero or NaN frame time leaves the state untouched.
    EXPECT_EQ(spring.step(a, 1, 0), a);
    EXPECT_EQ(spring.step(a, 1, std::nan("")), a);
}

TEST(SpringAnimation, ANewTargetStartsFromTheValueOnScreen)
{
    SpringAnimation animation(0, Spring{0.3, 1.0});
    animation.setTarget(100);
    ASSERT_TRUE(animation.isRunning());
    // Waiting past 30 puts the retarget in mid-flight and makes the 15 tolerance below meaningful:
    // from 40, a restart at 0 or a jump to -100 falls outside 25 to 55.
    ASSERT_TRUE(test::waitUntil([&] { return animation.value() > 30; }));
    const double onScreen = animation.value();
    animation.setTarget(-100);
    // No jump: the next frame moves on from where the value was.
    QSignalSpy spy(&animation, &SpringAnimation::valueChanged);
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_NEAR(spy.first().first().toDouble(), onScreen, 15);
    QSignalSpy done(&animation, &SpringAnimation::finished);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(animation.value(), -100);
    EXPECT_FALSE(animation.isRunning());
}

TEST(SpringAnimation, JumpsWhenAnimationsAreOff)
{
    test::ScopedAnimations animations(false);
    SpringAnimation animation(0);
    QSignalSpy spy(&animation, &SpringAnimation::valueChanged);
    animation.setTarget(5);
    // No event loop runs after setTarget, so the value, the stop and the single signal must all
    // have happened inside that call.
    animations.set(true);
    EXPECT_EQ(animation.value(), 5);
    EXPECT_FALSE(animation.isRunning());
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace zelm
