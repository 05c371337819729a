/*
 * Checks the calculations behind the onboarding and the animation engine, with no onboarding
 * window. Steps, keyboard list, stars and glows are compared with fixed expected values, and the
 * star drawing is checked by counting lit pixels in an image. The animator tests share a fixture
 * that moves time by hand, so their results don't depend on the wall clock. Animations can be
 * switched off globally, so that fixture switches them on before and after each test.
 */
#include "desktop/theme.h"
#include "onboarding/keyboard_extension.h"
#include "onboarding/onboarding_backdrop.h"
#include "onboarding/onboarding_step.h"
#include "onboarding/twinkle_field.h"
#include "platform/defaults/memory_defaults.h"
#include "ui/animations.h"
#include "ui/animator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace zelm;

// ---- steps ----

TEST(OnboardingStep, RawValuesOrderAndProgress)
{
    // The values skip 9, so progress is the raw value over 10 and not the position in the list:
    // notifications is 8 / 10 = 0.8 and ready 10 / 10 = 1, which gives the last step a jump of
    // 0.2.
    const int raw[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    // Equal sizes are required before the loop indexes both arrays.
    ASSERT_EQ(kAllOnboardingSteps.size(), std::size(raw));
    for (std::size_t i = 0; i < std::size(raw); ++i) {
        EXPECT_EQ(rawValue(kAllOnboardingSteps[i]), raw[i]);
        EXPECT_EQ(onboardingStepFromRawValue(raw[i]), kAllOnboardingSteps[i]);
        EXPECT_DOUBLE_EQ(onboardingProgress(kAllOnboardingSteps[i]), raw[i] / 10.0);
    }
    for (int missing : {-1, 9, 11, 100})
        EXPECT_FALSE(onboardingStepFromRawValue(missing).has_value()) << missing;
    EXPECT_EQ(nextOnboardingStep(OnboardingStep::notifications), OnboardingStep::ready);
    EXPECT_FALSE(nextOnboardingStep(OnboardingStep::ready).has_value());
    EXPECT_EQ(previousOnboardingStep(OnboardingStep::ready), OnboardingStep::notifications);
    EXPECT_FALSE(previousOnboardingStep(OnboardingStep::welcome).has_value());
    EXPECT_NEAR(onboardingProgress(OnboardingStep::ready) - onboardingProgress(OnboardingStep::notifications), 0.2,
                1e-12);
}

// ---- keyboard extension ----

TEST(KeyboardExtension, ReadsTheKeyboardsListStrictly)
{
    const QString id = QStringLiteral("app.Zelm.ZelmKeyboard");
    struct Case {
        const char* name;
        QVariant value; // invalid: the key is missing
        bool expected;
    };
    // The value counts only as a list made up of strings, one of which contains the identifier in
    // the same letter case. A single number spoils the whole list, even beside an exact match.
    const Case cases[] = {
        {"missing", QVariant(), false},
        {"a single string", QVariant(id), false},
        {"contained with text around it", QVariantList{QStringLiteral("en_GB@sw=QWERTY"), QString(QStringLiteral("x-") + id + QStringLiteral("-y"))}, true},
        {"exact", QVariantList{id}, true},
        {"other letter case", QVariantList{id.toLower()}, false},
        {"mixed with a number", QVariantList{id, QVariant(qint64(3))}, false},
        {"empty array", QVariantList{}, false},
        {"only other keyboards", QVariantList{QStringLiteral("de_DE@sw=QWERTZ")}, false},
        {"a dictionary", QVariantMap{{QStringLiteral("k"), id}}, false},
    };
    for (const Case& c : cases) {
        // New suites for each case, so a list stored by one cannot reach the next.
        MemoryDefaultsSuites suites;
        if (c.value.isValid())
            suites.standard().set(QStringLiteral("AppleKeyboards"), c.value);
        EXPECT_EQ(isKeyboardExtensionAdded(suites.standard()), c.expected) << c.name;
    }
}

// ---- twinkle field ----

namespace {
// Computed apart from the code, in another language, from the formulas alone, at
// t = 800000000.37 s in a 300 by 300 field.
struct ExpectedStar {
    int index;
    // When false, the zeros after it are fillers and are not compared.
    bool visible;
    double x, y, arm, opacity;
};
// Doubles of this size lie about 1.2e-7 s apart, so the fraction .37 is itself slightly rounded.
constexpr double kStarTime = 8.0e8 + 0.37;
constexpr ExpectedStar kStars[] = {
    {0, true, 244.07928641069427, 125.85041226170202, 4.106499323648532, 0.9146099033006293},
    {1, true, 279.01341058899646, 116.93685921058352, 0.9825813627082225, 0.5413794073647366},
    {2, false, 0, 0, 0, 0},
    {3, false, 0, 0, 0, 0},
    {5, true, 145.4027246317021, 5.983480386230099, 5.843983732571112, 0.9213678524343598},
    {9, true, 144.11704257331317, 268.89722397873965, 3.8274736719221623, 0.9517315256533423},
    {13, false, 0, 0, 0, 0},
};
} // namespace

TEST(TwinkleField, StarsFollowTheFormulas)
{
    // Star 0's channels follow from the channel constants alone.
    EXPECT_NEAR(TwinkleField::hash(0, 3), 0.5974170237386716, 1e-9);
    EXPECT_NEAR(TwinkleField::hash(0, 5), 0.6276515786867094, 1e-9);
    EXPECT_NEAR(TwinkleField::hash(0, 17), 0.6209582468363806, 1e-9);
    EXPECT_NEAR(TwinkleField::hash(1, 13), 0.7285052920415183, 1e-9);
    for (const ExpectedStar& e : kStars) {
        const auto star = TwinkleField::star(e.index, kStarTime, QSizeF(300, 300));
        // Visibility must agree before the star is read; for a dark star there is nothing more to
        // compare.
        ASSERT_EQ(star.has_value(), e.visible) << e.index;
        if (!star)
            continue;
        EXPECT_NEAR(star->centre.x(), e.x, 1e-6) << e.index;
        EXPECT_NEAR(star->centre.y(), e.y, 1e-6) << e.index;
        EXPECT_NEAR(star->arm, e.arm, 1e-6) << e.index;
        EXPECT_NEAR(star->opacity, e.opacity, 1e-6) << e.index;
    }
}

TEST(TwinkleField, ColoursCycleAndOrbitsUseTheShorterSide)
{
    const QColor expected[] = {Theme::warmLight(), Theme::warm(), QColor(Qt::white), Theme::warmDeep()};
    for (int i = 0; i < 16; ++i) {
        // Scan for a moment the star shows.
        std::optional<TwinkleField::Star> star;
        // Stops at the first of up to 200 moments, 0.05 s apart, at which the star shows.
        for (double t = 0; !star && t < 10; t += 0.05)
            star = TwinkleField::star(i, t, QSizeF(300, 300));
        ASSERT_TRUE(star) << i;
        // The four colours repeat by index: star 6 gives 6 % 4 = 2, white.
        EXPECT_EQ(star->color, expected[i % 4]) << i;
        EXPECT_LE(star->arm, 7.0);
    }
    // Wide canvas: orbits centred and bounded by the height.
    for (double t = 0; t < 5; t += 0.25) {
        for (int i = 0; i < 16; ++i) {
            const auto star = TwinkleField::star(i, t, QSizeF(600, 200));
            if (!star)
                continue;
            // Distance from the canvas centre (300, 100). Half the shorter side is 100, so it must
            // lie between 55 and 97; orbits scaled by the width would reach far beyond that.
            const double r = std::hypot(star->centre.x() - 300, star->centre.y() - 100);
            EXPECT_GE(r, 0.55 * 100 - 1e-9);
            EXPECT_LE(r, 0.97 * 100 + 1e-9);
        }
    }
}

TEST(TwinkleField, DrawsOnlyVisibleStars)
{
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    // Each call clears and redraws the shared image, so a pixel read afterwards belongs to the
    // latest count.
    auto drawnPixels = [&](int count) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        TwinkleField::draw(p, kStarTime, QSizeF(300, 300), count);
        // Painting must end before the pixels are read.
        p.end();
        int lit = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lit += qAlpha(image.pixel(x, y)) > 0;
        return lit;
    };
    EXPECT_EQ(drawnPixels(0), 0);
    // Star 0 alone, where the table puts it.
    EXPECT_GT(drawnPixels(1), 0);
    // Reads the image left by drawnPixels(1). The table puts star 0 at about (244.08, 125.85) with
    // opacity 0.91, which is an alpha near 233 for a solid colour; 150 leaves room for soft edges.
    EXPECT_GT(qAlpha(image.pixel(244, 126)), 150);
    // Stars 2 and 3 are dark at this moment: adding them draws nothing more.
    const int two = drawnPixels(2);
    // Count 4 adds indexes 2 and 3, both invisible in the table at kStarTime.
    EXPECT_EQ(drawnPixels(4), two);
}

// ---- backdrop ----

TEST(OnboardingBackdrop, GlowOffsetsAtTheEnds)
{
    // Vertical offsets are fractions of the width too: at progress 0 the first glow lies at (-336,
    // -240).
    const double w = 960;
    struct Case {
        double progress;
        QPointF offsets[3];
    };
    const Case cases[] = {
        {0, {{-0.35 * w, -0.25 * w}, {0.45 * w, 0.35 * w}, {-0.25 * w, 1.2 * w}}},
        {1, {{-0.05 * w, -0.15 * w}, {0.1 * w, 0.6 * w}, {0, 0.9 * w}}},
    };
    for (const Case& c : cases) {
        const auto glows = OnboardingBackdrop::glows(w, c.progress);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(glows[i].offset.x(), c.offsets[i].x(), 1e-9) << c.progress << " glow " << i;
            EXPECT_NEAR(glows[i].offset.y(), c.offsets[i].y(), 1e-9) << c.progress << " glow " << i;
        }
    }
    // In the 960 by 720 window every circle is 720 across, limited by the height.
    for (const auto& circle : OnboardingBackdrop::glowCircles(QSizeF(960, 720), 0.3))
        EXPECT_DOUBLE_EQ(circle.radius, 360);
    // Glow 2 keeps its colour in both appearances; the others follow the appearance.
    EXPECT_EQ(OnboardingBackdrop::glowColor(1, true), OnboardingBackdrop::glowColor(1, false));
    // Indexes start at 0, so the second glow above is index 1, and index 0 is one that follows the
    // appearance.
    EXPECT_NE(OnboardingBackdrop::glowColor(0, true), OnboardingBackdrop::glowColor(0, false));
}

// ---- animator ----

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Animations::setEnabled(true);
        // Time passes only through advance().
        animator.setManual(true);
    }
    void TearDown() override { Animations::setEnabled(true); }
    // Advances in whole frames, so it can overshoot: run(0.12) takes 8 frames of 1/60 s, about
    // 0.133 s.
    void run(double seconds, double frame = 1.0 / 60)
    {
        for (double t = 0; t < seconds; t += frame)
            animator.advance(frame);
    }
    Animator animator;
};

TEST_F(AnimatorTest, SpringRetargetsFromTheValueOnScreenKeepingItsVelocity)
{
    AnimatedValue value(animator, 0);
    value.springTo(100, Spring{0.5, 0.8});
    run(0.1);
    const double midway = value.value();
    const double velocity = value.velocity();
    ASSERT_GT(midway, 0);
    ASSERT_GT(velocity, 0);
    // Retargeting in mid-flight must keep both position and speed, or the value would visibly jump
    // or stop dead.
    value.springTo(0, Spring{0.5, 0.8});
    // No jump, and still moving up for a moment before it turns.
    EXPECT_DOUBLE_EQ(value.value(), midway);
    // A step of half a frame, short enough that the upward speed still outweighs the pull back to
    // 0.
    animator.advance(1.0 / 120);
    EXPECT_GT(value.value(), midway);
    run(3);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_DOUBLE_EQ(value.value(), 0);
}

TEST_F(AnimatorTest, DelaysEasesAndRepeats)
{
    AnimatedValue eased(animator, 0);
    int finished = 0;
    eased.setOnFinished([&] { ++finished; });
    // Waits 0.15 s, then takes 0.25 s. After the first run, about 0.133 s in, the value is still
    // 0; after the second it is a little past halfway; the third goes beyond the end at 0.4 s.
    eased.easeTo(1, 0.25, Easing::easeInOut, 0.15);
    run(0.12);
    EXPECT_DOUBLE_EQ(eased.value(), 0);
    run(0.15);
    EXPECT_GT(eased.value(), 0.3);
    EXPECT_LT(eased.value(), 0.9);
    run(0.2);
    EXPECT_DOUBLE_EQ(eased.value(), 1);
    EXPECT_EQ(finished, 1);

    AnimatedValue pulse(animator, 0);
    // Three legs of 0.5 s, there, back and there. At 0.25 s the value is 0.5 going up, at 0.75 s
    // 0.5 coming down, at 0.95 s 0.1, and by 1.55 s the third leg has ended at 1.
    pulse.repeat(0, 1, 0.5, Easing::linear, true, 3);
    animator.advance(0.25);
    EXPECT_NEAR(pulse.value(), 0.5, 1e-9);
    animator.advance(0.5);
    EXPECT_NEAR(pulse.value(), 0.5, 1e-9); // on its way back
    animator.advance(0.2);
    EXPECT_NEAR(pulse.value(), 0.1, 1e-9);
    animator.advance(0.6);
    EXPECT_FALSE(pulse.isAnimating());
    EXPECT_DOUBLE_EQ(pulse.value(), 1); // three legs end at the far end

    // The qualifier is needed because the local variable eased hides the function.
    EXPECT_NEAR(zelm::eased(Easing::easeInOut, 0.5), 0.5, 1e-6);
    EXPECT_LT(zelm::eased(Easing::easeIn, 0.25), 0.25);
    EXPECT_GT(zelm::eased(Easing::easeOut, 0.25), 0.25);
}

TEST_F(AnimatorTest, OffJumpsToRestAndValuesMayDieInTheirCallbacks)
{
    Animations::setEnabled(false);
    AnimatedValue value(animator, 0);
    value.springTo(5, Spring{});
    EXPECT_DOUBLE_EQ(value.value(), 5);
    EXPECT_FALSE(value.isAnimating());
    // With animations off a repeat rests at its start value, 2, whereas a spring goes straight to
    // its target.
    value.repeat(2, 3, 1, Easing::linear, true);
    EXPECT_DOUBLE_EQ(value.value(), 2);

    Animations::setEnabled(true);
    auto* doomed = new AnimatedValue(animator, 0);
    AnimatedValue other(animator, 0);
    // The value deletes itself from inside the animator's own advance, so the animator must not
    // touch it after the callback and must still go on to the other values.
    doomed->setOnFinished([&] { delete doomed; });
    doomed->easeTo(1, 0.05);
    other.easeTo(1, 0.5);
    run(0.2);
    EXPECT_TRUE(other.isAnimating());
    // At 0.2 s the 0.05 s ease has ended and been deleted, leaving only the 0.5 s one.
    EXPECT_EQ(animator.runningCount(), 1);
    run(1);
    EXPECT_FALSE(animator.isRunning());

    // A value may outlive its animator: it then jumps.
    auto shortLived = std::make_unique<Animator>();
    AnimatedValue orphan(*shortLived, 0);
    orphan.easeTo(1, 1);
    // The animator goes while the ease is still unfinished; the value must cope with that both in
    // the next call and in its own destructor.
    shortLived.reset();
    orphan.springTo(2, Spring{});
    EXPECT_DOUBLE_EQ(orphan.value(), 2);
}
