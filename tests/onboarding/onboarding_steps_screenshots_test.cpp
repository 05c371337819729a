/*
 * Drives the onboarding steps through their states and saves a picture of them, first in light and
 * then in dark, while the shared helper checks the colours of backdrop, title and primary button.
 * One pair of fixture objects for settings, trust, account and recogniser serves both passes, so
 * what the light pass changes is put back before the dark pass relies on it. Short-lived states
 * are reached by waiting on the step and held open by a delayed answer from the service.
 */
#include "onboarding_screenshot_samples.h"
#include "onboarding_test_support.h"

#include "common/run_task.h"
#include "onboarding/onboarding_account_step.h"
#include "onboarding/onboarding_dictation_demo.h"
#include "onboarding/onboarding_notifications_step.h"
#include "onboarding/onboarding_test_step.h"

#include <QTimeEdit>

using namespace std::chrono_literals;
using namespace zelm;
using namespace zelm::test;

namespace {

using StepScreenshots = OnboardingStepTest;

// Every state of the steps in both appearances, for a person to look at.
TEST_F(StepScreenshots, EachStepInBothAppearances)
{
    clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(12, 0, 0, 370), Qt::UTC));
    const OnboardingLook titleOnly{"headerTitle"};
    const OnboardingLook titleAndContinue{"headerTitle", "continueButton"};
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        auto save = [&](OnboardingView& view, const QString& name, OnboardingLook look) {
            return saveOnboardingScreenshot(view, name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")), dark,
                                            look);
        };

        // The light pass leaves trust on; without this reset the dark pass would open with the
        // trusted chip and have no allowButton to check.
        trust.setTrusted(false);
        auto view = makeView(OnboardingStep::keyboard);
        save(*view, QStringLiteral("keyboard_untrusted"), {"headerTitle", "allowButton"});
        trust.setTrusted(true);
        EXPECT_TRUE(waitUntil([&] { return shown(*view, "trustedChip"); }, 3s));
        settings.setMacDictationKey(MacDictationKey::rightCommand);
        save(*view, QStringLiteral("keyboard_trusted_rightCommand"), titleAndContinue);
        // Keeps rightCommand from carrying over into the dark pass's untrusted picture.
        settings.setMacDictationKey(MacDictationKey::fn);

        view = makeView(OnboardingStep::test);
        auto* test = dynamic_cast<OnboardingTestStep*>(view->currentScreen());
        save(*view, QStringLiteral("test_idle"), titleOnly);
        test->tapOrb();
        EXPECT_TRUE(waitUntil([&] { return test->demo().isListening(); }));
        microphone->feed(0.25f, 1);
        QCoreApplication::processEvents();
        save(*view, QStringLiteral("test_listening"), titleOnly);
        recognizers.back()->lastTask()->sendPartial(QStringLiteral("remind me to call lee row tomorrow"));
        EXPECT_TRUE(waitUntil([&] { return !test->demo().transcript().isEmpty(); }));
        save(*view, QStringLiteral("test_words"), titleOnly);
        // Queued before the tap that sends the words. The 2 s delay keeps the step polishing while
        // the next picture is taken; an immediate answer could already show the finished text.
        service.enqueue(ScriptedAnswer::text(QStringLiteral("Remind me to call Liro tomorrow.")).after(2s));
        test->tapOrb();
        save(*view, QStringLiteral("test_polishing"), titleOnly);
        EXPECT_TRUE(waitUntil([&] { return !test->demo().isPolishing(); }, 10s));
        save(*view, QStringLiteral("test_done"), titleAndContinue);
        // Makes the next start fail, which gives the error picture. It is switched on again
        // afterwards, or the dark pass could never reach listening.
        recognizerAvailable = false;
        view = makeView(OnboardingStep::test);
        test = dynamic_cast<OnboardingTestStep*>(view->currentScreen());
        test->tapOrb();
        EXPECT_TRUE(waitUntil([&] { return test->demo().errorMessage().has_value(); }));
        save(*view, QStringLiteral("test_error"), titleOnly);
        recognizerAvailable = true;

        view = makeView(OnboardingStep::style);
        save(*view, QStringLiteral("style"), titleAndContinue);

        // Needed in the dark pass, where the account stored by the light pass would show the
        // signed-in look instead.
        account.signOut();
        view = makeView(OnboardingStep::account);
        save(*view, QStringLiteral("account"), titleOnly);
        auto* accountStep = dynamic_cast<OnboardingAccountStep*>(view->currentScreen());
        accountStep->handleSignInOutcome(SignInOutcome::failed);
        save(*view, QStringLiteral("account_failed"), titleOnly);
        account.storeSignIn(QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org"));
        save(*view, QStringLiteral("account_signed_in"), titleAndContinue);

        view = makeView(OnboardingStep::notifications);
        save(*view, QStringLiteral("notifications"), {"headerTitle", "primaryButton"});
        auto* notifications = dynamic_cast<OnboardingNotificationsStep*>(view->currentScreen());
        notifications->showTimePicker();
        notifications->timeField()->setTime(QTime(7, 30));
        QTest::qWait(400);
        // The sheet dims the step behind it and carries a button of its own.
        const QImage sheet = save(*view, QStringLiteral("notifications_time_sheet"), {nullptr, nullptr, false});
        // The button is a widget in the sheet and not an item of the scene, so it is found with
        // findChild and placed by the widget form of placeIn.
        const auto* done = view->findChild<QWidget*>(QStringLiteral("doneButton"));
        ASSERT_TRUE(done && done->isVisible());
        const QRect face = placeIn(*view, *done);
        const QColor backdrop = OnboardingBackdrop::gradientStops(dark)[2];
        expectPixels(sheet, QStringLiteral("notifications_time_sheet"),
                     {{{face.left() + 14, face.center().y()}, Theme::accent().resolved(dark), "the sheet's button", 24}});
        // The same corner that the helper compares with the gradient's last stop. Here it need
        // only be darker than that stop, so the strength of the dimming can change freely.
        EXPECT_LT(sheet.pixelColor(4, view->height() - 4).lightness(), backdrop.lightness()) << "the dimmed backdrop";
    }
}

} // namespace
