// Where the onboarding takes the pointer: each button only where it is drawn, never in the
// shadow it casts over its neighbours, and nothing under the window's own controls.

#include "onboarding_test_support.h"

#include "app/main_window.h"
#include "onboarding/onboarding_language_step.h"
#include "settings/speech_language_catalog.h"

#include <QGraphicsScene>

using namespace zelm;
using namespace zelm::test;

namespace {

// Finds the buttons of a view and presses them through real mouse events, so the answer comes from
// the same hit testing that a user's click goes through.
class HitAreaTest : public OnboardingStepTest {
protected:
    // The buttons a click can reach now: shown, enabled and not faded out.
    static QList<OnboardingButton*> clickableButtons(OnboardingView& view)
    {
        // effectiveOpacity() includes the opacity of the parents, so a button inside a faded
        // screen is left out even when its own opacity is 1.
        QList<OnboardingButton*> buttons;
        for (QGraphicsItem* item : view.scene()->items()) {
            auto* button = dynamic_cast<OnboardingButton*>(item);
            if (button && button->isVisible() && button->isEnabled() && button->effectiveOpacity() > 0)
                buttons.append(button);
        }
        return buttons;
    }

    // The middle of what the button draws.
    static QPointF middle(const OnboardingButton* button)
    {
        // A primary button tells where its body lies within the item, so that rectangle is used.
        // For the others the body is taken to fill size() from the origin.
        if (auto* primary = dynamic_cast<const OnboardingPrimaryButton*>(button))
            return primary->buttonRect().center();
        return QRectF(QPointF(0, 0), button->size()).center();
    }

    // Presses the pointer at `scenePoint` and lets go far away, so nothing is clicked; the
    // button the press reached, if any.
    static OnboardingButton* pressedAt(OnboardingView& view, const QList<OnboardingButton*>& buttons, QPointF scenePoint)
    {
        const QPoint at = view.mapFromScene(scenePoint);
        // The pointer arrives before it presses, as a real one would, so hover state is up to
        // date.
        QTest::mouseMove(view.viewport(), at);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        // Looked up while the mouse button is still down, since the release ends the pressed
        // state. Stays null when the press reached none of the listed buttons.
        OnboardingButton* pressed = nullptr;
        for (OnboardingButton* button : buttons) {
            if (button->isPressed())
                pressed = button;
        }
        // Two pixels inside the bottom right corner. Letting go there, off the pressed button,
        // triggers no click, so the step and the list of buttons stay valid for the next call.
        const QPoint away(view.viewport()->width() - 2, view.viewport()->height() - 2);
        QTest::mouseMove(view.viewport(), away);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, away);
        return pressed;
    }

    static QString nameOf(const OnboardingButton* button)
    {
        // Buttons without an object name are reported by their class, so a failure message is not
        // left blank.
        return button->objectName().isEmpty() ? QString::fromLatin1(button->metaObject()->className())
                                              : button->objectName();
    }
};

TEST_F(HitAreaTest, EveryButtonTakesItsMiddleAndNotTheGapBelowIt)
{
    // Counts the buttons really tried. Some are skipped below, and without the final check the
    // test could pass having pressed nothing.
    int checked = 0;
    for (const OnboardingStep step : kAllOnboardingSteps) {
        SCOPED_TRACE(onboardingStepName(step));
        auto view = makeView(step);
        // Both forms of the language list: the suggestions and every language.
        for (int pass = 0; pass < (step == OnboardingStep::language ? 2 : 1); ++pass) {
            if (pass == 1)
                dynamic_cast<OnboardingLanguageStep*>(view->currentScreen())->toggleShowAll();
            QCoreApplication::processEvents();
            // Collected again in each pass, because switching the list replaces rows.
            const QList<OnboardingButton*> buttons = clickableButtons(*view);
            for (OnboardingButton* button : buttons) {
                SCOPED_TRACE(nameOf(button).toStdString());
                const QPointF centre = button->mapToScene(middle(button));
                // Scrolled out of sight or outside the window: nothing to click there.
                if (!view->viewport()->rect().contains(view->mapFromScene(centre))
                    || !view->scene()->items(centre).contains(button))
                    continue;
                EXPECT_EQ(pressedAt(*view, buttons, centre), button) << "the middle";
                // Just under the drawn edge lies the button's shadow, over the gap to what follows.
                const QPointF below = button->mapToScene(QPointF(middle(button).x(), button->size().height() + 3));
                // The point lies 3 below the item's size: for a button 50 high, at y 53 in its own
                // coordinates. The taker may be null, when the gap is empty, or a neighbour.
                OnboardingButton* taker = pressedAt(*view, buttons, below);
                EXPECT_NE(taker, button) << "the gap below, at " << below.x() << "," << below.y() << " size "
                                         << button->size().width() << "x" << button->size().height();
                // A neighbour may take the press only if its own shape holds the point. The button
                // itself is left out here because the check above has already reported it.
                if (taker && taker != button) {
                    EXPECT_TRUE(taker->shape().contains(taker->mapFromScene(below)))
                        << nameOf(taker).toStdString() << " takes a click where it draws nothing, at "
                        << below.x() << "," << below.y();
                }
                ++checked;
            }
        }
    }
    // Over all steps and both language lists there must have been more than 20 buttons in view.
    EXPECT_GT(checked, 20);
}

TEST_F(HitAreaTest, ShowAllLanguagesUnderTheLastRowShowsThemAndChangesNoChoice)
{
    // Three chosen languages with a known order. A row that took the click by mistake would move
    // its language to the front, so the order is part of what is compared.
    settings.setDictationLanguages({SpeechLanguage("en-US"), SpeechLanguage("de-DE"), SpeechLanguage("fr-FR")});
    const QStringList before = speechLanguageIdentifiers(settings.dictationLanguages());
    auto view = makeView(OnboardingStep::language);
    auto* step = dynamic_cast<OnboardingLanguageStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    OnboardingButton* toggle = step->showAllButton();
    ASSERT_TRUE(toggle);
    // A real click in the middle of the toggle, not a call to toggleShowAll(), because the
    // question is which item receives it.
    clickAt(*view, toggle->mapToScene(middle(toggle)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(step->showsAll());
    EXPECT_EQ(speechLanguageIdentifiers(settings.dictationLanguages()), before);
}

TEST_F(HitAreaTest, NothingClickableOfAStepLiesUnderTheWindowControls)
{
    MainWindow::Behaviour behaviour;
    // Without a title bar the window shows its own controls over the page, which is the case where
    // the two can collide.
    behaviour.hideTitleBar = true;
    MainWindow window(behaviour, &appearance);
    auto* view = new OnboardingView(services, appearance, clock);
    // The view has to sit inside the window, as mapTo() further down works only towards a parent.
    window.setPage(view);
    window.show();
    const auto* windowControls = window.findChild<QWidget*>(QStringLiteral("windowControls"));
    ASSERT_TRUE(windowControls);
    const QRect controls = windowControls->geometry();
    for (const OnboardingStep step : kAllOnboardingSteps) {
        SCOPED_TRACE(onboardingStepName(step));
        // Moves forward only, so the steps must come in flow order.
        while (view->step() != step)
            view->advance();
        QCoreApplication::processEvents();
        for (OnboardingButton* button : clickableButtons(*view)) {
            // The shape is what takes clicks, so a shadow around the button does not count. Its
            // bounding rectangle is a little larger than a rounded shape, which makes the check
            // stricter.
            const QRectF scene = button->mapToScene(button->shape()).boundingRect();
            // From scene to viewport to window, so the button and the controls can be compared in
            // one coordinate system.
            const QRect inWindow(view->viewport()->mapTo(&window, view->mapFromScene(scene.topLeft())),
                                 view->viewport()->mapTo(&window, view->mapFromScene(scene.bottomRight())));
            EXPECT_FALSE(inWindow.intersects(controls))
                << nameOf(button).toStdString() << " at " << inWindow.x() << "," << inWindow.y() << " "
                << inWindow.width() << "x" << inWindow.height();
        }
    }
}

} // namespace
