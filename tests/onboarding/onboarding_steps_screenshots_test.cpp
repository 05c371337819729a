#include "onboarding_test_support.h"

#include "common/run_task.h"
#include "common/screenshot_folder.h"
#include "onboarding/onboarding_account_step.h"
#include "onboarding/onboarding_dictation_demo.h"
#include "onboarding/onboarding_notifications_step.h"
#include "onboarding/onboarding_test_step.h"

#include <QDir>
#include <QTimeEdit>

using namespace std::chrono_literals;
using namespace zelm;
using namespace zelm::test;

namespace {

using StepScreenshots = OnboardingStepTest;

// Every state of the steps in both appearances, for a person to look at.
TEST_F(StepScreenshots, EachStepInBothAppearances)
{
    const QString folder = test::screenshotFolder(QStringLiteral("screenshots/onboarding"));
    clock.setNow(QDateTime(QDate(2026, 3, 7), QTime(12, 0, 0, 370), Qt::UTC));
    for (bool dark : {false, true}) {
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        auto save = [&](OnboardingView& view, const QString& name) {
            QCoreApplication::processEvents();
            if (!folder.isEmpty()) {
                EXPECT_TRUE(view.grab().save(folder + QLatin1Char('/') + name + suffix)) << name.toStdString();
            }
        };

        trust.setTrusted(false);
        auto view = makeView(OnboardingStep::keyboard);
        save(*view, QStringLiteral("keyboard_untrusted"));
        trust.setTrusted(true);
        EXPECT_TRUE(waitUntil([&] { return shown(*view, "trustedChip"); }, 3s));
        settings.setMacDictationKey(MacDictationKey::rightCommand);
        save(*view, QStringLiteral("keyboard_trusted_rightCommand"));
        settings.setMacDictationKey(MacDictationKey::fn);

        view = makeView(OnboardingStep::test);
        auto* test = dynamic_cast<OnboardingTestStep*>(view->currentScreen());
        save(*view, QStringLiteral("test_idle"));
        test->tapOrb();
        EXPECT_TRUE(waitUntil([&] { return test->demo().isListening(); }));
        microphone->feed(0.25f, 1);
        QCoreApplication::processEvents();
        save(*view, QStringLiteral("test_listening"));
        recognizers.back()->lastTask()->sendPartial(QStringLiteral("remind me to call lee row tomorrow"));
        EXPECT_TRUE(waitUntil([&] { return !test->demo().transcript().isEmpty(); }));
        save(*view, QStringLiteral("test_words"));
        service.enqueue(ScriptedAnswer::text(QStringLiteral("Remind me to call Liro tomorrow.")).after(2s));
        test->tapOrb();
        save(*view, QStringLiteral("test_polishing"));
        EXPECT_TRUE(waitUntil([&] { return !test->demo().isPolishing(); }, 10s));
        save(*view, QStringLiteral("test_done"));
        recognizerAvailable = false;
        view = makeView(OnboardingStep::test);
        test = dynamic_cast<OnboardingTestStep*>(view->currentScreen());
        test->tapOrb();
        EXPECT_TRUE(waitUntil([&] { return test->demo().errorMessage().has_value(); }));
        save(*view, QStringLiteral("test_error"));
        recognizerAvailable = true;

        view = makeView(OnboardingStep::style);
        save(*view, QStringLiteral("style"));

        account.signOut();
        view = makeView(OnboardingStep::account);
        save(*view, QStringLiteral("account"));
        auto* accountStep = dynamic_cast<OnboardingAccountStep*>(view->currentScreen());
        accountStep->handleSignInOutcome(SignInOutcome::failed);
        save(*view, QStringLiteral("account_failed"));
        account.storeSignIn(QStringLiteral("u1"), QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org"));
        save(*view, QStringLiteral("account_signed_in"));

        view = makeView(OnboardingStep::notifications);
        save(*view, QStringLiteral("notifications"));
        auto* notifications = dynamic_cast<OnboardingNotificationsStep*>(view->currentScreen());
        notifications->showTimePicker();
        notifications->timeField()->setTime(QTime(7, 30));
        QTest::qWait(400);
        save(*view, QStringLiteral("notifications_time_sheet"));
    }
}

} // namespace
