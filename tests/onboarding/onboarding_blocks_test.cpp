/*
 * Lays out, animates and paints the onboarding building blocks, then checks their measurements,
 * animation values and pixels. The fixture steps the animator by hand, so a test can stop in the
 * middle of a transition or run it to its end with settle(). Items go into a shared scene, which
 * render() draws into a transparent image, so alpha shows what was painted.
 */
#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_scene.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "ui/animations.h"
#include "ui/animator.h"
#include "ui/color.h"

#include <gtest/gtest.h>

#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace zelm;

namespace {

class OnboardingBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        Animations::setEnabled(true);
        // Without manual mode, real time could move an animation between a step and the check that
        // follows it.
        animator.setManual(true);
    }
    void settle()
    {
        // 120 frames of 1/60 s make two seconds, enough for the transitions tested here to reach
        // their end values.
        for (int i = 0; i < 120; ++i)
            animator.advance(1.0 / 60);
    }
    // The scene drawn into an image of its own rectangle.
    QImage render(QRectF rect)
    {
        QImage image(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Source and target have the same size, so a scene point minus the top left of rect is its
        // pixel in the image.
        scene.render(&p, QRectF(QPointF(0, 0), rect.size()), rect);
        return image;
    }

    Animator animator;
    Appearance appearance;
    FakeClock clock;
    // Declared last because it refers to the three members above, which must outlive it.
    OnboardingScene scene{animator, appearance, clock};
};

} // namespace

TEST_F(OnboardingBlocks, HeaderMeasuresWithAndWithoutSubtitle)
{
    auto* alone = new OnboardingHeader(QStringLiteral("Your data is safe"), std::nullopt, animator);
    auto* both = new OnboardingHeader(QStringLiteral("Your data is safe"), QStringLiteral("A subtitle"), animator);
    auto* wrapped = new OnboardingHeader(QStringLiteral("A title long enough to wrap onto more lines than one"),
                                         std::nullopt, animator);
    // The scene takes ownership of the items, so the test never deletes them.
    for (auto* h : {alone, both, wrapped})
        scene.addItem(h);
    EXPECT_EQ(alone->subtitle(), nullptr);
    EXPECT_DOUBLE_EQ(alone->heightForWidth(500), alone->title()->heightForWidth(500));
    EXPECT_DOUBLE_EQ(both->heightForWidth(500),
                     both->title()->heightForWidth(500) + 12 + both->subtitle()->heightForWidth(500));
    // Three lines, 3 points apart.
    const qreal oneLine = alone->heightForWidth(500);
    // Two lines with one 3-point gap would measure 2 * oneLine + 3 and fail this bound, so at
    // least three are needed.
    EXPECT_GT(wrapped->heightForWidth(300), 2 * oneLine + 6);
    // The title rises in first, then the subtitle.
    both->layout(500);
    EXPECT_DOUBLE_EQ(both->subtitle()->opacity(), 0);
    animator.advance(0.1);
    EXPECT_GT(both->title()->opacity(), 0);
    EXPECT_DOUBLE_EQ(both->subtitle()->opacity(), 0);
    settle();
    EXPECT_DOUBLE_EQ(both->subtitle()->opacity(), 1);
    EXPECT_DOUBLE_EQ(both->subtitle()->transform().dy(), 0);
}

TEST_F(OnboardingBlocks, PrimaryButtonWidthPressAndDisabledLook)
{
    auto* button = new OnboardingPrimaryButton(QStringLiteral("Continue"), animator);
    scene.addItem(button);
    button->layout(560);
    // The width is capped at 340 and centred: (560 - 340) / 2 leaves 110 on the left. At 200,
    // below the cap, the button fills the width.
    EXPECT_DOUBLE_EQ(button->buttonRect().width(), 340);
    EXPECT_DOUBLE_EQ(button->buttonRect().left(), 110);
    EXPECT_DOUBLE_EQ(button->size().height(), 54);
    button->layout(200);
    EXPECT_DOUBLE_EQ(button->buttonRect().width(), 200);
    button->layout(560);

    // A real view is needed so that presses travel through Qt's mouse handling instead of calling
    // the button directly.
    QGraphicsView view(&scene);
    view.setSceneRect(-20, -20, 600, 100);
    view.resize(600, 100);
    view.show();
    QSignalSpy clicked(button, &OnboardingButton::clicked);
    const QPoint centre = view.mapFromScene(button->mapToScene(button->buttonRect().center()));
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre);
    animator.advance(0.05);
    EXPECT_LT(button->pressScale(), 1);
    settle();
    EXPECT_NEAR(button->pressScale(), 0.97, 1e-3);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked.count(), 1);
    settle();
    EXPECT_DOUBLE_EQ(button->pressScale(), 1);

    // Enabled: opaque accent; disabled: 45 %, no coloured shadow below it.
    const QRectF area = button->mapRectToScene(button->buttonRect()).adjusted(-10, -10, 10, 20);
    // The area starts 10 to the left of the button, so in x this is 110 + 30 - 100 = 40 in image
    // pixels.
    const QPointF fillAt = button->buttonRect().topLeft() + QPointF(30, 10) - area.topLeft();
    // The area reaches 20 below the button, so this point lies 10 under its lower edge, where only
    // the shadow can show.
    const QPointF shadowAt = QPointF(area.width() / 2, area.height() - 10);
    QImage on = render(area);
    EXPECT_EQ(qAlpha(on.pixel(fillAt.toPoint())), 255);
    EXPECT_GT(qAlpha(on.pixel(shadowAt.toPoint())), 0);
    button->setEnabled(false);
    QImage off = render(area);
    EXPECT_NEAR(qAlpha(off.pixel(fillAt.toPoint())), 0.45 * 255, 3);
    EXPECT_EQ(qAlpha(off.pixel(shadowAt.toPoint())), 0);
    // A click on the disabled button must leave the count at the one click made earlier.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(OnboardingBlocks, GlassCardBorderStaysInsideTheOutline)
{
    for (bool dark : {false, true}) {
        QImage image(120, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // The outline runs from x = 30 to 90 and its middle is y = 40. A border stroked centred on
        // the outline would spill into column 29, which is the first one outside.
        paintOnboardingGlassCard(p, QRectF(30, 20, 60, 40), 10, dark);
        p.end();
        // Just outside the card's left edge, level with its middle, only the faint shadow shows.
        EXPECT_LT(qAlpha(image.pixel(29, 40)), 30) << dark;
        EXPECT_GT(qAlpha(image.pixel(30, 40)), 100) << dark;
    }
}
