/*
 * Drives a whole OnboardingView on in-memory settings with a fixed clock, and checks what the user
 * would see after clicks, keys, wheel turns and animation time. A test gets a view from
 * makeView(), moves it with walkTo(), advance() or real clicks, then reads the current step, the
 * top bar, the settings or the drawn pixels. Tests about motion switch Animations on before they
 * build the view and set its animator to manual, so time passes only through animator().advance().
 * Posted events have to run before results are read, and screens that have left go only once their
 * deferred deletes are delivered.
 */
#include "onboarding/onboarding_blocks.h"
#include "onboarding/onboarding_privacy_step.h"
#include "onboarding/onboarding_ready_step.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_step_screen.h"
#include "onboarding/onboarding_view.h"
#include "onboarding/onboarding_welcome_step.h"
#include "platform/appearance/appearance_source.h"
#include "platform/appearance/fake_appearance_source.h"
#include "platform/clock/clock.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "ui/animations.h"
#include "ui/animator.h"
#include "ui/appearance_controller.h"
#include "ui/color.h"

#include "onboarding_screenshot_samples.h"
#include "onboarding_view_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGraphicsItem>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace zelm;

namespace {

// A flow on in-memory settings with a fixed clock and its own appearance.
class OnboardingFlow : public test::OnboardingOnSettingsTest {
protected:
    std::unique_ptr<OnboardingView> makeView() { return showView(); }

    // Looks an item up by object name. The default type is enough for clicks and geometry; a
    // caller that needs a button's own methods names the type. The result can be null, so it is
    // checked wherever an item may be absent.
    template <class T = QGraphicsObject>
    static T* find(OnboardingView& view, const QString& name)
    {
        return test::findOnScreen<T>(view, name);
    }
    // Moves forward only, so the target must be the current step or a later one. With a step
    // already passed the loop would not end.
    static void walkTo(OnboardingView& view, OnboardingStep step)
    {
        while (view.step() != step)
            view.advance();
        // Lets the work posted by the moves run before the caller looks at the screen.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(OnboardingFlow, FreshStartShowsWelcomeAloneThenTheCapsuleAfterSetUp)
{
    auto view = makeView();
    EXPECT_EQ(view->step(), OnboardingStep::welcome);
    EXPECT_TRUE(view->movingForward());
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_FALSE(view->progressCapsule()->isVisible());
    EXPECT_FALSE(view->skipButton()->isVisible());

    // The spy is attached once the view stands on welcome, so the count covers the click alone.
    QSignalSpy changed(view.get(), &OnboardingView::stepChanged);
    test::clickItem(*view, find(*view, QStringLiteral("continueButton")));
    EXPECT_EQ(view->step(), OnboardingStep::keyboard);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_TRUE(view->progressCapsule()->isVisible());
    // Keyboard stands at progress 0.1, which the backdrop shows directly. The capsule fill is the
    // same tenth in scene units: 0.1 of a width of 132 is 13.2.
    EXPECT_NEAR(view->displayedCapsuleFill(), 13.2, 1e-9);
    EXPECT_NEAR(view->displayedBackdropProgress(), 0.1, 1e-9);
}

TEST_F(OnboardingFlow, WalksTheStepsInOrderWithSkipOnTestAndBackEverywhereBetween)
{
    auto view = makeView();
    // The steps expected after each move, so welcome, where the flow starts, is not listed. In the
    // first round `before` is welcome and `expected` is keyboard.
    const OnboardingStep order[] = {OnboardingStep::keyboard, OnboardingStep::privacy,   OnboardingStep::test,
                                    OnboardingStep::language, OnboardingStep::style,     OnboardingStep::features,
                                    OnboardingStep::account,  OnboardingStep::notifications, OnboardingStep::ready};
    for (OnboardingStep expected : order) {
        const OnboardingStep before = view->step();
        if (before == OnboardingStep::test) {
            // "Skip" does what the step's own continue button does.
            ASSERT_TRUE(view->skipButton()->isVisible());
            test::clickItem(*view, view->skipButton());
        } else {
            // The step name goes into the message because the loop runs over many steps and the
            // line alone would not tell which one failed.
            EXPECT_FALSE(view->skipButton()->isVisible()) << onboardingStepName(before);
            view->advance();
        }
        QCoreApplication::processEvents();
        // Fatal, because after a wrong step the remaining rounds would compare against a shifted
        // order.
        ASSERT_EQ(view->step(), expected);
        EXPECT_TRUE(view->movingForward());
        EXPECT_EQ(view->currentScreen()->step(), expected);
        // The back button is compared with showsTopBar() rather than with a fixed value, so one
        // line covers the steps with a bar and ready, which has none.
        EXPECT_EQ(view->backButton()->isVisible(), OnboardingView::showsTopBar(expected)) << onboardingStepName(expected);
        EXPECT_NEAR(view->displayedBackdropProgress(), onboardingProgress(expected), 1e-9);
    }
    // notifications to ready jumped by 0.2; ready has no way back.
    EXPECT_NEAR(view->displayedCapsuleFill(), OnboardingView::kCapsuleWidth, 1e-9);
    EXPECT_FALSE(view->backButton()->isVisible());
    // The capsule is hidden on ready, yet its fill still follows the progress, which is why the
    // full width could be read above.
    EXPECT_FALSE(view->progressCapsule()->isVisible());

    // Back from notifications all the way to welcome, one step at a time.
    view = makeView();
    walkTo(*view, OnboardingStep::notifications);
    // Notifications is the eighth step after welcome, so eight clicks lead exactly back: account,
    // features, style, language, test, privacy, keyboard, welcome.
    for (int i = 0; i < 8; ++i) {
        test::clickItem(*view, view->backButton());
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->movingForward());
    }
    EXPECT_EQ(view->step(), OnboardingStep::welcome);
    EXPECT_FALSE(view->backButton()->isVisible());
    // The button is gone on welcome, so the call is made directly: going back from the first step
    // must leave it where it is.
    view->goBack();
    EXPECT_EQ(view->step(), OnboardingStep::welcome);
    // Only one screen is left in the scene once the moves are over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // toGraphicsObject() gives null for plain items and the cast of null is null again, so only
    // real step screens add one.
    int screens = 0;
    for (QGraphicsItem* item : view->scene()->items())
        screens += dynamic_cast<OnboardingStepScreen*>(item->toGraphicsObject()) != nullptr;
    EXPECT_EQ(screens, 1);
}

TEST_F(OnboardingFlow, NoKeyChangesAnything)
{
    auto view = makeView();
    // Each inner list is pressed in order as one attempt. Tab followed by Space is the pair that
    // would first move the focus to a control and then press it.
    const std::vector<std::vector<int>> presses = {{Qt::Key_Return}, {Qt::Key_Enter},    {Qt::Key_Escape},
                                                   {Qt::Key_Tab, Qt::Key_Space}, {Qt::Key_Space}, {Qt::Key_Left},
                                                   {Qt::Key_Right}, {Qt::Key_Up},     {Qt::Key_Down}, {Qt::Key_Backspace}};
    // One view serves all the steps. This relies on kAllOnboardingSteps being in flow order, as
    // walkTo() cannot go back.
    for (OnboardingStep step : kAllOnboardingSteps) {
        walkTo(*view, step);
        for (const auto& keys : presses) {
            for (int key : keys) {
                // The key goes to the view, to its viewport and to whatever has the focus. The
                // list is built anew for each key, so after Tab the Space goes to the newly
                // focused widget. There may be no focus widget, hence the null check.
                for (QWidget* target : {static_cast<QWidget*>(view.get()), view->viewport(), QApplication::focusWidget()}) {
                    if (!target)
                        continue;
                    QTest::keyClick(target, Qt::Key(key));
                }
            }
            QCoreApplication::processEvents();
            // Fatal, since a key that moved the flow would make the later walkTo() start from the
            // wrong step.
            ASSERT_EQ(view->step(), step) << "key " << keys.front() << " on " << onboardingStepName(step);
            ASSERT_FALSE(view->isFinished());
        }
    }
    // The loop ended on ready, so this also shows that Return or Space there did not finish the
    // flow.
    EXPECT_FALSE(settings->hasCompletedOnboarding());
}

TEST_F(OnboardingFlow, ALeavingStepTakesNoClicks)
{
    Animations::setEnabled(true);
    auto view = makeView();
    // From here time stands still between the advance() calls, which lets the test click in the
    // middle of a move.
    view->animator().setManual(true);
    view->animator().advance(2); // the welcome entrances are over
    walkTo(*view, OnboardingStep::keyboard);
    // Ends the slide to keyboard and its entrances, so the button below is at rest and fully shown
    // before it starts to leave.
    view->animator().advance(2);
    // Untrusted the step offers "Allow Accessibility", trusted "Continue".
    auto* oldButton = find<OnboardingPrimaryButton>(*view, QStringLiteral("continueButton"));
    // Which of the two buttons shows depends on the desktop the test runs on, so the visible one
    // is taken.
    if (!oldButton || !oldButton->isVisible())
        oldButton = find<OnboardingPrimaryButton>(*view, QStringLiteral("allowButton"));
    view->advance(); // keyboard -> privacy: keyboard starts to leave
    view->animator().advance(1.0 / 60);
    // The button must still be on screen with a real size. Otherwise the click would hit nothing
    // and the test would pass without proving anything.
    ASSERT_TRUE(oldButton->isVisible());
    ASSERT_GT(oldButton->sceneBoundingRect().width(), 0);
    // Aimed at the place where the leaving button is drawn at this moment, one frame into the
    // move.
    test::clickAt(*view, oldButton->mapToScene(oldButton->buttonRect().center()));
    // Still privacy: the click reached neither the leaving button nor anything else that moves the
    // flow on.
    EXPECT_EQ(view->step(), OnboardingStep::privacy);
    // Once the move is over the new step's button works.
    view->animator().advance(3);
    // processEvents() does not deliver deferred deletes here, so they are sent by hand. After this
    // the old screen is gone and the name "continueButton" can only mean the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::clickItem(*view, find(*view, QStringLiteral("continueButton")));
    EXPECT_EQ(view->step(), OnboardingStep::test);
}

TEST_F(OnboardingFlow, TransitionSlidesByDirection)
{
    Animations::setEnabled(true);
    auto view = makeView();
    view->animator().setManual(true);
    // The x at which a column centred in the window comes to rest. Both directions are measured
    // against it.
    const qreal left = (OnboardingView::kWidth - OnboardingView::kColumnWidth) / 2;
    // A QPointer turns null when its object is destroyed, which is how the test later sees that
    // the old screen was released.
    QPointer<OnboardingStepScreen> welcome = view->currentScreen();
    view->advance();
    view->animator().advance(0.1);
    OnboardingStepScreen* keyboard = view->currentScreen();
    // Forward: the new screen comes from the trailing side, the old one leaves to the leading side.
    EXPECT_GT(keyboard->x(), left);
    EXPECT_LT(welcome->x(), left);
    // Strictly between 0 and 1 shows that the fade is under way, neither still waiting nor already
    // over.
    EXPECT_GT(keyboard->opacity(), 0);
    EXPECT_LT(keyboard->opacity(), 1);
    // Three seconds are ample for the move, so the screen must now be at rest and opaque.
    view->animator().advance(3);
    EXPECT_NEAR(keyboard->x(), left, 1e-6);
    EXPECT_DOUBLE_EQ(keyboard->opacity(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(welcome.isNull());

    // The mirror image: welcome comes in from the left while keyboard leaves to the right. The
    // keyboard pointer stays usable because the leaving screen lives until its move is over.
    view->goBack();
    view->animator().advance(0.1);
    EXPECT_LT(view->currentScreen()->x(), left);
    EXPECT_GT(keyboard->x(), left);
    // The backdrop springs back as the progress drops.
    EXPECT_GT(view->displayedBackdropProgress(), 0);
    // Still below the 0.1 of keyboard and above 0, so the value is moving and did not jump.
    EXPECT_LT(view->displayedBackdropProgress(), 0.1);
}

TEST_F(OnboardingFlow, EntrancesRiseInAfterTheirDelays)
{
    Animations::setEnabled(true);
    auto view = makeView();
    view->animator().setManual(true);
    auto* subtitle = find(*view, QStringLiteral("subtitle"));
    auto* orb = find(*view, QStringLiteral("orb"));
    ASSERT_TRUE(subtitle && orb);
    // Before any time has passed the subtitle is transparent and drawn 16 lower through its
    // transform. Its position in the layout is not touched.
    EXPECT_DOUBLE_EQ(subtitle->opacity(), 0);
    EXPECT_DOUBLE_EQ(subtitle->transform().dy(), 16);
    view->animator().advance(0.3);
    EXPECT_DOUBLE_EQ(subtitle->opacity(), 0); // its delay is 0.32 s
    // At 0.3 s the orb is already coming in while the subtitle still waits, so the entrances are
    // staggered and do not start together.
    EXPECT_GT(orb->opacity(), 0);
    EXPECT_LT(orb->scale(), 1);
    // 180 frames of 1/60 s make 3 s, taken in small steps as in real use.
    for (int i = 0; i < 180; ++i)
        view->animator().advance(1.0 / 60);
    // The comparisons allow only rounding error, so an entrance has to land on its final values
    // and not merely come close.
    EXPECT_DOUBLE_EQ(subtitle->opacity(), 1);
    EXPECT_DOUBLE_EQ(subtitle->transform().dy(), 0);
    EXPECT_DOUBLE_EQ(orb->scale(), 1);
}

TEST_F(OnboardingFlow, FinishingStoresTheFlagOnceAndARestartSkipsTheFlow)
{
    auto view = makeView();
    walkTo(*view, OnboardingStep::ready);
    // Both spies start on ready, so they count only what finishing itself sends.
    QSignalSpy finished(view.get(), &OnboardingView::finished);
    QSignalSpy flag(settings.get(), &AppSettings::hasCompletedOnboardingChanged);
    test::clickItem(*view, find(*view, QStringLiteral("finishButton")));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(settings->hasCompletedOnboarding());
    EXPECT_EQ(flag.count(), 1);
    // Read past AppSettings from the store itself. The type is checked too, because toBool() would
    // also accept a number or a text.
    const QVariant stored = suites.standard().object(QStringLiteral("hasCompletedOnboarding"));
    EXPECT_EQ(stored.typeId(), QMetaType::Bool);
    EXPECT_TRUE(stored.toBool());
    // A second press (or advance on ready) does nothing more.
    view->finish();
    // finish() and advance() are both tried on the finished view, and the count must stay at the
    // one signal of the click.
    view->advance();
    EXPECT_EQ(finished.count(), 1);
    // The next start reads the flag.
    AppSettings restarted(suites);
    // A second AppSettings on the same suites has nothing but the stored values to go by, just as
    // after a restart.
    EXPECT_TRUE(restarted.hasCompletedOnboarding());
}

TEST_F(OnboardingFlow, QuittingMidwayStartsAgainAtWelcomeKeepingTheChoices)
{
    auto view = makeView();
    walkTo(*view, OnboardingStep::style);
    settings->setDictationStyle(DictationStyle::formal); // as the style step stores it
    // The view goes first, because the settings it works on are replaced on the next line.
    view.reset();
    settings = std::make_unique<AppSettings>(suites);
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->dictationStyle(), DictationStyle::formal);
    view = makeView();
    // The chosen style came back from the store but the step did not: a flow that was left halfway
    // begins again.
    EXPECT_EQ(view->step(), OnboardingStep::welcome);
}

TEST_F(OnboardingFlow, PortalColourSchemeChangeRecoloursTheBackdropLive)
{
    FakeAppearanceSource portal(false);
    // Passes the portal's preference on to the appearance that the view draws with, so the test
    // changes only the portal.
    AppearanceController controller(portal, appearance);
    auto view = makeView();
    // Renders the viewport anew on each call and reads one pixel in the middle, 20 above the
    // bottom edge of the 960 by 720 window. Lightness runs from 0 to 255, and the wide gap between
    // 60 and 180 leaves room for the glows.
    auto sample = [&] { return view->viewport()->grab().toImage().pixelColor(480, 700); };
    EXPECT_GT(sample().lightness(), 180);
    portal.setPrefersDark(true);
    QCoreApplication::processEvents();
    EXPECT_LT(sample().lightness(), 60);
    // Going back to light shows that the change works both ways on the same view.
    portal.setPrefersDark(false);
    QCoreApplication::processEvents();
    EXPECT_GT(sample().lightness(), 180);
}

TEST_F(OnboardingFlow, PrivacyScrollsAboveAFixedButtonWhenTheWindowIsLow)
{
    auto view = makeView();
    walkTo(*view, OnboardingStep::privacy);
    auto* privacy = dynamic_cast<OnboardingPrivacyStep*>(view->currentScreen());
    ASSERT_TRUE(privacy);
    EXPECT_DOUBLE_EQ(privacy->maximumScrollOffset(), 0); // it fits the 960 by 720 window
    view->resize(960, 420);
    QCoreApplication::processEvents();
    // Fatal, because without anything to scroll the wheel below would prove nothing.
    ASSERT_GT(privacy->maximumScrollOffset(), 0);
    // Taken after the resize and before the wheel, so only scrolling could make a difference.
    const QPointF buttonBefore = privacy->continueButton()->scenePos();
    const QPoint inside = view->mapFromScene(privacy->mapToScene(QPointF(300, 150)));
    // One notch of a wheel is 120, so -240 turns it two notches down. The event goes to the
    // viewport, where a graphics view receives its pointer input, and its position must lie over
    // the scrolling text.
    QWheelEvent wheel(inside, view->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    EXPECT_GT(privacy->scrollOffset(), 0);
    EXPECT_EQ(privacy->continueButton()->scenePos(), buttonBefore);
    EXPECT_LE(privacy->continueButton()->sceneBoundingRect().bottom(), 420);
}

// ---- screenshots a person looks at ----

TEST_F(OnboardingFlow, Screenshots)
{
    // A set time keeps whatever the steps draw from the clock the same in each run.
    clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(12, 0, 0, 370), Qt::UTC));
    // The object names of the heading and the button to be looked for in each picture. The test
    // step has no button named.
    const std::pair<OnboardingStep, test::OnboardingLook> shots[] = {
        {OnboardingStep::welcome, {"heading", "continueButton"}},
        {OnboardingStep::keyboard, {"headerTitle", "allowButton"}}, // or Continue, where this desktop trusts us
        {OnboardingStep::privacy, {"headerTitle", "continueButton"}},
        {OnboardingStep::test, {"headerTitle"}},
        {OnboardingStep::ready, {"heading", "finishButton"}},
    };
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        auto view = makeView();
        // `look` is a copy, so changing the button for this desktop leaves the table as it is for
        // the dark round.
        for (auto [step, look] : shots) {
            walkTo(*view, step);
            if (step == OnboardingStep::keyboard) {
                const auto* allow = test::findOnScreen(*view, QStringLiteral("allowButton"));
                if (!allow || !allow->isVisible())
                    look.button = "continueButton";
            }
            test::saveOnboardingScreenshot(*view, QString::fromLatin1(onboardingStepName(step)) + suffix, dark, look);
        }
        // Part way through a move from keyboard to privacy: both screens, the glows on their way.
        Animations::setEnabled(true);
        view = makeView();
        view->animator().setManual(true);
        walkTo(*view, OnboardingStep::keyboard);
        // Keyboard has to be at rest first, or its own arrival would mix with the move to privacy.
        view->animator().advance(3);
        view->advance();
        // Nine frames of 1/60 s are 0.15 s, well before the move ends.
        for (int i = 0; i < 9; ++i)
            view->animator().advance(1.0 / 60);
        test::saveOnboardingScreenshot(*view, QStringLiteral("transition") + suffix, dark, {});
        // Switched off again because the next round of the loop takes still pictures with a new
        // view.
        Animations::setEnabled(false);
    }
}

// Idle frames repaint only what changed (the title's, the stars' and the orb's parts, rectangle by
// rectangle): after runs of ticks the window holds the very pixels a whole repaint at that moment
// gives.
TEST_F(OnboardingFlow, IdleFramesLeaveTheWindowAsAWholeRepaint)
{
    Animations::setEnabled(true);
    for (const OnboardingStep step : {OnboardingStep::welcome, OnboardingStep::ready}) {
        SCOPED_TRACE(onboardingStepName(step));
        // Set again for each step, so both runs start from the same moment.
        clock.setNow(QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC));
        auto view = makeView();
        view->animator().setManual(true);
        walkTo(*view, step);
        view->animator().advance(3); // the slide and the entrances are over
        // The picture is later read from the screen, so the window has to be really shown there.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
        for (int frame = 1; frame <= 95; ++frame) {
            // The clock and the animator advance by the same 33 ms, which keeps drawings based on
            // either of them in step.
            clock.advanceMs(33);
            view->animator().advance(0.033);
            // The scene's changes become the viewport's, then the window's repaint.
            for (int pass = 0; pass < 3; ++pass)
                QCoreApplication::sendPostedEvents();
            // Compares at frames 19, 38, 57, 76 and 95, so about 0.6 s of partial repaints pile up
            // before each look.
            if (frame % 19 != 0)
                continue;
            // The first image is what the partial repaints left on the screen, the second is
            // rendered from scratch by grab(). Both are brought to one format so that only colours
            // can differ.
            const QImage shown = view->screen()->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Equal sizes are needed before the loops below read both images at the same
            // coordinates.
            ASSERT_EQ(shown.size(), whole.size());
            int differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    differing += shown.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(differing, 0) << "frame " << frame;
        }
    }
}
