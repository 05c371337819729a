/*
 * Checks the language step in two ways: inside a full view, reached by walking the flow and
 * clicking rows, and alone on a scene with a given list of supported and preferred languages. A
 * choice goes from the tapped row into AppSettings and from there into the store, and the
 * suggestions are then rebuilt around the new first language. The tests compare these places after
 * each action. The step alone needs its area height and a layout before its rows can be measured.
 */
#include "onboarding/onboarding_language_step.h"
#include "onboarding/onboarding_scene.h"
#include "onboarding/onboarding_scroll_area.h"
#include "onboarding/onboarding_view.h"
#include "platform/clock/clock.h"
#include "platform/defaults/memory_defaults.h"
#include "settings/app_settings.h"
#include "settings/speech_language_catalog.h"
#include "ui/animations.h"
#include "ui/animator.h"
#include "ui/color.h"

#include "onboarding_view_support.h"
#include "onboarding_screenshot_samples.h"
#include "desktop/theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

using namespace zelm;

namespace {

// A fixed list, so the suggestions do not depend on what the machine supports. Its order is not
// alphabetical, which lets the test of the full list see that sorting takes place.
const QStringList kSupported = {"en-US", "en-GB", "en-AU", "pl-PL", "de-DE", "es-ES", "fr-FR", "uk-UA", "it-IT", "ja-JP"};

// Holds helpers that go through the view and its clicks. Tests with their own language lists build
// the step directly instead.
class LanguageStep : public test::OnboardingOnSettingsTest {
protected:
    std::unique_ptr<OnboardingView> makeView()
    {
        // A new view starts at welcome, so the steps before this one are passed without touching
        // their choices.
        auto view = showView();
        while (view->step() != OnboardingStep::language)
            view->advance();
        QCoreApplication::processEvents();
        return view;
    }
    // Null while another step is shown. Ask again after leaving and returning, because the view
    // then has a new screen.
    static OnboardingLanguageStep* stepOf(OnboardingView& view)
    {
        return dynamic_cast<OnboardingLanguageStep*>(view.currentScreen());
    }
    // `rect` is in the item's own coordinates. Events are processed afterwards so that the rebuilt
    // rows are in place when the caller looks.
    static void click(OnboardingView& view, const QGraphicsItem* item, QRectF rect)
    {
        test::clickItem(view, item, rect);
        QCoreApplication::processEvents();
    }
    static void clickRow(OnboardingView& view, const QString& id)
    {
        auto* row = stepOf(view)->row(SpeechLanguage(id));
        // A failure here leaves only this helper and the calling test goes on, so the language is
        // named in the message.
        ASSERT_TRUE(row) << id.toStdString();
        click(view, row, QRectF(QPointF(0, 0), row->size()));
    }
    // What AppSettings reports. The tests read `suites` as well where they need to know what was
    // really written.
    QStringList stored() const { return speechLanguageIdentifiers(settings->dictationLanguages()); }
};

} // namespace

TEST_F(LanguageStep, ATapStoresAtOnceAndContinueAloneChangesNothing)
{
    settings->setDictationLanguages({SpeechLanguage("de-DE"), SpeechLanguage("pl-PL")});
    auto view = makeView();
    OnboardingLanguageStep* step = stepOf(*view);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->selected(), SpeechLanguage("de-DE"));
    EXPECT_EQ(step->shownLanguages().first(), SpeechLanguage("de-DE"));
    EXPECT_TRUE(step->row(SpeechLanguage("de-DE"))->isSelected());

    // "Continue" without a tap: nothing stored changes.
    suites.standardMemory().remove("dictationLanguages");
    // The key was removed from the store behind the settings' back. If "Continue" wrote even the
    // same list again, the key would reappear and the last check of this part would catch it,
    // while the settings still report both languages.
    click(*view, step->continueButton(), step->continueButton()->buttonRect());
    EXPECT_EQ(view->step(), OnboardingStep::style);
    EXPECT_EQ(stored(), (QStringList{"de-DE", "pl-PL"}));
    EXPECT_FALSE(suites.standard().contains("dictationLanguages"));

    // Back on the step, a tap writes the store before "Continue".
    view->goBack();
    QCoreApplication::processEvents();
    // Fetched again, since the pointer from before belongs to the screen that was left.
    step = stepOf(*view);
    ASSERT_TRUE(step);
    clickRow(*view, "en-US");
    // The tapped language goes to the front and the others keep their order behind it, so nothing
    // chosen earlier is lost.
    EXPECT_EQ(stored(), (QStringList{"en-US", "de-DE", "pl-PL"}));
    EXPECT_EQ(suites.standard().stringArray("dictationLanguages"), (QStringList{"en-US", "de-DE", "pl-PL"}));
    // The first language is also kept under a key of its own, which has to change together with
    // the list.
    EXPECT_EQ(suites.standard().string("selectedLanguage"), "en-US");
    EXPECT_EQ(view->step(), OnboardingStep::language);
    EXPECT_EQ(step->selected(), SpeechLanguage("en-US"));
    EXPECT_TRUE(step->row(SpeechLanguage("en-US"))->isSelected());
    EXPECT_FALSE(step->row(SpeechLanguage("de-DE"))->isSelected());
    // The tapped language now heads the suggestions.
    EXPECT_EQ(step->suggested().first(), SpeechLanguage("en-US"));
    EXPECT_EQ(step->shownLanguages().first(), SpeechLanguage("en-US"));
}

TEST_F(LanguageStep, SuggestionsFollowThePrimaryLanguageAndTheToggleShowsEverything)
{
    settings->setDictationLanguages({SpeechLanguage("it-IT")});
    Animator animator;
    OnboardingScene scene(animator, appearance, clock);
    // The empty action means nothing happens on continue. The braces hold the supported languages
    // and then the preferred ones; `ja_JP` with an underscore must still be found as `ja-JP`.
    OnboardingLanguageStep step(scene, *settings, {}, {kSupported, {"ja_JP", "en"}});
    step.setAreaHeight(680);
    step.layout(620);
    // Six rows: the primary language first, then the preferred ones, then further suggestions up
    // to the limit, with no language twice.
    EXPECT_EQ(speechLanguageIdentifiers(step.shownLanguages()),
              (QStringList{"it-IT", "ja-JP", "en-US", "en-GB", "pl-PL", "de-DE"}));
    EXPECT_FALSE(step.showsAll());

    // A tap makes the tapped language first; the former one drops out of the suggestions.
    step.select(SpeechLanguage("pl-PL"));
    // Italian stays chosen in second place although its row leaves the suggestions below.
    EXPECT_EQ(stored(), (QStringList{"pl-PL", "it-IT"}));
    EXPECT_EQ(speechLanguageIdentifiers(step.shownLanguages()),
              (QStringList{"pl-PL", "ja-JP", "en-US", "en-GB", "de-DE", "es-ES"}));
    // row() gives null for a language that is not shown.
    EXPECT_FALSE(step.row(SpeechLanguage("it-IT")));

    // A tap on the chosen row stores again and keeps it chosen.
    step.select(SpeechLanguage("pl-PL"));
    EXPECT_EQ(stored(), (QStringList{"pl-PL", "it-IT"}));
    EXPECT_TRUE(step.row(SpeechLanguage("pl-PL"))->isSelected());

    step.toggleShowAll();
    EXPECT_TRUE(step.showsAll());
    // The full list is sorted by English name, so the chosen language does not come first here but
    // keeps its mark.
    EXPECT_EQ(step.shownLanguages(), speechLanguagesByEnglishName(kSupported));
    EXPECT_TRUE(step.row(SpeechLanguage("pl-PL"))->isSelected());
    // Rows stack without overlapping, 10 apart, and the show-all button follows them.
    const auto shown = step.shownLanguages();
    for (qsizetype i = 1; i < shown.size(); ++i) {
        const auto* above = step.row(shown[i - 1]);
        const auto* below = step.row(shown[i]);
        // The gap runs from the bottom of one row to the top of the next. With a row at y 0 and 60
        // high the next one has to start at 70.
        EXPECT_NEAR(below->y() - (above->y() + above->size().height()), 10, 1e-6);
    }
    EXPECT_GT(step.showAllButton()->y(), step.row(shown.last())->y());
    // Ten rows do not fit into the height of 680, so there is something to scroll. The six
    // suggestions do fit, and the offset returns to 0 further down.
    EXPECT_GT(step.scrollArea()->maximumScrollOffset(), 0);

    step.toggleShowAll();
    EXPECT_EQ(speechLanguageIdentifiers(step.shownLanguages()),
              (QStringList{"pl-PL", "ja-JP", "en-US", "en-GB", "de-DE", "es-ES"}));
    EXPECT_DOUBLE_EQ(step.scrollArea()->maximumScrollOffset(), 0);
}

TEST_F(LanguageStep, NothingSupportedShowsTheCurrentLanguageAlone)
{
    settings->setDictationLanguages({SpeechLanguage("xx-XX")});
    Animator animator;
    OnboardingScene scene(animator, appearance, clock);
    // No language is supported here. The preferred `en-US` is therefore not offered, while the
    // stored one still is, so the user sees what is in force.
    OnboardingLanguageStep step(scene, *settings, {}, {{}, {"en-US"}});
    step.setAreaHeight(600);
    step.layout(620);
    EXPECT_EQ(speechLanguageIdentifiers(step.shownLanguages()), (QStringList{"xx-XX"}));
    EXPECT_TRUE(step.row(SpeechLanguage("xx-XX"))->isSelected());
    step.toggleShowAll();
    // The full list holds supported languages only, so here it is empty and even the current
    // language has no row.
    EXPECT_TRUE(step.shownLanguages().isEmpty());
}

TEST_F(LanguageStep, LeavingRowsFadeAndGoWhileTheStepLives)
{
    Animations::setEnabled(true);
    Animator animator;
    animator.setManual(true);
    OnboardingScene scene(animator, appearance, clock);
    // On the heap so that it can be destroyed in the middle of an animation, while the scene and
    // the animator live on.
    auto step = std::make_unique<OnboardingLanguageStep>(scene, *settings, OnboardingStepScreen::Action{},
                                                         OnboardingLanguageStep::Sources{kSupported, {}});
    step->setAreaHeight(600);
    step->layout(620);
    step->toggleShowAll();
    // Only 0.05 s, so the second toggle meets rows that are still fading in or out.
    animator.advance(0.05);
    step->toggleShowAll(); // back before the fade-in ended
    // 120 frames of 1/60 s give 2 s for the fades to end.
    for (int i = 0; i < 120; ++i)
        animator.advance(1.0 / 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(step->shownLanguages().size(), 6);
    // A row caught halfway and wanted again must end fully opaque, not stay at the opacity it had
    // when the list switched.
    for (const SpeechLanguage& language : step->shownLanguages())
        EXPECT_NEAR(step->row(language)->opacity(), 1, 1e-3);
    // Destroyed mid-animation: nothing it left behind runs.
    step->toggleShowAll();
    animator.advance(0.05);
    step.reset();
    // An animation left over from the destroyed step would run here, and work it had posted would
    // run in the next line.
    animator.advance(0.05);
    QCoreApplication::processEvents();
}

TEST_F(LanguageStep, Screenshots)
{
    settings->setDictationLanguages({SpeechLanguage("pl-PL")});
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        auto view = makeView();
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        // The accent is resolved for the scheme being drawn, because the pixels are compared with
        // this exact colour.
        const QColor accent = Theme::accent().resolved(dark);
        // The chosen language's row is ticked in the accent at its trailing end; the others in view are not.
        const auto expectOnlyChosenMarked = [&](const QImage& image, const QString& name) {
            const auto* scroll = test::findOnScreen<OnboardingBlock>(*view, QStringLiteral("languageScroll"));
            ASSERT_TRUE(scroll);
            // The visible part of the list in image coordinates, against which each row is
            // checked.
            const QRect list = test::placeIn(*view, *scroll, QRectF(QPointF(0, 0), scroll->size()));
            int checked = 0;
            for (const SpeechLanguage& language : stepOf(*view)->shownLanguages()) {
                const auto* row = stepOf(*view)->row(language);
                ASSERT_TRUE(row);
                const QRect place = test::placeIn(*view, *row, QRectF(QPointF(0, 0), row->size()));
                // Rows cut off by the edge of the list or scrolled away are skipped, as their tick
                // could be partly or wholly hidden.
                if (!list.contains(place))
                    continue;
                ++checked;
                // Only the left edge moves, which leaves a strip 44 wide at the trailing end. A
                // row from x 180 with width 600 is searched from x 736 to its right edge.
                const int marked = test::pixelsNear(image, place.adjusted(place.width() - 44, 0, 0, 0), accent, 40);
                // The limits are far apart, 60 against 5, so smooth edges and a few stray pixels
                // do not decide the result.
                if (language.rawValue == QStringLiteral("pl-PL"))
                    EXPECT_GE(marked, 60) << name.toStdString();
                else
                    EXPECT_LT(marked, 5) << name.toStdString() << " " << language.rawValue.toStdString();
            }
            // Guards against a picture where hardly any row was in view and nothing was really
            // compared.
            EXPECT_GE(checked, 3) << name.toStdString();
        };
        QString name = QStringLiteral("language_step") + suffix;
        expectOnlyChosenMarked(test::saveOnboardingScreenshot(*view, name, dark, {"headerTitle", "continueButton"}), name);
        stepOf(*view)->toggleShowAll();
        QCoreApplication::processEvents();
        name = QStringLiteral("language_step_all") + suffix;
        // In the full list the chosen row may lie out of view. The rows that are visible still
        // have to be free of the accent unless they are the chosen one.
        expectOnlyChosenMarked(test::saveOnboardingScreenshot(*view, name, dark, {"headerTitle", "continueButton"}), name);
    }
}
