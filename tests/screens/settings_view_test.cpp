/*
 * Drives the settings screen through clicks, keystrokes and changes to its stores, then checks
 * both what the widgets show and what the stores hold. A view gets its stores, trust check and
 * callbacks from one services struct; the fixture fills it with fakes and counters, and a test
 * swaps in its own callback before building the view. Settings and account sit on the same
 * in-memory suites, so a second view built in a test finds what the first one left. Sign-ins end
 * only when the test finishes the fake browser session, and outcomes that need the event loop are
 * awaited with a time limit. The last test saves screenshots and checks their pixels.
 */
#include "screens/settings_view.h"

#include "common/fake_service.h"
#include "common/run_task.h"
#include "desktop/glass_card.h"
#include "desktop/mac_web_sign_in_button.h"
#include "desktop/key_labels.h"
#include "desktop/popover_option_row.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "desktop/software_updater.h"
#include "dictation/service_request.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_trust.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/web_auth/fake_web_auth_session.h"
#include "screens/delete_account_view.h"
#include "screens/screen_frame.h"
#include "screens/settings_rows.h"
#include "settings/account_store.h"
#include "settings/app_settings.h"
#include "settings/apple_web_sign_in.h"
#include "settings/sign_in_test_support.h"
#include "ui/fonts.h"
#include "ui/popover.h"
#include "ui/symbol_button.h"
#include "ui/symbols.h"
#include "zelm_config.h"

#include "screen_test_support.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrlQuery>

namespace zelm {
namespace {

using test::kSignInTestKey;

// The stores, fakes and counters that a settings view works on. The view reaches them through raw
// pointers and lambdas that hold this, so a view has to be gone before the fixture is; views local
// to a test body keep that rule.
class SettingsViewTest : public test::ScreenFixture {
protected:
    // Trust is granted by default, so a view starts with accessibility in place. A test about
    // missing trust has to take it away before it builds its view.
    SettingsViewTest() { trust.setTrusted(true); }

    // Returns a fresh struct on each call, so a test can replace one callback without touching the
    // others or another view. The replacement has to be in place before the view is constructed
    // from it.
    SettingsViewServices services()
    {
        SettingsViewServices s;
        s.settings = &settings;
        s.account = &account;
        s.appearance = &appearance;
        s.trust = &trust;
        // Callbacks with effects outside the screen only count here, which lets a test tell one
        // call from two as well as from none.
        s.checkForUpdates = [this] { ++updateChecks; };
        s.startPushToTalk = [this] { ++pushToTalkStarts; };
        s.requestAccessibility = [this] { ++accessibilityRequests; };
        s.openUrl = [this](const QUrl& url) { opened.append(url); };
        // The version tests expect these two values as "Version 1.4" in the footer and "Version
        // 1.4 (Build 27)" under the updates card.
        s.shortVersion = QStringLiteral("1.4");
        s.buildVersion = QStringLiteral("27");
        return s;
    }
    // The returned view belongs to the test, which can destroy it early and build another on the
    // same stores.
    std::unique_ptr<SettingsView> makeView() { return std::make_unique<SettingsView>(services()); }

    // What the browser brings back for the session's sign-in: a signed, fresh answer.
    QUrl signedAnswer(const FakeWebAuthSession& session, const QString& name)
    {
        QJsonObject payload{{"sub", "001122.abc"}, {"email", "anna@example.org"}, {"name", name}};
        // The state is read back from the URL the session was started with, so a sign-in must have
        // begun before this is called, and an answer made for one session carries only that
        // session's state.
        payload.insert("state", QUrlQuery(session.startUrl()).queryItemValue("state"));
        // Whole seconds by the fake clock, the same clock the sign-in object was given, so the
        // answer's age does not depend on how long the test takes to run.
        payload.insert("ts", double(clock.now().toSecsSinceEpoch()));
        return QUrl("zelm://auth?" + test::signedQuery(test::encodePayload(payload)));
    }

    // Members are built in the order they stand here: the sign-in object takes the clock and the
    // session factory, and the account store takes the sign-in object. Moving one above what it
    // uses would hand over something not yet constructed.
    AppSettings settings{suites};
    FakeClock clock;
    FakeWebAuthSessions sessions;
    AppleWebSignIn webSignIn{QUrl("https://web.example.org"), kSignInTestKey, clock, sessions.factory()};
    AccountStore account{suites, webSignIn};
    FakeAccessibilityTrust trust;
    int updateChecks = 0;
    int pushToTalkStarts = 0;
    int accessibilityRequests = 0;
    QList<QUrl> opened;
};

// Keeps order and duplicates, so comparing the result with a list checks which rows there are,
// their sequence and the number of dividers at once.
QStringList objectNames(const QList<QWidget*>& widgets)
{
    QStringList names;
    for (const QWidget* widget : widgets)
        names.append(widget->objectName());
    return names;
}

TEST_F(SettingsViewTest, CardsFollowInOrderWithUpperCasedTitlesThenTheFooter)
{
    auto view = makeView();
    EXPECT_EQ(view->cardTitles(),
              QStringList({"ACCOUNT", "DICTATION", "DICTATION KEY", "VOICE NOTES SHORTCUT", "TRANSLATION", "APPEARANCE",
                           "SOFTWARE UPDATES", "SUPPORT", "LEGAL"}));
    auto* footer = view->findChild<AdaptiveLabel*>("footerVersion");
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->text(), "Version 1.4") << "one version in the footer and under Software Updates";
    EXPECT_EQ(view->versionLineLabel()->text(), "Version 1.4 (Build 27)");

    // Title, cards and footer stack 16 apart in a column at most 600 wide, centred.
    showActive(*view);
    QList<QWidget*> column{view->findChild<QWidget*>("titleRow")};
    for (GlassCard* card : view->cards())
        column.append(card);
    // A card's face is given in the card's own coordinates; adding the card's position moves it
    // into the parent's, where the faces of different cards can be compared.
    const QRect first = view->cards().front()->cardRect().translated(view->cards().front()->pos());
    EXPECT_EQ(first.width(), 568);
    EXPECT_EQ(first.left() + first.width() / 2, view->frame()->content()->width() / 2);
    for (int i = 1; i < view->cards().size(); ++i) {
        GlassCard* above = view->cards()[i - 1];
        GlassCard* below = view->cards()[i];
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A face at top
        // 100 with height 50 has its bottom at 149; with the next face at 166 the gap is 166 - 149
        // - 1 = 16.
        EXPECT_EQ(below->cardRect().translated(below->pos()).top() - above->cardRect().translated(above->pos()).bottom() - 1,
                  16)
            << i;
    }
}

// The line names a version only when version and build are both there; otherwise it falls back to
// one fixed sentence instead of showing half of the pair.
TEST_F(SettingsViewTest, VersionLineNeedsBothValues)
{
    EXPECT_EQ(SettingsView::versionLine(QStringLiteral("2.0"), QStringLiteral("15")), "Version 2.0 (Build 15)");
    EXPECT_EQ(SettingsView::versionLine(QStringLiteral("2.0"), std::nullopt), "Automatic updates enabled");
    EXPECT_EQ(SettingsView::versionLine(std::nullopt, QStringLiteral("15")), "Automatic updates enabled");
    // This optional does hold a value, a null string, so it is a different case from nullopt and
    // must be caught by a test for emptiness.
    EXPECT_EQ(SettingsView::versionLine(QStringLiteral("2.0"), QString()), "Automatic updates enabled");
    // The program's own values come from the build.
    EXPECT_EQ(SettingsView::versionLine(QStringLiteral(ZELM_VERSION), QStringLiteral(ZELM_BUILD_NUMBER)),
              QStringLiteral("Version " ZELM_VERSION " (Build " ZELM_BUILD_NUMBER ")"));
    // The footer says the same version; without one it still names the program's own.
    EXPECT_EQ(SettingsView::footerVersionText(QStringLiteral("2.0")), "Version 2.0");
    EXPECT_EQ(SettingsView::footerVersionText(std::nullopt), QStringLiteral("Version " ZELM_VERSION));
}

// The view is built before the account changes, so the new rows and names have to come from the
// view following the store, not from its construction.
TEST_F(SettingsViewTest, AccountCardFollowsTheStore)
{
    auto view = makeView();
    GlassCard* card = view->card("accountCard");
    EXPECT_EQ(objectNames(view->rowsOf(card)), QStringList({"sectionHeader", "signedOut"}));
    // The view has not been shown, so isVisible() would be false for any child. isVisibleTo() asks
    // whether the line would appear once the view does.
    EXPECT_FALSE(view->signInFailureLine()->isVisibleTo(view.get()));

    // Without a name the card falls back to "Apple ID"; storing the same user again with a name
    // replaces that label.
    account.storeSignIn("001122.abc", std::nullopt, std::nullopt);
    EXPECT_EQ(objectNames(view->rowsOf(card)), QStringList({"sectionHeader", "signedIn"}));
    EXPECT_EQ(view->accountName()->text(), "Apple ID");
    account.storeSignIn("001122.abc", QStringLiteral("Anna Nowak"), std::nullopt);
    EXPECT_EQ(view->accountName()->text(), "Anna Nowak");

    view->signOutRow()->click();
    EXPECT_FALSE(account.isSignedIn());
    EXPECT_EQ(objectNames(view->rowsOf(card)), QStringList({"sectionHeader", "signedOut"}));
}

TEST_F(SettingsViewTest, TheSignInButtonFollowsAnAppearanceChangeWhileShown)
{
    appearance.setDark(false);
    auto view = makeView();
    showActive(*view);
    EXPECT_EQ(view->signInButton()->style(), MacWebSignInButton::Style::black);
    // Halfway across and four pixels below the top edge, a spot meant to hit the button's face and
    // not its label.
    const QPoint face(view->signInButton()->width() / 2, 4);
    // Lightness runs from 0 to 255, so below 60 stands for the black face and above 200 for the
    // white one, with room for shading. Grabbing renders the button as it is now.
    EXPECT_LT(view->signInButton()->grab().toImage().pixelColor(face).lightness(), 60);
    appearance.setDark(true);
    // No events are processed after the appearance changes, so the style has to switch within the
    // call itself.
    EXPECT_EQ(view->signInButton()->style(), MacWebSignInButton::Style::white);
    EXPECT_GT(view->signInButton()->grab().toImage().pixelColor(face).lightness(), 200);
    appearance.setDark(false);
    EXPECT_EQ(view->signInButton()->style(), MacWebSignInButton::Style::black);
}

TEST_F(SettingsViewTest, ADoubleClickStartsOneSignInAndAFailureShowsUntilTheNextAttempt)
{
    auto view = makeView();
    showActive(*view);
    QTest::mouseClick(view->signInButton(), Qt::LeftButton);
    // This click arrives while the first sign-in is still open, because the fake session ends only
    // on finish(). It must not create a second session.
    QTest::mouseClick(view->signInButton(), Qt::LeftButton);
    EXPECT_EQ(sessions.made.size(), 1u);
    EXPECT_TRUE(view->signingIn());
    EXPECT_TRUE(view->signInButton()->isBusy());

    // The result pairs an answer URL with an error; here only the error is set. A failed start
    // leaves a visible line, whereas a cancelled session, further down, leaves none.
    sessions.last()->finish({std::nullopt, WebAuthError::startFailed()});
    ASSERT_TRUE(test::waitUntil([&] { return !view->signingIn(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(view->signInFailed());
    EXPECT_TRUE(view->signInFailureLine()->isVisible());

    // A new attempt clears the line at once; cancelling it leaves no line.
    view->startBrowserSignIn();
    // Checked with no event processing in between, so starting an attempt has to hide the old
    // failure itself, before any result comes in.
    EXPECT_FALSE(view->signInFailureLine()->isVisible());
    ASSERT_EQ(sessions.made.size(), 2u);
    sessions.last()->finish({std::nullopt, WebAuthError::cancelled()});
    ASSERT_TRUE(test::waitUntil([&] { return !view->signingIn(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(view->signInFailureLine()->isVisible());
    EXPECT_FALSE(account.isSignedIn());

    // A successful one shows the account.
    view->startBrowserSignIn();
    // The answer is built after the new attempt starts, since it needs the state from that
    // attempt's own start URL.
    sessions.last()->finish({signedAnswer(*sessions.last(), "Anna Nowak"), std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return account.isSignedIn(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(view->signingIn());
    EXPECT_TRUE(view->findChild<QWidget*>("signedIn")->isVisible());
}

// The outcome belongs to the account store, not to the view: finishing the session after the view
// is destroyed must neither touch the dead view nor lose the sign-in.
TEST_F(SettingsViewTest, ASignInOutlivesTheScreenThatStartedIt)
{
    auto view = makeView();
    view->startBrowserSignIn();
    ASSERT_EQ(sessions.made.size(), 1u);
    view.reset(); // another tab was chosen

    sessions.last()->finish({signedAnswer(*sessions.last(), "Anna Nowak"), std::nullopt});
    ASSERT_TRUE(test::waitUntil([&] { return account.isSignedIn(); }, std::chrono::seconds(10)));
    // Built after the sign-in finished, so this view has seen no change happen and has to read the
    // account's present state when it is constructed.
    auto next = makeView();
    EXPECT_EQ(objectNames(next->rowsOf(next->card("accountCard"))), QStringList({"sectionHeader", "signedIn"}));
    EXPECT_EQ(next->accountName()->text(), "Anna Nowak");
    EXPECT_FALSE(next->signingIn());
}

// Whitespace, including tabs and line ends, is dropped only at the two ends. Case counts, and so
// does the inside of the phrase: two spaces between the words fail, as does one letter too many.
TEST_F(SettingsViewTest, DeleteConfirmationWantsTheExactPhraseTrimmed)
{
    const std::pair<QString, bool> cases[] = {
        {"", false},
        {"delete account", false},
        {"DELETE", false},
        {"DELETE ACCOUNTS", false},
        {"DELETE  ACCOUNT", false},
        {"DELETE ACCOUNT", true},
        {"  DELETE ACCOUNT ", true},
        {"\tDELETE ACCOUNT\t", true},
        {"DELETE ACCOUNT\n", true},
        {"\r\n DELETE ACCOUNT \r\n", true},
    };
    for (const auto& [text, confirmed] : cases)
        EXPECT_EQ(DeleteAccountView::isConfirmed(text), confirmed) << text.toStdString();
}

TEST_F(SettingsViewTest, TheDeleteSheetSignsOutOnlyWhenConfirmed)
{
    account.storeSignIn("001122.abc", QStringLiteral("Anna Nowak"), QStringLiteral("anna@example.org"));
    auto view = makeView();
    showActive(*view);

    // Cancel after typing the phrase keeps the account.
    view->deleteAccountRow()->click();
    // Asserted before the sheet is used, since a null pointer here would crash the whole test run
    // instead of failing one test.
    ASSERT_TRUE(view->deleteAccountSheet());
    auto* sheet = qobject_cast<DeleteAccountView*>(view->deleteAccountSheet()->content());
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->deleteButton()->isEnabled());
    // The field has the keys at once: typing needs no click first.
    EXPECT_EQ(view->window()->focusWidget(), sheet->confirmationField());
    // The keys go to whatever widget holds the focus, not to the field by name, so the text
    // arrives only if opening the sheet really moved the focus.
    QTest::keyClicks(view->window()->focusWidget(), "DELETE ACCOUNT");
    EXPECT_EQ(sheet->confirmationText(), "DELETE ACCOUNT");
    EXPECT_TRUE(sheet->deleteButton()->isEnabled());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // Closing may need the event loop, so the test waits for it; the second opening below depends
    // on the first sheet being closed.
    ASSERT_TRUE(test::waitUntil([&] { return !view->showDeleteAccount(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(account.isSignedIn());

    // A new sheet starts empty; one character too few keeps the button off.
    view->deleteAccountRow()->click();
    // The pointer has to be fetched again, as the old one refers to the content of the sheet that
    // was dismissed.
    sheet = qobject_cast<DeleteAccountView*>(view->deleteAccountSheet()->content());
    EXPECT_EQ(sheet->confirmationText(), "");
    // These are 13 of the 14 characters, so the button stays disabled and the click after it must
    // change nothing.
    QTest::keyClicks(sheet->confirmationField(), "DELETE ACCOUN");
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(account.isSignedIn());
    // Completes the phrase and adds a trailing space, which trimming removes, so the click that
    // follows does delete.
    QTest::keyClicks(sheet->confirmationField(), "T ");
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(account.isSignedIn());
    // An invalid QVariant means the key holds no value at all. Clearing only the signed-in state
    // in memory would leave these entries in the suite and fail here.
    for (const char* key : {"account.appleUserID", "account.fullName", "account.email", "account.signInMethod"})
        EXPECT_FALSE(suites.standard().object(key).isValid()) << key;
    ASSERT_TRUE(test::waitUntil([&] { return !view->showDeleteAccount(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(view->findChild<QWidget*>("signedOut")->isVisible());
}

TEST_F(SettingsViewTest, DictationRowsShowAndStoreTheSettings)
{
    SettingsViewServices s = services();
    // The stub reports the length of the list it receives, so the row's text shows whether the
    // view passed on the current languages after each change.
    s.dictationLanguagesSummary = [](const QList<SpeechLanguage>& languages) {
        return QStringLiteral("summary of %1").arg(languages.size());
    };
    SettingsView view(s);

    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("pl-PL"))});
    EXPECT_EQ(view.dictationLanguagesRow()->title(), "Language");
    EXPECT_EQ(view.dictationLanguagesRow()->value(), "summary of 1");
    EXPECT_EQ(view.dictationLanguagesRow()->indicatorSymbol(), "chevron.right");
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("pl-PL")), SpeechLanguage(QStringLiteral("en-US"))});
    // The title depends on the count: "Language" for one, "Languages" for two.
    EXPECT_EQ(view.dictationLanguagesRow()->title(), "Languages");
    EXPECT_EQ(view.dictationLanguagesRow()->value(), "summary of 2");

    // Styles: the click stores the case name in both suites and the example follows.
    EXPECT_EQ(view.styleExample()->text(), QStringLiteral(u"“ehm move the meeting to uhh friday” → “Can we move the meeting to Friday?”"));
    view.styleButtons()[1]->click();
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::formal);
    // The same choice is stored under two different keys, "dictationStyle" in the standard suite
    // and "dictation.style" in the group suite. A change to one write has to keep the other in
    // step.
    EXPECT_EQ(suites.standard().string("dictationStyle"), "formal");
    EXPECT_EQ(suites.groupMemory().string("dictation.style"), "formal");
    EXPECT_EQ(view.styleExample()->text(),
              QStringLiteral(u"“ehm move the meeting to uhh friday” → “Could we reschedule the meeting to Friday?”"));
    EXPECT_EQ(view.styleSymbol()->text(), Symbols::text(u"briefcase"));
    int selected = 0;
    // A bool adds 0 or 1, so the sum is the number of selected buttons; 1 proves that the earlier
    // choice was cleared.
    for (SettingsChoiceButton* button : view.styleButtons())
        selected += button->isSelected();
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(view.styleButtons()[1]->isSelected());
}

TEST_F(SettingsViewTest, WarmMicrophonePopoverShowsAndStoresTheChoice)
{
    // 120 is not the value of any of the six options, so the popover opens with nothing ticked,
    // while the row still shows a readable text.
    settings.setWarmSessionTimeout(120);
    auto view = makeView();
    showActive(*view);
    EXPECT_EQ(view->warmSessionRow()->value(), "After 1 minute");
    EXPECT_EQ(view->warmSessionRow()->indicatorSymbol(), "chevron.up.chevron.down");

    view->warmSessionRow()->click();
    ASSERT_TRUE(view->showTimeoutPopover());
    QList<PopoverOptionRow*> rows = view->timeoutPopover()->findChildren<PopoverOptionRow*>();
    ASSERT_EQ(rows.size(), 6);
    for (PopoverOptionRow* row : rows)
        EXPECT_FALSE(row->isSelected()) << row->label().toStdString();
    EXPECT_EQ(rows.last()->label(), "Never");
    rows.last()->click();
    // "Never" is stored as -1 and "Immediately" as 0, so 0 must not be taken to mean that there is
    // no timeout.
    EXPECT_EQ(settings.warmSessionTimeout(), -1);
    EXPECT_EQ(suites.standard().object("warmSessionTimeout").toDouble(), -1);
    EXPECT_FALSE(view->showTimeoutPopover());
    EXPECT_EQ(view->warmSessionRow()->value(), "Never");

    view->warmSessionRow()->click();
    // The rows are looked up again because the earlier list points into the popover that closed
    // when an option was clicked.
    rows = view->timeoutPopover()->findChildren<PopoverOptionRow*>();
    QStringList selected;
    for (PopoverOptionRow* row : rows) {
        if (row->isSelected())
            selected.append(row->label());
    }
    EXPECT_EQ(selected, QStringList({"Never"}));
    rows.first()->click();
    EXPECT_EQ(settings.warmSessionTimeout(), 0);
    EXPECT_EQ(view->warmSessionRow()->value(), "Immediately");
}

TEST_F(SettingsViewTest, KeyRowsAndTheVoiceNoteSwitchStoreTheirSettings)
{
    auto view = makeView();
    const QList<SettingsKeyRow*> rows = view->dictationKeyRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->name(), "fn / Right Ctrl");
    EXPECT_EQ(rows[1]->name(), "Right Super");
    EXPECT_EQ(rows[2]->name(), "Right Alt");
    // Nothing has been stored yet, so this first key is the default.
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_EQ(rows[1]->markSymbol(), "circle");

    rows[2]->click();
    EXPECT_EQ(settings.macDictationKey(), MacDictationKey::rightOption);
    EXPECT_EQ(suites.standard().string("macDictationKey"), "rightOption");
    EXPECT_EQ(rows[2]->markSymbol(), "checkmark.circle.fill");
    EXPECT_FALSE(rows[0]->isSelected());

    // Three key rows with two dividers, one more above the Accessibility block.
    const QStringList names = objectNames(view->rowsOf(view->card("dictationKeyCard")));
    // mid(1, 6) skips the section header and takes three key rows, the two dividers between them
    // and the one that follows: 3 + 2 + 1 = 6.
    EXPECT_EQ(names.mid(1, 6), QStringList({"key_fn", "divider", "key_rightCommand", "divider", "key_rightOption",
                                            "divider"}));

    view->voiceNoteSwitch()->click();
    EXPECT_TRUE(settings.macVoiceNoteShortcutEnabled());
    EXPECT_EQ(suites.standard().object("macVoiceNoteShortcutEnabled"), QVariant(true));
    // The opposite direction: the setting changes underneath, and the switch has to follow without
    // a click.
    settings.setMacVoiceNoteShortcutEnabled(false);
    EXPECT_FALSE(view->voiceNoteSwitch()->isChecked());
}

TEST_F(SettingsViewTest, TrustGainedWhileShownStartsPushToTalkOnce)
{
    // Set before the view exists, so that the later change counts as trust gained and not as trust
    // already there.
    trust.setTrusted(false);
    auto view = makeView();
    showActive(*view);
    EXPECT_FALSE(view->accessibilityGranted());
    EXPECT_EQ(view->accessibilityStatus()->title(), "Accessibility needed");
    EXPECT_TRUE(view->enableAccessibilityButton()->isVisible());
    view->findChild<QAbstractButton*>("enableAccessibilityButton")->click();
    EXPECT_EQ(accessibilityRequests, 1);
    // Asking for access is not the same as having it: push-to-talk must wait until trust is really
    // granted.
    EXPECT_EQ(pushToTalkStarts, 0);

    trust.setTrusted(true);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(test::waitUntil([&] { return view->accessibilityGranted(); }, std::chrono::seconds(10)));
    // About a second; a loaded CI machine gets slack beyond that.
    EXPECT_LT(elapsed.elapsed(), 1500 + 3000);
    EXPECT_EQ(view->accessibilityStatus()->title(), "Accessibility enabled");
    EXPECT_FALSE(view->enableAccessibilityButton()->isVisible());
    // Long enough for about two more checks at one a second. If each check that finds trust
    // started push-to-talk again, the count would rise above 1.
    QTest::qWait(2200);
    EXPECT_EQ(pushToTalkStarts, 1);

    // Hidden, the screen checks nothing.
    view->hide();
    EXPECT_FALSE(view->isPollingAccessibility());
}

// Only a change from missing to granted starts push-to-talk. With trust there from the outset the
// view still polls, and the wait of 1300 ms spans at least one check of about a second.
TEST_F(SettingsViewTest, AlreadyTrustedStartsNothing)
{
    auto view = makeView();
    showActive(*view);
    EXPECT_TRUE(view->isPollingAccessibility());
    QTest::qWait(1300);
    EXPECT_TRUE(view->accessibilityGranted());
    EXPECT_EQ(pushToTalkStarts, 0);
    EXPECT_FALSE(view->enableAccessibilityButton()->isVisibleTo(view.get()));
}

TEST_F(SettingsViewTest, TranslationCardSummarisesAndHidesTheShortcutsWhenOff)
{
    SettingsViewServices s = services();
    s.translationLanguagesSummary = [](const QStringList& codes) { return codes.join('|'); };
    SettingsView view(s);
    settings.setEnabledTranslationLanguages({"de", "pl"});
    EXPECT_EQ(view.translationLanguagesRow()->value(), "de|pl");

    GlassCard* card = view.card("translationCard");
    EXPECT_EQ(objectNames(view.rowsOf(card)).count("shortcut_optionT"), 1);
    // Index 3 is the last of the four shortcuts. Choosing it moves the tick, leaving the first
    // row's mark empty.
    view.translationKeyRows()[3]->click();
    EXPECT_EQ(settings.macTranslationKey(), MacTranslationKey::cmdShiftT);
    EXPECT_EQ(view.translationKeyRows()[3]->markSymbol(), "checkmark");
    EXPECT_EQ(view.translationKeyRows()[0]->markSymbol(), "");

    view.translationShortcutSwitch()->click();
    EXPECT_FALSE(settings.macTranslationShortcutEnabled());
    EXPECT_EQ(objectNames(view.rowsOf(card)).mid(0, 4),
              QStringList({"sectionHeader", "translationLanguagesRow", "divider", "translationSwitchRow"}));
    // Switched off, the card keeps the four rows just listed and one more, 5 in all. Switched on
    // again it regains eight, making 13.
    EXPECT_EQ(view.rowsOf(card).size(), 5);
    // Hiding the shortcuts must not reset the chosen one; it is still selected when the rows come
    // back.
    EXPECT_EQ(settings.macTranslationKey(), MacTranslationKey::cmdShiftT);

    view.translationShortcutSwitch()->click();
    EXPECT_EQ(view.rowsOf(card).size(), 5 + 8);
    EXPECT_TRUE(view.translationKeyRows()[3]->isSelected());
}

TEST_F(SettingsViewTest, LanguageRowsPushTheirPickersAndThePickersPopThemselves)
{
    SettingsViewServices s = services();
    std::function<void()> dismissPicker;
    // The picker receives a callback for leaving. The test keeps it and calls it later, standing
    // in for a picker that closes itself.
    s.dictationLanguagesPicker = [&dismissPicker](std::function<void()> dismiss) {
        dismissPicker = std::move(dismiss);
        auto* page = new QWidget;
        page->setObjectName("dictationPicker");
        return page;
    };
    SettingsView view(s);
    showActive(view);
    view.dictationLanguagesRow()->click();
    ASSERT_TRUE(view.pushedPage());
    EXPECT_EQ(view.pushedPage()->objectName(), "dictationPicker");
    // While a page is pushed the screen's own frame is hidden, and dismissing the page has to
    // bring it back.
    EXPECT_FALSE(view.frame()->isVisible());
    dismissPicker();
    EXPECT_FALSE(view.pushedPage());
    EXPECT_TRUE(view.frame()->isVisible());
    // Without a picker the row opens nothing.
    view.translationLanguagesRow()->click();
    EXPECT_FALSE(view.pushedPage());
}

TEST_F(SettingsViewTest, AppearanceOptionsStoreTheChoice)
{
    auto view = makeView();
    const QList<SettingsChoiceButton*> buttons = view->appearanceButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_TRUE(buttons[0]->isSelected());
    buttons[2]->click();
    EXPECT_EQ(settings.colorSchemePreference(), ColorSchemePreference::dark);
    EXPECT_EQ(suites.standard().string("colorSchemePreference"), "dark");
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[2]->isSelected());

    // Widths are compared only once the view is shown and laid out. Splitting 100 pixels three
    // ways gives 34, 33 and 33, hence the tolerance of 1.
    showActive(*view);
    // Equal shares, give or take the pixel left over by the division.
    EXPECT_LE(std::abs(buttons[0]->width() - buttons[1]->width()), 1);
    EXPECT_LE(std::abs(buttons[1]->width() - buttons[2]->width()), 1);
}

TEST_F(SettingsViewTest, LinkRowsOpenTheirPagesAndBadLinksNothing)
{
    auto view = makeView();
    EXPECT_EQ(objectNames(view->rowsOf(view->card("supportCard"))),
              QStringList({"sectionHeader", "linkRow", "divider", "linkRow", "divider", "linkRow"}));
    EXPECT_EQ(objectNames(view->rowsOf(view->card("legalCard"))),
              QStringList({"sectionHeader", "linkRow", "divider", "linkRow"}));
    // Clicks follow the order of the rows, so the positions in the opened list match: three
    // support links first, then the two legal ones, 5 in all.
    for (SettingsLinkRow* row : view->linkRows())
        row->click();
    ASSERT_EQ(opened.size(), 5);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    EXPECT_TRUE(opened[1].toString().endsWith("/#faq"));
    EXPECT_EQ(QUrlQuery(opened[2]).queryItemValue("s"), "21");
    EXPECT_TRUE(opened[3].toString().endsWith("/terms"));
    EXPECT_TRUE(opened[4].toString().endsWith("/privacy"));
    for (const QUrl& url : opened)
        EXPECT_TRUE(url.scheme() == "mailto" || url.scheme() == "https") << url.toString().toStdString();

    int calls = 0;
    const auto count = [&calls](const QUrl&) { ++calls; };
    // Neither an empty link nor one that does not parse may reach the opener. The second has a
    // space in its host and a percent sign without two hex digits after it.
    openSettingsLink(QString(), count);
    openSettingsLink(QStringLiteral("https://exa mple.org/%zz"), count);
    EXPECT_EQ(calls, 0);
}

TEST_F(SettingsViewTest, EveryClickOnCheckForUpdatesAsksAgainEvenWhileACheckRuns)
{
    test::FakeService service;
    ASSERT_TRUE(service.start());
    MemoryDefaults defaults;
    // The last check is stamped with the fake clock's present time, so no automatic check falls
    // due and the requests counted at the end come from the clicks alone.
    defaults.set(SoftwareUpdater::kLastCheckKey, clock.now()); // no automatic check now
    SoftwareUpdaterServices updaterServices;
    updaterServices.feedUrl = QUrl(service.baseUrl().toString() + "/linux/latest.json");
    updaterServices.currentVersion = QStringLiteral("1.4");
    // The fake service's own certificate authority is accepted here, so the requests run over TLS
    // against it without changing what the system trusts.
    updaterServices.sslConfiguration = ServiceEndpoint::trusting(test::FakeService::caCertificates());
    updaterServices.defaults = &defaults;
    updaterServices.clock = &clock;
    int shown = 0;
    // Adds 1 only for results of a check the user asked for, so an automatic one could not make up
    // the count of two.
    updaterServices.present = [&shown](const UpdateCheckResult&, bool userInitiated) { shown += userInitiated; };
    SoftwareUpdater updater(std::move(updaterServices));

    SettingsViewServices s = services();
    s.checkForUpdates = [&updater] { updater.checkForUpdates(); };
    SettingsView view(s);
    view.checkForUpdatesButton()->click();
    // The first check is still running here. The button stays enabled all the same, and the second
    // click is remembered or sent, not dropped.
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_TRUE(view.checkForUpdatesButton()->isEnabled());
    view.checkForUpdatesButton()->click();
    // Waits for the updater to be idle as well as for both results, so that no request is still
    // under way when they are counted.
    ASSERT_TRUE(test::waitUntil([&] { return shown == 2 && updater.canCheckForUpdates(); }, std::chrono::seconds(30)));
    EXPECT_EQ(service.requestCount(), 2);
}

// What the settings say of keys and of the computer is this desktop's, and the page scrolls
// without an indicator.
TEST_F(SettingsViewTest, NamesThisDesktopsKeysAndShowsNoScrollIndicator)
{
    SettingsView view(services());
    view.resize(744, 720);
    showActive(view);
    QStringList names;
    for (const SettingsKeyRow* row : view.dictationKeyRows())
        names.append(row->name());
    for (const SettingsKeyRow* row : view.translationKeyRows())
        names.append(row->name());
    // Seven names: three dictation keys followed by four translation shortcuts. "Right Alt"
    // appears in both groups.
    EXPECT_EQ(names, QStringList({"fn / Right Ctrl", "Right Super", "Right Alt", "Alt + T", "Right Alt", "Alt + Ctrl",
                                  "Super + Shift + T"}));
    QStringList texts = names;
    for (const AdaptiveLabel* label : view.findChildren<AdaptiveLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Create note with fn + left Ctrl"));
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(containsForeignKeySign(text));
        // The search is case-sensitive and matches parts of words, so "Options" would fail while a
        // plain "option" in a sentence passes.
        for (const char* word : {"macOS", "iPhone", "System Settings", "Option", "Command", "Globe", "Cmd"})
            EXPECT_FALSE(text.contains(QLatin1String(word))) << word;
    }
    // The caps fit their longest word, every cap of a list alike.
    EXPECT_GE(SettingsKeyRow::capWidthFor(SettingsKeyRow::Kind::translationShortcut),
              QFontMetrics(Fonts::text(14, QFont::DemiBold)).horizontalAdvance("Super+Shift+T") + 8);

    QScrollBar* bar = view.frame()->scrollArea()->verticalScrollBar();
    // Makes sure the page is longer than its viewport. Without this, a hidden indicator would
    // prove nothing, as there would be nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_FALSE(view.frame()->scrollIndicator()->isVisible());
    EXPECT_FALSE(bar->isVisible());
}

// Screenshots of the whole screen in both appearances, of the popover and of the sheet.
TEST_F(SettingsViewTest, Screenshots)
{
    account.storeSignIn("001122.abc", QStringLiteral("Anna Nowak"), QStringLiteral("anna@example.org"));
    settings.setEnabledTranslationLanguages({"en", "pl", "de"});
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        const QColor accent = Theme::accent().resolved(dark);
        SettingsViewServices s = services();
        s.dictationLanguagesSummary = [](const QList<SpeechLanguage>&) { return QStringLiteral(u"🇵🇱  Polish (Poland)"); };
        s.translationLanguagesSummary = [](const QStringList&) { return QStringLiteral(u"🇬🇧 🇵🇱 🇩🇪"); };
        // Light shows the accessibility block with trust granted, dark shows it with trust
        // missing, so the two passes cover both states. It is set before the view is built.
        trust.setTrusted(!dark);
        SettingsView view(s);
        showActive(view);
        const QRect viewport = test::placeIn(view, *view.frame()->scrollArea()->viewport());
        QScrollBar* bar = view.frame()->scrollArea()->verticalScrollBar();
        // Rounds down and adds one, and the loop below includes the last page. With a maximum of
        // 1500 and a step of 720 that is 3, giving positions 0, 720, 1440 and, clamped, 1500. The
        // lower bound of 1 prevents a division by zero.
        const int pages = bar->maximum() / std::max(1, bar->pageStep()) + 1;
        int styleShots = 0;
        for (int page = 0; page <= pages; ++page) {
            bar->setValue(std::min(bar->maximum(), page * bar->pageStep()));
            // Lets the scroll take effect before the screenshot is taken and positions are read.
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("settings%1_%2").arg(suffix).arg(page);
            const QImage image = test::saveScreenshot(view, name);
            test::expectScreenSurfaces(image, name, view, *view.frame(), dark);
            // The chosen style is the one button on the accent.
            for (const SettingsChoiceButton* button : view.styleButtons()) {
                const QRect place = test::placeIn(view, *button);
                // A button cut off by the viewport's edge is skipped, because its sample point
                // might lie outside what is drawn.
                if (!viewport.contains(place))
                    continue;
                ++styleShots;
                const QColor seen = image.pixelColor(place.left() + 12, place.center().y());
                // Compares both ways: the selected style has to be near the accent, and an
                // unselected one must not be.
                EXPECT_EQ(test::near(seen, accent, 24), button->isSelected()) << name.toStdString() << " " << seen.name().toStdString();
            }
        }
        // Guards against the loop having skipped every button, in which case the colour check
        // would have passed without looking at anything.
        EXPECT_GT(styleShots, 0);
        // The loop left the page scrolled to its end, so the row is brought back into view before
        // its popover opens.
        view.frame()->scrollArea()->ensureWidgetVisible(view.warmSessionRow());
        QCoreApplication::processEvents();
        view.openTimeoutPopover();
        QCoreApplication::processEvents();
        // Every option written in the ink, the chosen one ticked in the accent.
        QString name = QStringLiteral("settings_timeout_popover") + suffix;
        const QImage popover = test::saveScreenshot(*view.timeoutPopover(), name);
        const auto options = view.timeoutPopover()->findChildren<PopoverOptionRow*>();
        EXPECT_FALSE(options.isEmpty());
        for (const PopoverOptionRow* option : options) {
            const QRect place = test::placeIn(*view.timeoutPopover(), *option);
            test::expectDrawn(popover, name, {{place, Theme::ink().resolved(dark), "an option", 15}});
            // Six pixels near the accent count as a tick. As an equality this also fails when an
            // option that is not chosen shows one.
            EXPECT_EQ(test::pixelsNear(popover, place, accent, 40) >= 6, option->isSelected())
                << name.toStdString() << " " << option->label().toStdString();
        }
        view.timeoutPopover()->close();

        view.presentDeleteAccount();
        auto* sheet = qobject_cast<DeleteAccountView*>(view.deleteAccountSheet()->content());
        QTest::keyClicks(sheet->confirmationField(), "DELETE ACCOUNT");
        QTest::qWait(400);
        // The scrim dims the screen; confirmed, the delete button is on the danger colour.
        name = QStringLiteral("settings_delete_sheet") + suffix;
        const QImage dimmed = test::saveScreenshot(view, name);
        // The sampled corner is compared with the top colour of the undimmed gradient, so the
        // check holds in light and dark without a fixed number.
        EXPECT_LT(dimmed.pixelColor(4, 4).lightness(), Theme::backgroundGradient().start.resolved(dark).lightness())
            << name.toStdString();
        const QRect deleteButton = test::placeIn(view, *sheet->deleteButton());
        test::expectPixels(dimmed, name,
                           {{{deleteButton.left() + 10, deleteButton.center().y()}, Theme::danger(), "the delete button", 12}});
        view.deleteAccountSheet()->dismissNow();

        // Takes effect in the next pass: after light it turns the translation shortcut off, so the
        // dark screenshots show the card without its shortcut rows. After dark it is turned on
        // again.
        settings.setMacTranslationShortcutEnabled(dark);
    }
}

} // namespace
} // namespace zelm
