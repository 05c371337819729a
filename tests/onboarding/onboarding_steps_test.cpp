/*
 * Checks what the keyboard, style, account and notifications steps store, show and lead to when
 * the user taps, leaves or gets a late answer. The tests open a view at one step, act on it
 * through clicks or the step's own methods, then compare the screen with the fixture's fakes: the
 * memory suites, the web sessions, the notification center and the push-to-talk counter. Fakes
 * must be set up before makeView where the step reads them on opening. Answers that arrive later
 * are awaited with waitUntil, and a fixed wait is used where the point is that nothing happens.
 */
#include "onboarding_test_support.h"

#include "common/run_task.h"
#include "desktop/accessibility_trust_poll.h"
#include "desktop/dictation_key_glyph.h"
#include "desktop/mac_web_sign_in_button.h"
#include "desktop/sheet_overlay.h"
#include "onboarding/onboarding_account_step.h"
#include "onboarding/onboarding_choice_row.h"
#include "onboarding/onboarding_dictation_demo.h"
#include "onboarding/onboarding_dictation_key_step.h"
#include "onboarding/onboarding_notifications_step.h"
#include "onboarding/onboarding_style_step.h"
#include "onboarding/onboarding_test_step.h"
#include "platform/clock/manual_timer_scheduler.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTimeEdit>
#include <QUrlQuery>

using namespace std::chrono_literals;
using namespace zelm;
using namespace zelm::test;

namespace {

// The trust poll runs on timers the test advances.
class KeyStepTest : public OnboardingStepTest {
protected:
    // The base set-up runs first, then the scheduler is replaced before a test makes its view. The
    // pointer stays valid because timers belongs to the fixture, while the views are locals of the
    // test bodies and go first.
    void SetUp() override
    {
        OnboardingStepTest::SetUp();
        services.timers = &timers;
    }
    // Advances by exactly one poll interval, so a trust change made just before the call is
    // noticed without waiting in real time.
    void nextCheck() { timers.advance(AccessibilityTrustPoll::kIntervalMs); }

    ManualTimerScheduler timers{clock};
};

// The key's name in words fits the step's 46 by 40 cap: drawn, and clear of the cap's sides.
TEST(DictationKeyGlyph, TheCapsWordFitsTheCap)
{
    for (MacDictationKey key : allCases<MacDictationKey>()) {
        SCOPED_TRACE(caseName(key).toStdString());
        QImage image(46, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintDictationKeyGlyph(painter, QRectF(image.rect()), key, 17, QFont::DemiBold, Qt::black);
        painter.end();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Faint edge pixels, with an alpha below 40 of 255, do not count as ink. The rest
                // must lie in columns 3 to 42, which leaves three clear columns on both sides of
                // the 46 wide cap.
                if (qAlpha(image.pixel(x, y)) < 40)
                    continue;
                ++inked;
                EXPECT_TRUE(x >= 3 && x < image.width() - 3) << x << "," << y;
            }
        }
        // A glyph that drew nothing would pass the check of the sides, so some ink is required as
        // well.
        EXPECT_GT(inked, 20);
    }
}

// Trust goes off, on, off and on again, with a poll after each change. The start counter must stay
// at 1 throughout: the first grant starts push-to-talk, while the withdrawal changes the buttons
// alone and the last grant comes after the step was left.
TEST_F(KeyStepTest, TrustTurningOnShowsTheChipAndStartsPushToTalkOnce)
{
    auto view = makeView(OnboardingStep::keyboard);
    EXPECT_TRUE(shown(*view, "allowButton"));
    EXPECT_TRUE(shown(*view, "skipForNowButton"));
    EXPECT_FALSE(shown(*view, "continueButton"));
    EXPECT_FALSE(shown(*view, "trustedChip"));

    trust.setTrusted(true);
    nextCheck();
    EXPECT_TRUE(shown(*view, "trustedChip"));
    EXPECT_TRUE(shown(*view, "continueButton"));
    EXPECT_FALSE(shown(*view, "allowButton"));
    EXPECT_EQ(pushToTalkStarts, 1);
    EXPECT_TRUE(pushToTalk->monitorsInstalled()) << "dictation works before the application is activated again";

    // Withdrawn: the buttons come back, and a second start never happens.
    trust.setTrusted(false);
    nextCheck();
    EXPECT_TRUE(shown(*view, "allowButton"));
    nextCheck();
    EXPECT_EQ(pushToTalkStarts, 1);

    // Leaving ends the poll: a grant afterwards starts nothing from this step.
    view->advance();
    trust.setTrusted(true);
    nextCheck();
    nextCheck();
    EXPECT_EQ(pushToTalkStarts, 1);
}

// Starting is tied to trust turning on while the step is open. Here it is on before the view
// exists, so there is no change to react to and the counter stays at 0 even after a poll.
TEST_F(KeyStepTest, AlreadyTrustedOpensWithTheChipAndNeverStarts)
{
    trust.setTrusted(true);
    auto view = makeView(OnboardingStep::keyboard);
    EXPECT_TRUE(shown(*view, "trustedChip"));
    EXPECT_TRUE(shown(*view, "continueButton"));
    nextCheck();
    EXPECT_EQ(pushToTalkStarts, 0);
}

TEST_F(KeyStepTest, FirstAllowExplainsOverTheWindowTheSecondOpensTheSettings)
{
    auto view = makeView(OnboardingStep::keyboard);
    click(*view, "allowButton");
    auto* sheet = view->findChild<SheetOverlay*>();
    ASSERT_TRUE(sheet) << "our explanation shows in a sheet over the onboarding";
    bool explained = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        explained = explained || label->text().contains(trust.explanation());
    EXPECT_TRUE(explained);
    EXPECT_TRUE(openedSettings.isEmpty());
    sheet->dismissNow();
    // Runs pending deleteLater calls now. Otherwise the dismissed sheet could still be a child of
    // the view, and the last check could not tell it from a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    click(*view, "allowButton");
    // Comparing the whole list also proves that the settings were opened once, and by the second
    // click, since the list was empty after the first.
    EXPECT_EQ(openedSettings, QStringList{QStringLiteral("Privacy_Accessibility")});
    EXPECT_FALSE(view->findChild<SheetOverlay*>());
}

TEST_F(KeyStepTest, ARowTapStoresTheKeyAtOnceAndTheTipFollowsFn)
{
    // Starts from a key other than fn, so that the tap below is a real change and the tip has to
    // appear.
    settings.setMacDictationKey(MacDictationKey::rightOption);
    auto view = makeView(OnboardingStep::keyboard);
    auto* step = dynamic_cast<OnboardingDictationKeyStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->row(MacDictationKey::rightOption)->isSelected());
    EXPECT_FALSE(shown(*view, "fnTip"));

    suites.standardMemory().clearWriteLog();
    click(*view, step->row(MacDictationKey::fn));
    // Reads the stored value itself, before the step is left, so a step that saved its choice on
    // the way out would fail here.
    EXPECT_EQ(suites.standardMemory().object(QStringLiteral("macDictationKey")), QVariant(QStringLiteral("fn")));
    EXPECT_TRUE(step->row(MacDictationKey::fn)->isSelected());
    EXPECT_FALSE(step->row(MacDictationKey::rightOption)->isSelected());
    EXPECT_TRUE(shown(*view, "fnTip"));
    EXPECT_TRUE(find<OnboardingText>(*view, "fnTip")->text().contains(OnboardingDictationKeyStep::fnKeysText()));

    // The same row again writes again and changes nothing on screen.
    const int writes = suites.standardMemory().writeCount();
    click(*view, step->row(MacDictationKey::fn));
    EXPECT_EQ(suites.standardMemory().writeCount(), writes + 1);
    EXPECT_TRUE(step->row(MacDictationKey::fn)->isSelected());

    // Skipping concerns the permission and not the key: the choice made by the tap must survive
    // it.
    click(*view, "skipForNowButton");
    EXPECT_EQ(view->step(), OnboardingStep::privacy);
    EXPECT_EQ(settings.macDictationKey(), MacDictationKey::fn);
}

// ---- style ----

using StyleStepTest = OnboardingStepTest;

// The style is kept twice under different keys, dictationStyle in the standard suite and
// dictation.style in the group suite. Both must hold the new value right after the tap, and the
// preview sentence must change with the selected row.
TEST_F(StyleStepTest, OpensOnTheStoredStyleAndATapWritesBothSuitesBeforeContinue)
{
    settings.setDictationStyle(DictationStyle::formal);
    auto view = makeView(OnboardingStep::style);
    auto* step = dynamic_cast<OnboardingStyleStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->row(DictationStyle::formal)->isSelected());
    EXPECT_EQ(step->previewText(), QStringLiteral("Hello Liro, could we move our meeting to Friday afternoon?"));

    click(*view, step->row(DictationStyle::excited));
    EXPECT_EQ(suites.standardMemory().object(QStringLiteral("dictationStyle")), QVariant(QStringLiteral("excited")));
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dictation.style")), QVariant(QStringLiteral("excited")));
    EXPECT_EQ(step->previewText(), QStringLiteral("Hey Liro! Can we move our meeting to Friday afternoon?!"));
    EXPECT_TRUE(step->row(DictationStyle::excited)->isSelected());
    EXPECT_FALSE(step->row(DictationStyle::formal)->isSelected());
}

TEST_F(StyleStepTest, ContinueWithoutATapChangesNothing)
{
    settings.setDictationStyle(DictationStyle::formal);
    auto view = makeView(OnboardingStep::style);
    // setDictationStyle has already written by now, so the standard log is emptied and the group
    // count remembered. Both happen after the view opens, which leaves the click on Continue as
    // the thing measured.
    suites.standardMemory().clearWriteLog();
    const int groupWrites = suites.groupMemory().writeCount();
    click(*view, "continueButton");
    EXPECT_EQ(view->step(), OnboardingStep::features);
    EXPECT_EQ(suites.standardMemory().writeCount(), 0);
    EXPECT_EQ(suites.groupMemory().writeCount(), groupWrites);
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::formal);
}

// ---- account ----

class AccountStepTest : public OnboardingStepTest {
protected:
    // The site's signed answer for the sign-in the browser was started with.
    WebAuthCompletion siteAnswer(const QJsonObject& fields)
    {
        QJsonObject payload = fields;
        // The state is taken from the address the latest session was started with, so signIn must
        // have run before this is called. An answer for an earlier attempt would carry another
        // state.
        payload.insert("state", QUrlQuery(sessions.last()->startUrl()).queryItemValue("state"));
        payload.insert("ts", double(clock.now().toSecsSinceEpoch()));
        // State and time are added before encoding, because the signature is made over the encoded
        // payload.
        return {QUrl("zelm://auth?" + signedQuery(encodePayload(payload))), std::nullopt};
    }
};

// The second signIn comes while the first waits for its answer and must not make another session.
// The step then moves on from the answer alone, and going back shows the stored account in place
// of the sign-in choices.
TEST_F(AccountStepTest, SuccessMovesOnWithoutAnotherClickAndOneAttemptAtATime)
{
    auto view = makeView(OnboardingStep::account);
    auto* step = dynamic_cast<OnboardingAccountStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    step->signIn();
    ASSERT_TRUE(step->isSigningIn());
    EXPECT_TRUE(step->signInButton()->isBusy());
    EXPECT_FALSE(step->signInButton()->isEnabled());
    step->signIn();
    EXPECT_EQ(sessions.made.size(), 1u) << "no second attempt while one runs";

    sessions.last()->finish(siteAnswer({{"sub", "u1"}, {"name", "Ada Lovelace"}}));
    ASSERT_TRUE(waitUntil([&] { return view->step() == OnboardingStep::notifications; }));
    EXPECT_EQ(account.appleUserID(), QStringLiteral("u1"));

    // Back again: the signed-in look names the account.
    view->goBack();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(*view, "signedInChip"));
    EXPECT_EQ(find<OnboardingStatusChip>(*view, "signedInChip")->text(), QStringLiteral("Signed in as Ada Lovelace"));
    EXPECT_TRUE(shown(*view, "continueButton"));
    EXPECT_FALSE(shown(*view, "withoutAccountButton"));
}

// The failure comes first on purpose: the cancelled attempt then has to leave no failure text,
// neither its own nor the old one.
TEST_F(AccountStepTest, FailedShowsItsTextAndCancelledShowsNothing)
{
    auto view = makeView(OnboardingStep::account);
    auto* step = dynamic_cast<OnboardingAccountStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    step->signIn();
    sessions.last()->finish({std::nullopt, WebAuthError::startFailed()});
    ASSERT_TRUE(waitUntil([&] { return !step->isSigningIn(); }));
    EXPECT_TRUE(step->signInFailed());
    EXPECT_TRUE(shown(*view, "failure"));
    EXPECT_EQ(view->step(), OnboardingStep::account);

    step->signIn();
    // Checked before the session gets its answer, so it is the start of the attempt that clears
    // the failure and not its outcome.
    EXPECT_FALSE(step->signInFailed()) << "a new attempt hides the old failure first";
    sessions.last()->finish({std::nullopt, WebAuthError::cancelled()});
    ASSERT_TRUE(waitUntil([&] { return !step->isSigningIn(); }));
    EXPECT_FALSE(step->signInFailed());
    EXPECT_FALSE(shown(*view, "failure"));
    EXPECT_FALSE(account.isSignedIn());

    click(*view, "withoutAccountButton");
    EXPECT_EQ(view->step(), OnboardingStep::notifications);
}

// Leaving the step does not end the browser session. Its answer must still sign the user in, while
// the view stays where the user went.
TEST_F(AccountStepTest, ALateSuccessAfterLeavingIsStoredButMovesNothing)
{
    auto view = makeView(OnboardingStep::account);
    auto* step = dynamic_cast<OnboardingAccountStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    step->signIn();
    click(*view, "withoutAccountButton");
    ASSERT_EQ(view->step(), OnboardingStep::notifications);

    sessions.last()->finish(siteAnswer({{"sub", "u2"}}));
    ASSERT_TRUE(waitUntil([&] { return account.isSignedIn(); }));
    // The account is stored at this point; the extra 50 ms give a wrong move to another step the
    // time to happen before the step is checked.
    QTest::qWait(50);
    EXPECT_EQ(view->step(), OnboardingStep::notifications);
    EXPECT_EQ(account.appleUserID(), QStringLiteral("u2"));
}

// ---- notifications ----

using NotificationsStepTest = OnboardingStepTest;

TEST_F(NotificationsStepTest, DoneStoresTheHourAndMinuteAsIntegers)
{
    auto view = makeView(OnboardingStep::notifications);
    auto* step = dynamic_cast<OnboardingNotificationsStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    EXPECT_EQ(step->reminderTime().time(), QTime(22, 0));
    EXPECT_EQ(step->primaryLabel(), QStringLiteral("Notify me at ") + OnboardingNotificationsStep::formattedTime(step->reminderTime()));

    click(*view, "changeTimeButton");
    ASSERT_TRUE(step->timeField());
    step->timeField()->setTime(QTime(7, 30));
    // formattedTime takes a whole QDateTime, so a date has to be given; the text expected is the
    // one for 07:30. It must follow the field at once, before Done is clicked.
    EXPECT_EQ(find<OnboardingText>(*view, "reminderTime")->text(),
              OnboardingNotificationsStep::formattedTime(QDateTime(QDate(2025, 3, 7), QTime(7, 30))));
    EXPECT_EQ(center.authorizationRequests(), 0);
    // The Done button lives in the sheet's content and not in the scene, so it is clicked directly
    // instead of through the view.
    step->timePicker()->content()->findChild<QAbstractButton*>(QStringLiteral("doneButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return suites.groupMemory().object(QStringLiteral("dailySummary.hour")).isValid(); }));
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dailySummary.hour")), QVariant(qint64(7)));
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dailySummary.minute")), QVariant(qint64(30)));
    EXPECT_EQ(center.authorizationRequests(), 0) << "no permission asked before the opt-in";
    EXPECT_EQ(view->step(), OnboardingStep::notifications);
}

// The loop value is the answer to the permission request. Refused, the step still advances to
// ready but plans nothing; granted, it advances with requests pending. The refusal runs first
// because the center is shared, and requests planned by a grant could spoil the check for none.
TEST_F(NotificationsStepTest, OptInPlansWithAServerAndAdvancesEitherWay)
{
    for (bool server : {false, true}) {
        // Back to undecided in both rounds, so that the click has to ask and the answer set on the
        // next line counts.
        center.setStatus(NotificationAuthorizationStatus::notDetermined);
        center.setGrantOnRequest(server);
        auto view = makeView(OnboardingStep::notifications);
        click(*view, "primaryButton");
        auto* step = dynamic_cast<OnboardingNotificationsStep*>(view->currentScreen());
        ASSERT_TRUE(waitUntil([&] { return view->step() == OnboardingStep::ready; })) << server;
        EXPECT_EQ(center.pendingRequests().empty(), !server) << server;
        Q_UNUSED(step);
    }
}

TEST_F(NotificationsStepTest, AnAnswerAfterLeavingMovesNothing)
{
    center.answerDelay = 300ms;
    auto view = makeView(OnboardingStep::notifications);
    auto* step = dynamic_cast<OnboardingNotificationsStep*>(view->currentScreen());
    ASSERT_TRUE(step);
    step->enableReminders();
    EXPECT_TRUE(step->isRequesting());
    EXPECT_EQ(step->primaryLabel(), QStringLiteral("One moment\u2026"));
    view->goBack();
    // Twice the 300 ms delay, so the answer has arrived by the time the step is checked. The
    // request count of 1 shows that it was really asked for before the user went back.
    QTest::qWait(600);
    EXPECT_EQ(center.authorizationRequests(), 1);
    EXPECT_EQ(view->step(), OnboardingStep::account);
}

} // namespace
