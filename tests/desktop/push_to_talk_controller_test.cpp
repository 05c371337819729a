/*
 * Drives the push-to-talk controller from key event to delivery with fakes: events enter through
 * the hub, the fake engine yields the scripted text, and the result leaves as a paste keystroke, a
 * voice note or a notification, recorded for checking. Two kinds of time are in play. The length
 * of a hold is read from the fake clock, so a test advances it between press and release, while
 * the fn delay, the hiding of the pill and the clipboard's give-back run on the real event loop
 * and are waited for with spin or waitUntil.
 */
#include "common/run_task.h"
#include "desktop/mac_push_to_talk.h"
#include "dictation/voice_note_request.h"
#include "fake_dictation_engine.h"
#include "platform/accessibility/accessibility_reader.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_reader.h"
#include "platform/accessibility/fake_accessibility_trust.h"
#include "platform/clipboard/memory_clipboard.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/frontmost/fake_frontmost_application.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/input_synthesis/fake_synthetic_keys.h"
#include "platform/keys/fake_key_hub.h"
#include "platform/notification_center/notification_center.h"
#include "platform/notifications/fake_user_notification_center.h"
#include "settings/app_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include "desktop/clipboard_samples.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::FakeDictationEngine;
using test::spin;
using test::waitUntil;

// A modifier event carries the code of the key that moved and the flags held after it. A press is
// therefore the key's code with its flag set, a release the same code with the flag gone.
constexpr quint16 kFn = KeyCodes::kFunction;
constexpr quint16 kLeftControl = KeyCodes::kLeftControl;
constexpr quint16 kRightCommand = KeyCodes::kRightCommand;
constexpr quint64 kFnFlag = ModifierFlags::kFunction;
constexpr quint64 kControlFlag = ModifierFlags::kControl;
constexpr quint64 kCommandFlag = ModifierFlags::kCommand;


// Each test gets a controller already started with the fakes, with an editor as process 4242 in
// front and no panel. Tests change the settings after that, so the controller has to use the
// dictation key as it is set when an event comes in.
class PushToTalkControllerTest : public ::testing::Test {
protected:
    PushToTalkControllerTest()
        : settings(suites)
    {
        frontmost.setFrontmost(FrontmostApp{QStringLiteral("org.example.editor"), 4242, 7, QStringLiteral("Notes"),
                                            QStringLiteral("editor")});
        // Handed to the controller and not deleted here; the plain pointer stays so that tests can
        // script the engine and count its calls.
        engine = new FakeDictationEngine;
        controller = std::make_unique<MacPushToTalk>(servicesWith(hub, trust), engine);
        center.addObserver(QString(NotificationName::createVoiceNote), &observerContext,
                           [this](const Notification& n) { voiceNotes.append(n.object.value<VoiceNoteCreationRequest>()); });
        // Plays a target that reads the clipboard as soon as the keystroke arrives, which ends the
        // wait for its fetch. It fetches as whichever application is in front at that moment, so
        // one must be set. Tests that need another target replace the callback.
        keys.setOnSend([this](const QString&) {
            duringPaste = clipboard.text();
            clipboard.fetch(frontmost.frontmost()->fetcher());
        });
        controller->start();
    }

    // The fixture's fakes, with the key hub and trust given.
    MacPushToTalkServices servicesWith(KeyHub& keyHub, AccessibilityTrust& accessibilityTrust)
    {
        MacPushToTalkServices services;
        services.settings = &settings;
        services.keyHub = &keyHub;
        services.trust = &accessibilityTrust;
        services.userNotifications = &notifications;
        services.notificationCenter = &center;
        services.clock = &clock;
        services.frontmost = &frontmost;
        services.accessibility = &reader;
        services.clipboard = &clipboard;
        services.keys = &keys;
        services.openSystemSettings = [this](const std::optional<QString>& anchor) { openedAnchors.append(anchor.value_or(QString())); };
        services.showsPanel = false;
        return services;
    }

    // One flags-changed event, handled before this returns.
    void send(quint16 keyCode, quint64 flags)
    {
        hub.sendGlobal(KeyEvent{KeyEvent::Type::flagsChanged, keyCode, flags});
        QCoreApplication::processEvents();
    }
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // failure recorded.
    void waitForIdle() { ASSERT_TRUE(waitUntil([&] { return controller->phase() == MacPushToTalk::Phase::idle; }, 2s)); }

    // Members are built in this order and destroyed in reverse: the settings need the suites, and
    // the controller comes after the fakes it points to, so that it is destroyed before them.
    MemoryDefaultsSuites suites;
    AppSettings settings;
    FakeKeyHub hub;
    FakeAccessibilityTrust trust;
    FakeUserNotificationCenter notifications;
    NotificationCenter center;
    QObject observerContext;
    FakeClock clock;
    FakeFrontmostApplication frontmost;
    FakeAccessibilityReader reader;
    MemoryClipboard clipboard;
    FakeSyntheticKeys keys;
    FakeDictationEngine* engine = nullptr;
    std::unique_ptr<MacPushToTalk> controller;
    QList<VoiceNoteCreationRequest> voiceNotes;
    QStringList openedAnchors;
    QString duringPaste;
};

TEST_F(PushToTalkControllerTest, HoldingTheKeyPastesOnceAndGivesTheClipboardBack)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    clipboard.userCopies(test::textAndImage(QStringLiteral("before")));
    engine->finalText = QStringLiteral("Hello from Zelm.");

    send(kRightCommand, kCommandFlag);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::listening);
    EXPECT_TRUE(controller->orbVisible());
    EXPECT_TRUE(engine->recording);
    // A hold of 1000 ms on the fake clock counts as dictation; a release after 200 ms is cancelled
    // as a tap in a later test.
    clock.advanceMs(1000);
    send(kRightCommand, 0);

    ASSERT_TRUE(waitUntil([&] { return !keys.sent().isEmpty(); }));
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("paste")});
    EXPECT_EQ(duringPaste, QStringLiteral("Hello from Zelm."));
    EXPECT_EQ(engine->finishes, 1);
    EXPECT_EQ(engine->lastPreceding, QString());
    EXPECT_FALSE(controller->orbVisible());
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::polishing) << "stays until the panel is out";

    waitForIdle();
    ASSERT_TRUE(waitUntil([&] { return clipboard.text() == QStringLiteral("before"); }, 2s));
    EXPECT_FALSE(clipboard.snapshot().image.isNull()) << "the image survives the dictation";
    EXPECT_TRUE(notifications.shown().empty());
    EXPECT_TRUE(voiceNotes.isEmpty());
    EXPECT_EQ(keys.sent().size(), 1);
}

// A terminal reads Control+V as a control character for its program: it gets Shift+Insert, which
// pastes PRIMARY there, and PRIMARY holds the text as well as the clipboard while it is lent.
TEST_F(PushToTalkControllerTest, ATerminalGetsShiftInsertAndBothSelectionsComeBack)
{
    FrontmostApp terminal{QString(), 77, 9, QStringLiteral("~"), QStringLiteral("XTerm")};
    terminal.keystrokes = KeystrokeConvention::selectionTerminal;
    frontmost.setFrontmost(terminal);
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    clipboard.userCopies(test::textAndImage(QStringLiteral("copied")));
    clipboard.userCopies(test::textAndImage(QStringLiteral("selected")), ClipboardMode::primary);
    engine->finalText = QStringLiteral("ls -la");
    QString primaryDuringPaste;
    keys.setOnSend([&](const QString&) {
        primaryDuringPaste = clipboard.text(ClipboardMode::primary);
        clipboard.fetch(terminal.fetcher(), ClipboardMode::primary);
    });

    send(kRightCommand, kCommandFlag);
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return !keys.sent().isEmpty(); }));
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("shift+insert")});
    EXPECT_EQ(primaryDuringPaste, QStringLiteral("ls -la"));
    waitForIdle();
    ASSERT_TRUE(waitUntil([&] { return clipboard.text(ClipboardMode::primary) == QStringLiteral("selected"); }, 2s));
    EXPECT_EQ(clipboard.text(), QStringLiteral("copied"));
    EXPECT_FALSE(clipboard.snapshot(ClipboardMode::primary).image.isNull());
}

TEST_F(PushToTalkControllerTest, ACopyMadeWhileTheClipboardIsLentStays)
{
    settings.setMacDictationKey(MacDictationKey::rightOption);
    clipboard.userCopies(test::textAndImage(QStringLiteral("before")));
    engine->finalText = QStringLiteral("Dictated.");
    // The user's copy happens inside the keystroke, while the text is lent, and no fetch follows.
    // The clipboard then no longer holds the lent text, so before must not be put back over the
    // copy.
    keys.setOnSend([this](const QString&) {
        ClipboardSnapshot copy;
        copy.formats.append({QStringLiteral("text/plain"), QByteArray("copied by the user")});
        clipboard.userCopies(copy);
    });

    send(KeyCodes::kRightOption, ModifierFlags::kOption);
    clock.advanceMs(800);
    send(KeyCodes::kRightOption, 0);
    ASSERT_TRUE(waitUntil([&] { return !keys.sent().isEmpty(); }));
    spin(800ms);
    EXPECT_EQ(clipboard.text(), QStringLiteral("copied by the user"));
}

TEST_F(PushToTalkControllerTest, APressWhileThePillHidesStartsANewDictationAtOnce)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("First.");

    // A tap: cancelled, nothing delivered; the key works again at once.
    send(kRightCommand, kCommandFlag);
    clock.advanceMs(200);
    send(kRightCommand, 0);
    // Checked without a wait: a tap is cancelled before send returns from its release, which is
    // why the next press can follow directly.
    EXPECT_EQ(engine->cancels, 1);
    EXPECT_FALSE(controller->orbVisible());
    send(kRightCommand, kCommandFlag);
    EXPECT_EQ(engine->starts, 2);
    EXPECT_TRUE(controller->orbVisible());
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return keys.sent().size() == 1; }));
    EXPECT_FALSE(controller->orbVisible());

    // Delivered, the pill sliding out: the next press dictates, and the hiding of the finished
    // dictation does not end it.
    engine->finalText = QStringLiteral("Second.");
    send(kRightCommand, kCommandFlag);
    EXPECT_EQ(engine->starts, 3);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::listening);
    // Real time passes so that the hiding of the finished dictation can run its course, while the
    // fake clock stands still and the new hold does not age.
    spin(800ms);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::listening);
    EXPECT_TRUE(controller->orbVisible());
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return keys.sent().size() == 2; }));
    EXPECT_EQ(duringPaste, QStringLiteral("Second."));
    waitForIdle();
    EXPECT_TRUE(notifications.shown().empty());
}

TEST_F(PushToTalkControllerTest, APressWhileTheEngineFinishesIsIgnored)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("Only.");
    // Keeps the engine between the request to finish and its result, so the controller is still
    // polishing a dictation that has delivered nothing. That is the difference from a press after
    // the delivery, which starts a new dictation.
    engine->holdFinish = true;
    send(kRightCommand, kCommandFlag);
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::polishing);

    send(kRightCommand, kCommandFlag);
    send(kRightCommand, 0);
    EXPECT_EQ(engine->starts, 1);
    engine->releaseFinish();
    ASSERT_TRUE(waitUntil([&] { return keys.sent().size() == 1; }));
    waitForIdle();
    EXPECT_EQ(engine->finishes, 1);
}

TEST_F(PushToTalkControllerTest, TheChordMakesOneVoiceNoteAndItsGuardHolds)
{
    settings.setMacDictationKey(MacDictationKey::fn);
    settings.setMacVoiceNoteShortcutEnabled(true);
    engine->finalText = QStringLiteral("Buy milk.");

    send(kFn, kFnFlag);
    EXPECT_EQ(engine->starts, 0) << "fn waits to see whether left Control follows";
    // Both flags are set and the code is that of left Control: the chord is complete, so the
    // dictation for the note starts at once, in place of the delayed fn start.
    send(kLeftControl, kFnFlag | kControlFlag);
    EXPECT_EQ(controller->destination(), MacPushToTalk::Destination::newNote);
    EXPECT_EQ(engine->starts, 1);
    spin(200ms); // the cancelled fn start must not fire
    EXPECT_EQ(engine->starts, 1);

    clock.advanceMs(1000);
    // The first key of the chord to go up ends the dictation. The fn release after it must neither
    // end it twice nor start something of its own, hence one start and one finish below.
    send(kLeftControl, kFnFlag); // left Control goes up first
    send(kFn, 0);                // within the guard: ignored
    ASSERT_TRUE(waitUntil([&] { return !voiceNotes.isEmpty(); }));
    waitForIdle();
    ASSERT_EQ(voiceNotes.size(), 1);
    EXPECT_EQ(voiceNotes.first().text, QStringLiteral("Buy milk."));
    EXPECT_FALSE(voiceNotes.first().id.isNull());
    EXPECT_EQ(engine->lastContext, HostAppContext::generic);
    EXPECT_TRUE(keys.sent().isEmpty());
    EXPECT_EQ(engine->starts, 1);
    EXPECT_EQ(engine->finishes, 1);
}

TEST_F(PushToTalkControllerTest, AnEngineErrorIsNotifiedAndTheTextStillPasted)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("unpolished text");
    engine->error = QStringLiteral("The service could not polish the text.");

    send(kRightCommand, kCommandFlag);
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    // The notification and the paste are separate deliveries, and the test relies on no order
    // between them, so both are awaited together.
    ASSERT_TRUE(waitUntil([&] { return !notifications.shown().empty() && !keys.sent().isEmpty(); }));
    const NotificationRequest& shown = notifications.shown().front();
    EXPECT_EQ(shown.title, QStringLiteral("Dictation Error"));
    EXPECT_EQ(shown.body, QStringLiteral("The service could not polish the text."));
    EXPECT_TRUE(shown.defaultSound);
    EXPECT_EQ(duringPaste, QStringLiteral("unpolished text"));
}

TEST_F(PushToTalkControllerTest, AnEmptyResultDeliversNothing)
{
    settings.setMacDictationKey(MacDictationKey::fn);
    settings.setMacVoiceNoteShortcutEnabled(true);
    send(kLeftControl, kControlFlag);
    send(kFn, kFnFlag | kControlFlag);
    clock.advanceMs(1000);
    send(kFn, kControlFlag);
    waitForIdle();
    // The engine is still asked to finish; it is only the delivery that falls away when its text
    // is empty.
    EXPECT_EQ(engine->finishes, 1);
    EXPECT_TRUE(voiceNotes.isEmpty());
    EXPECT_TRUE(keys.sent().isEmpty());
}

// The pill stays in place a moment after the paste, while the target takes the text, so its
// frames do not compete with the paste; a new press is not held back meanwhile.
TEST_F(PushToTalkControllerTest, ThePillSlidesOutAMomentAfterThePaste)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("Hello from Zelm.");
    auto* panelEngine = new FakeDictationEngine;
    panelEngine->finalText = engine->finalText;
    // A second controller is needed because showsPanel is given at construction. Its own hub keeps
    // the fixture's controller from seeing the same keys, and its own engine keeps the counts
    // apart; clipboard, keys and clock are shared.
    FakeKeyHub panelHub;
    MacPushToTalkServices services = servicesWith(panelHub, trust);
    services.showsPanel = true;
    MacPushToTalk ptt(services, panelEngine);
    ptt.start();
    panelHub.sendGlobal(KeyEvent{KeyEvent::Type::flagsChanged, kRightCommand, kCommandFlag});
    QCoreApplication::processEvents();
    clock.advanceMs(1000);
    panelHub.sendGlobal(KeyEvent{KeyEvent::Type::flagsChanged, kRightCommand, 0});
    ASSERT_TRUE(waitUntil([&] { return !keys.sent().isEmpty(); }));
    ASSERT_NE(ptt.panel(), nullptr);
    // Two states part here: the controller's own says whether a dictation is still being taken,
    // the panel's whether the pill is still on screen.
    EXPECT_FALSE(ptt.orbVisible()) << "a new press may begin at once";
    EXPECT_TRUE(ptt.panel()->orbVisible()) << "the pill waits for the target";
    EXPECT_TRUE(waitUntil([&] { return !ptt.panel()->orbVisible(); }, 1s));
}

TEST_F(PushToTalkControllerTest, AReleaseWhileTheEngineStartsEndsTheDictationAndTheLateStartCancelsItself)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->holdStart = true;
    engine->finalText = QStringLiteral("never");

    send(kRightCommand, kCommandFlag);
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    EXPECT_FALSE(controller->orbVisible());
    EXPECT_EQ(engine->finishes, 0);

    // The start now completes for a dictation that is already over. It has to notice that and
    // cancel the engine, or recording would go on with no key held to end it.
    engine->releaseStart();
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine->recording) << "the microphone is not left open";
    EXPECT_EQ(engine->cancels, 1);
    waitForIdle();
    EXPECT_TRUE(keys.sent().isEmpty());
}

TEST_F(PushToTalkControllerTest, AReplacedDelayedFnStartIsCancelled)
{
    settings.setMacDictationKey(MacDictationKey::fn);
    settings.setMacVoiceNoteShortcutEnabled(true);
    send(kFn, kFnFlag);
    // The second press must replace the pending start, not add another. A first start left running
    // would fire later, with the key already up and no release to come that could end it.
    send(kFn, kFnFlag); // the second fn stand-in, or a repeated event
    send(kFn, 0);
    spin(250ms);
    EXPECT_EQ(engine->starts, 0);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::idle);

    // Held past the delay, fn starts a dictation for the active application.
    send(kFn, kFnFlag);
    EXPECT_TRUE(waitUntil([&] { return engine->starts == 1; }, 1s));
    EXPECT_EQ(controller->destination(), MacPushToTalk::Destination::activeApp);
}

TEST_F(PushToTalkControllerTest, KeysOfOtherCodesOrReleasesWithTheFlagStillSetDoNotEnd)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    // Both Command keys set the same flag, so the flag alone cannot tell them apart; the key code
    // must match as well.
    send(KeyCodes::kLeftCommand, kCommandFlag);
    EXPECT_EQ(engine->starts, 0) << "left Command is not the dictation key";
    send(kRightCommand, kCommandFlag);
    clock.advanceMs(1000);
    // An event with the right code is not enough to end the hold: the flag has to be gone too, as
    // in the next send.
    send(kRightCommand, kCommandFlag); // right Command up while left Command is still down
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::listening);
    send(kRightCommand, 0);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::polishing);
}

// The user speaks as the key goes down: the microphone is asked before the press shows anything.
TEST_F(PushToTalkControllerTest, ThePressAsksTheEngineToStartBeforeThePanelShows)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    // Left empty if the callback never runs, which then differs from both expected values.
    std::optional<MacPushToTalk::Phase> phaseAtStart;
    std::optional<bool> orbAtStart;
    // Runs inside the engine's start, so it sees the controller as it is before the press has
    // changed anything visible.
    engine->onStart = [&] {
        phaseAtStart = controller->phase();
        orbAtStart = controller->orbVisible();
    };
    send(kRightCommand, kCommandFlag);
    ASSERT_EQ(engine->starts, 1);
    EXPECT_EQ(phaseAtStart, MacPushToTalk::Phase::idle);
    EXPECT_EQ(orbAtStart, false);
    EXPECT_EQ(controller->phase(), MacPushToTalk::Phase::listening);
    EXPECT_TRUE(controller->orbVisible());
}

TEST_F(PushToTalkControllerTest, TheContextOfTheFrontmostApplicationGoesToFinishing)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("Dear Ann");
    frontmost.setFrontmost(FrontmostApp{QStringLiteral("org.mozilla.firefox"), 99, 8,
                                        QStringLiteral("Inbox - Gmail — Mozilla Firefox"), QStringLiteral("firefox")});
    send(kRightCommand, kCommandFlag);
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return engine->finishes == 1; }));
    EXPECT_EQ(engine->lastContext, HostAppContext::email);
}

// An application's accessibility may answer slower than the engine finishes: the text before the
// caret is asked for while the key is held, once, and joins the dictation after the release.
TEST_F(PushToTalkControllerTest, TheTextBeforeTheCaretIsReadWhileTheKeyIsHeld)
{
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("Hello from Zelm.");
    reader.setTextBeforeCaret(QStringLiteral("end."));
    send(kRightCommand, kCommandFlag);
    // By the time the hold has outlasted the shortest one the read must have been asked for; the
    // extra 150 ms leaves room for it to begin and answer. This waiting is done in real time,
    // without moving the fake clock.
    spin(std::chrono::milliseconds(MacPushToTalk::kShortestHoldMs + 150));
    EXPECT_EQ(reader.requestedProcesses(), QList<qint64>{4242});

    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return !keys.sent().isEmpty(); }));
    // The text before the caret closes with a full stop and the dictation begins with a letter, so
    // one space is put between them.
    EXPECT_EQ(duringPaste, QStringLiteral(" Hello from Zelm."));
    EXPECT_EQ(reader.requestedProcesses(), QList<qint64>{4242});

    // Another application has the focus at the release: its own text is read.
    waitForIdle();
    send(kRightCommand, kCommandFlag);
    spin(std::chrono::milliseconds(MacPushToTalk::kShortestHoldMs + 150));
    // The focus moves after the second read of 4242, so that answer no longer applies. The new
    // application's text is a line feed, after which no space is added; a leading space in the
    // paste would show that the old answer was used.
    frontmost.setFrontmost(FrontmostApp{QStringLiteral("org.example.other"), 5151, 9, QStringLiteral("Other"),
                                        QStringLiteral("other")});
    reader.setTextBeforeCaret(QStringLiteral("\n"));
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return keys.sent().size() == 2; }));
    EXPECT_EQ(duringPaste, QStringLiteral("Hello from Zelm."));
    EXPECT_EQ(reader.requestedProcesses(), (QList<qint64>{4242, 4242, 5151}));
}

// On a busy desktop an application's accessibility can take longer than a read's usual budget: a
// read begun during the hold still joins the dictation, while the paste waits for one that does
// not answer only that budget.
TEST_F(PushToTalkControllerTest, ASlowTextBeforeTheCaretStillJoinsButNeverHoldsThePaste)
{
    using std::chrono::milliseconds;
    settings.setMacDictationKey(MacDictationKey::rightCommand);
    engine->finalText = QStringLiteral("Hello from Zelm.");
    // One and a half budgets: a read dropped after the usual budget would lose the text, and the
    // leading space with it.
    reader.setTextBeforeCaret(QStringLiteral("end."), AccessibilityReader::kBudget * 3 / 2);
    send(kRightCommand, kCommandFlag);
    spin(milliseconds(MacPushToTalk::kShortestHoldMs) + AccessibilityReader::kBudget + milliseconds(50));
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return !keys.sent().isEmpty(); }));
    EXPECT_EQ(duringPaste, QStringLiteral(" Hello from Zelm."));

    waitForIdle();
    // An answer half a minute away. The paste must go out within kCaretReadLimit without it, and
    // the text then has no leading space, as when nothing is known of what stands before the
    // caret.
    reader.setTextBeforeCaret(QStringLiteral("end."), std::chrono::seconds(30));
    send(kRightCommand, kCommandFlag);
    spin(milliseconds(MacPushToTalk::kShortestHoldMs + 150));
    clock.advanceMs(1000);
    send(kRightCommand, 0);
    ASSERT_TRUE(waitUntil([&] { return keys.sent().size() == 2; }, MacPushToTalk::kCaretReadLimit));
    EXPECT_EQ(duringPaste, QStringLiteral("Hello from Zelm."));
}

TEST_F(PushToTalkControllerTest, MonitorsNeedTrustAndAreInstalledOnce)
{
    FakeKeyHub otherHub;
    FakeAccessibilityTrust untrusted;
    untrusted.setTrusted(false);
    auto* otherEngine = new FakeDictationEngine;
    MacPushToTalk ptt(servicesWith(otherHub, untrusted), otherEngine);
    // Authorization is asked from the event loop, so the fixture's request is let through first;
    // otherwise it could be counted among the three expected below.
    spin(10ms); // the fixture's own start asks too
    const int requestsBefore = notifications.authorizationRequests();

    ptt.start();
    EXPECT_FALSE(ptt.monitorsInstalled());
    EXPECT_EQ(otherHub.monitorCount(), 0);
    untrusted.setTrusted(true);
    ptt.start();
    ptt.start();
    EXPECT_TRUE(ptt.monitorsInstalled());
    EXPECT_EQ(otherHub.monitorCount(), 2);
    // Three starts give three requests: the untrusted one asks as well, although it installs no
    // monitor.
    EXPECT_TRUE(waitUntil([&] { return notifications.authorizationRequests() == requestsBefore + 3; }))
        << "asked at every start, from the event loop";
    // Once the monitors are there, the engine readies itself for the first press, once.
    EXPECT_EQ(otherEngine->prepares, 0) << "not in the middle of the launch";
    ASSERT_TRUE(waitUntil([&] { return otherEngine->prepares > 0; }, 10s));
    // Leaves time for a second preparation to show itself, since start was called twice with
    // trust.
    spin(200ms);
    EXPECT_EQ(otherEngine->prepares, 1);

    // The first request goes to the system's trust prompt; the second opens the settings page
    // instead, so the prompt count stays at one.
    ptt.requestAccessibility();
    EXPECT_EQ(untrusted.requestCount(), 1);
    EXPECT_TRUE(openedAnchors.isEmpty());
    ptt.requestAccessibility();
    EXPECT_EQ(untrusted.requestCount(), 1);
    EXPECT_EQ(openedAnchors, QStringList{QStringLiteral("Privacy_Accessibility")});
}

} // namespace
} // namespace zelm
