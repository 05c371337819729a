/*
 * Drives MacTranslationManager and its panel from the key press to the paste, with fakes in place
 * of the system services. A press makes the manager read the selection, through accessibility
 * first and through a synthetic copy when that yields only blanks; then the panel opens, and a
 * picked language sends the text to the scripted translator, whose answer is pasted through the
 * clipboard. The fixture plays the application: a sent "copy" puts its selection on the clipboard,
 * and a sent "paste" records what the clipboard holds at that moment. Reads, pastes and restores
 * can finish later than the call that began them, so tests use waitUntil for a state that must
 * come and spin for one that must not.
 */
#include "common/run_task.h"
#include "common/screenshot_folder.h"
#include "desktop/mac_translation_manager.h"
#include "desktop/translation_panel.h"
#include "platform/accessibility/accessibility_reader.h"
#include "platform/accessibility/accessibility_trust.h"
#include "platform/accessibility/fake_accessibility_reader.h"
#include "platform/accessibility/fake_accessibility_trust.h"
#include "platform/clipboard/memory_clipboard.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/frontmost/fake_frontmost_application.h"
#include "platform/frontmost/frontmost_application.h"
#include "platform/input_synthesis/fake_synthetic_keys.h"
#include "platform/keys/fake_key_hub.h"
#include "platform/language/fake_language_identifier.h"
#include "platform/language/language_identifier.h"
#include "settings/app_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <qcorotimer.h>

#include "desktop/clipboard_samples.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <deque>

namespace zelm {
namespace {

using namespace std::chrono_literals;
using test::spin;
using test::waitUntil;

constexpr quint64 kOption = ModifierFlags::kOption;
constexpr quint64 kControl = ModifierFlags::kControl;
constexpr quint64 kCommand = ModifierFlags::kCommand;
constexpr quint64 kShift = ModifierFlags::kShift;

KeyEvent keyDown(quint16 keyCode, quint64 flags, bool repeat = false)
{
    return KeyEvent{KeyEvent::Type::keyDown, keyCode, flags, repeat, 0};
}

// A modifier key sends this same type for press and release, and only the flags tell them apart:
// kRightOption with kOption is a press, with 0 a release.
KeyEvent flagsChanged(quint16 keyCode, quint64 flags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, keyCode, flags, false, 0};
}

// The snapshot carries no image, unlike test::textAndImage, which the restore tests use to see
// that more than the text comes back.
ClipboardSnapshot plainText(const QString& text)
{
    ClipboardSnapshot snapshot;
    snapshot.formats.append({QStringLiteral("text/plain"), text.toUtf8()});
    return snapshot;
}

// The remote translation, answering from a script after a delay of its own.
struct FakeTranslator {
    // A default Answer has no text and no delay, which stands for a translation that failed at
    // once.
    struct Answer {
        std::optional<QString> text;
        std::chrono::milliseconds delay{0};
    };
    // One answer is taken from the front for each request. An empty queue is allowed and gives the
    // default Answer, so a test that expects success must queue its text first.
    std::deque<Answer> answers;
    QList<QPair<QString, QString>> requests;

    MacTranslationServices::Translate function()
    {
        // QCoro tasks start running when called, so the request is recorded and its answer taken
        // before the caller gets the task back. Answers are therefore matched to the order of the
        // calls, even when a later one has the shorter delay. The lambda uses this object by
        // pointer, so the translator has to outlive the function.
        return [this](QString text, QString target) -> QCoro::Task<std::optional<QString>> {
            requests.append({text, target});
            // The answer is copied because pop_front destroys the queue's element, while the
            // coroutine still needs the delay and the text after it.
            const Answer answer = answers.empty() ? Answer{} : answers.front();
            if (!answers.empty())
                answers.pop_front();
            // Without a delay no timer is awaited, and the coroutine finishes inside the call.
            if (answer.delay.count() > 0) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(answer.delay);
                co_await timer;
            }
            co_return answer.text;
        };
    }
};

class TranslationManagerTest : public ::testing::Test {
protected:
    TranslationManagerTest()
        : settings(suites)
    {
        frontmost.setFrontmost(FrontmostApp{QStringLiteral("org.example.editor"), 4242, 7, QStringLiteral("Notes"),
                                            QStringLiteral("editor")});
        keys.setOnSend([this](const QString& what) {
            // With no applicationSelection the copy leaves the clipboard untouched, as in an
            // application where nothing is selected.
            if (what == QLatin1String("copy") && applicationSelection)
                clipboard.userCopies(plainText(*applicationSelection));
            if (what == QLatin1String("paste")) {
                // The text is kept here because the user's clipboard comes back after the paste,
                // when the translation can no longer be read from it. The fetch then plays the
                // application's own read.
                duringPaste = clipboard.text();
                clipboard.fetch(frontmost.frontmost()->fetcher());
            }
        });
        // The manager is built but not started, so no monitor or grab exists yet. Tests that send
        // keys through the hub call start() themselves; the others use open().
        manager = std::make_unique<MacTranslationManager>(services());
    }

    MacTranslationServices services()
    {
        // Each call returns a fresh struct pointing at the fixture's fakes, so a test can change
        // one field and build another manager from it, as is done with localeName for the panel
        // without languages.
        MacTranslationServices services;
        services.settings = &settings;
        services.defaults = &suites.standard();
        services.keyHub = &hub;
        services.trust = &trust;
        services.frontmost = &frontmost;
        services.accessibility = &reader;
        services.clipboard = &clipboard;
        services.keys = &keys;
        services.languageIdentifier = &identifier;
        services.translate = translator.function();
        services.localeName = QStringLiteral("en_US");
        services.giveBack = {50ms, 5s};
        return services;
    }

    // Presses the shortcut through the grab and waits for the panel to open.
    void open()
    {
        // toggle() returns before the selection has been read, hence the wait. ASSERT_TRUE leaves
        // the function without a value, so this helper has to stay void.
        manager->toggle();
        ASSERT_TRUE(waitUntil([&] { return manager->notchVisible(); }, 3s));
    }

    // The order of these members matters. settings is built from suites, and manager, which holds
    // pointers to the fakes, comes last so that it is destroyed first.
    MemoryDefaultsSuites suites;
    AppSettings settings;
    FakeKeyHub hub;
    FakeAccessibilityTrust trust;
    FakeFrontmostApplication frontmost;
    FakeAccessibilityReader reader;
    MemoryClipboard clipboard;
    FakeSyntheticKeys keys;
    FakeLanguageIdentifier identifier;
    FakeTranslator translator;
    // This is what the application would copy, kept apart from what reader reports through
    // accessibility. A test can thus make one source fail and the other succeed.
    std::optional<QString> applicationSelection;
    QString duringPaste;
    std::unique_ptr<MacTranslationManager> manager;
};

// --- Shortcut tests ---

TEST(TranslationShortcut, TapAndMonitorTestsDifferOnlyForControlWithOptionT)
{
    // tap is the expected answer for the event that is swallowed, monitor the one for the event
    // that is only observed.
    struct Case {
        const char* name;
        MacTranslationKey key;
        KeyEvent event;
        bool tap;
        bool monitor;
    };
    // Option-T tolerates an extra Shift but no Command, and an extra Control only in the monitor.
    // Command-Shift-T tolerates both other modifiers. The Option-Control pair asks only for the
    // two flags, so even the A key matches while both are held.
    const Case cases[] = {
        {"Option-T", MacTranslationKey::optionT, keyDown(KeyCodes::kT, kOption), true, true},
        {"Option-Shift-T", MacTranslationKey::optionT, keyDown(KeyCodes::kT, kOption | kShift), true, true},
        {"Control-Option-T", MacTranslationKey::optionT, keyDown(KeyCodes::kT, kOption | kControl), false, true},
        {"Command-Option-T", MacTranslationKey::optionT, keyDown(KeyCodes::kT, kOption | kCommand), false, false},
        {"plain T", MacTranslationKey::optionT, keyDown(KeyCodes::kT, 0), false, false},
        {"Option-T key up", MacTranslationKey::optionT, KeyEvent{KeyEvent::Type::keyUp, KeyCodes::kT, kOption, false, 0}, false, false},
        {"Command-Shift-T", MacTranslationKey::cmdShiftT, keyDown(KeyCodes::kT, kCommand | kShift), true, true},
        {"Command-Shift-Option-Control-T", MacTranslationKey::cmdShiftT,
         keyDown(KeyCodes::kT, kCommand | kShift | kOption | kControl), true, true},
        {"Command-T", MacTranslationKey::cmdShiftT, keyDown(KeyCodes::kT, kCommand), false, false},
        {"right Option down", MacTranslationKey::rightOption, flagsChanged(KeyCodes::kRightOption, kOption), true, true},
        {"right Option up", MacTranslationKey::rightOption, flagsChanged(KeyCodes::kRightOption, 0), false, false},
        {"left Option down", MacTranslationKey::rightOption, flagsChanged(KeyCodes::kLeftOption, kOption), false, false},
        {"Option then Control", MacTranslationKey::optionControl, flagsChanged(KeyCodes::kLeftControl, kOption | kControl), true, true},
        {"a key with both held", MacTranslationKey::optionControl, keyDown(KeyCodes::kA, kOption | kControl), true, true},
        {"Option alone", MacTranslationKey::optionControl, flagsChanged(KeyCodes::kLeftOption, kOption), false, false},
    };
    for (const Case& c : cases) {
        // The tap test takes the stored name and the monitor test the parsed key. That is why a
        // name the settings do not know can stop the grab and still leave the monitor working.
        EXPECT_EQ(MacTranslationManager::tapTest(caseName(c.key), c.event), c.tap) << c.name;
        EXPECT_EQ(MacTranslationManager::monitorTest(c.key, c.event), c.monitor) << c.name;
    }
    // The stored name is compared exactly: "optiont" is not "optionT".
    EXPECT_FALSE(MacTranslationManager::tapTest(QStringLiteral("optiont"), keyDown(KeyCodes::kT, kOption)));
}

TEST(TranslationShortcut, DigitsCountPositionsOnTheMainRowOnly)
{
    // The codes do not rise with the digits: 23 stands before 22, and 28 before 25. The index
    // therefore cannot be had by subtracting 18; code 23 has to give 4 and code 22 has to give 5.
    const quint16 codes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(MacTranslationManager::translationDigitIndex(codes[i]), std::optional<int>(i));
    // 24 and 27 lie between the smallest and the largest digit code, so a plain range check would
    // wrongly accept them.
    for (quint16 other : {quint16(29), quint16(27), quint16(24), quint16(83), KeyCodes::kT})
        EXPECT_EQ(MacTranslationManager::translationDigitIndex(other), std::nullopt) << other;
}

TEST_F(TranslationManagerTest, StartInstallsEachHookOnceAndOnlyWhenTrusted)
{
    // Trust is asked for at each start(), so a refused first call installs nothing and does not
    // prevent a later one from doing so.
    trust.setTrusted(false);
    manager->start();
    EXPECT_FALSE(manager->globalMonitorInstalled());
    EXPECT_EQ(hub.grabCount(), 0);

    trust.setTrusted(true);
    for (int i = 0; i < 10; ++i)
        manager->start();
    EXPECT_TRUE(manager->globalMonitorInstalled());
    EXPECT_TRUE(manager->eventTapInstalled());
    EXPECT_TRUE(manager->localMonitorInstalled());
    // The two monitors are the global and the local one; ten more starts must not add to them.
    EXPECT_EQ(hub.monitorCount(), 2);
    EXPECT_EQ(hub.grabCount(), 1);
    // A KeyShortcut lists the key, the modifiers that must be held and those that may be held
    // besides. Here Option is required and Shift is tolerated, in line with the tap test.
    EXPECT_EQ(hub.swallowedShortcuts(), (QList<KeyShortcut>{{KeyCodes::kT, kOption, kShift}}));
}

TEST_F(TranslationManagerTest, AGrabHeldByTheDesktopLeavesTheMonitorAndIsTriedAgain)
{
    // Without the grab the local monitor is left out as well, yet the global one is enough to open
    // the panel.
    hub.setGrabSucceeds(false);
    manager->start();
    EXPECT_TRUE(manager->globalMonitorInstalled());
    EXPECT_FALSE(manager->eventTapInstalled());
    EXPECT_FALSE(manager->localMonitorInstalled());
    hub.sendGlobal(keyDown(KeyCodes::kT, kOption));
    ASSERT_TRUE(waitUntil([&] { return manager->notchVisible(); }, 3s));

    hub.setGrabSucceeds(true);
    // The second start() adds only what is missing. The global monitor stays as it was, so the
    // count ends at two and not three.
    manager->start();
    EXPECT_TRUE(manager->eventTapInstalled());
    EXPECT_TRUE(manager->localMonitorInstalled());
    EXPECT_EQ(hub.monitorCount(), 2);
}

TEST_F(TranslationManagerTest, TheGrabFollowsTheStoredShortcut)
{
    manager->start();
    // The raw value is a QVariant because the store can hold a type other than a string, as the
    // integer case shows.
    struct Case {
        QVariant raw;
        QList<KeyShortcut> grabbed;
    };
    // An unknown name or a value of the wrong type grabs nothing, whereas a missing value means
    // the default Option-T. The Option-Control pair has no key of its own, so its entry carries
    // kUnknown and only the modifiers.
    const Case cases[] = {
        {QStringLiteral("cmdShiftT"), {{KeyCodes::kT, kCommand | kShift, kOption | kControl}}},
        {QStringLiteral("rightOption"), {{KeyCodes::kRightOption, kOption, kShift | kControl | kCommand}}},
        {QStringLiteral("optionControl"), {{KeyCodes::kUnknown, kControl | kOption, kShift | kCommand}}},
        {QStringLiteral("F13"), {}},
        {qint64(3), {}},
        {QVariant(), {{KeyCodes::kT, kOption, kShift}}},
    };
    for (const Case& c : cases) {
        if (c.raw.isValid())
            suites.standard().set(QStringLiteral("macTranslationKey"), c.raw);
        else
            suites.standard().remove(QStringLiteral("macTranslationKey"));
        // The manager is started once, before the loop. Each change in the store has to reach the
        // grab without another start(), and may take a moment to do so.
        ASSERT_TRUE(waitUntil([&] { return hub.swallowedShortcuts() == c.grabbed; }, 2s)) << c.raw.toString().toStdString();
    }
    // Only a Boolean false switches it off.
    suites.standard().set(QStringLiteral("macTranslationShortcutEnabled"), QStringLiteral("no"));
    // Nothing is supposed to change here, so waiting for a condition would return at once; the
    // pause gives a wrong change time to show.
    spin(50ms);
    EXPECT_EQ(hub.swallowedShortcuts().size(), 1);
    suites.standard().set(QStringLiteral("macTranslationShortcutEnabled"), false);
    EXPECT_TRUE(waitUntil([&] { return hub.swallowedShortcuts().isEmpty(); }, 2s));
}

TEST_F(TranslationManagerTest, TheSwallowedShortcutTogglesOncePerPress)
{
    manager->start();
    reader.setSelectedText(QStringLiteral("Guten Morgen"));
    int shown = 0;
    // Counting selectionShown tells openings apart from visibility alone: a panel that opened,
    // closed and opened again would look right but count two.
    QObject::connect(manager.get(), &MacTranslationManager::selectionShown, [&] { ++shown; });
    hub.sendSwallowed(keyDown(KeyCodes::kT, kOption));
    // A held key keeps sending repeats. If each of them toggled, the panel would open and close by
    // turns, so only the first press may count.
    for (int i = 0; i < 5; ++i)
        hub.sendSwallowed(keyDown(KeyCodes::kT, kOption, /*repeat=*/true));
    ASSERT_TRUE(waitUntil([&] { return manager->notchVisible(); }, 3s));
    spin(100ms);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(manager->currentSelectedText(), QStringLiteral("Guten Morgen"));

    // A new press without the repeat mark closes the open panel, and closing must not raise the
    // count.
    hub.sendSwallowed(keyDown(KeyCodes::kT, kOption));
    ASSERT_TRUE(waitUntil([&] { return !manager->notchVisible(); }, 3s));
    EXPECT_EQ(shown, 1);
}

TEST_F(TranslationManagerTest, AnUnknownStoredShortcutStillWorksThroughTheMonitor)
{
    suites.standard().set(QStringLiteral("macTranslationKey"), QStringLiteral("F13"));
    // These settings are built after the unknown name was stored. They fall back to optionT, while
    // the grab goes by the stored name and stays empty.
    AppSettings reread(suites);
    manager = std::make_unique<MacTranslationManager>([&] {
        auto s = services();
        s.settings = &reread;
        return s;
    }());
    manager->start();
    EXPECT_TRUE(hub.swallowedShortcuts().isEmpty());
    EXPECT_EQ(reread.macTranslationKey(), MacTranslationKey::optionT);
    // Control-Option-T is the combination that the monitor accepts and the tap test refuses, so it
    // shows which of the two opened the panel.
    hub.sendGlobal(keyDown(KeyCodes::kT, kOption | kControl));
    EXPECT_TRUE(waitUntil([&] { return manager->notchVisible(); }, 3s));

    // Switched off in the settings: the monitor ignores the keys.
    manager->dismiss();
    reread.setMacTranslationShortcutEnabled(false);
    hub.sendGlobal(keyDown(KeyCodes::kT, kOption));
    // The panel is already closed, so the test has to give an unwanted opening time to happen
    // before it looks.
    spin(200ms);
    EXPECT_FALSE(manager->notchVisible());
}

TEST_F(TranslationManagerTest, PanelKeysAreTakenOnlyWhileItIsOpen)
{
    // "xx" is not in the language table and takes no digit, so 1, 2 and 3 stand for English,
    // German and French.
    settings.setEnabledTranslationLanguages({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("xx"),
                                             QStringLiteral("fr")});
    manager->start();
    // sendLocal returns true when the event is passed on and false when the manager takes it.
    EXPECT_TRUE(hub.sendLocal(keyDown(KeyCodes::kEscape, 0))) << "Escape passes while the panel is closed";
    reader.setSelectedText(QStringLiteral("Bonjour"));
    translator.answers.push_back({QStringLiteral("Hallo"), 0ms});
    open();
    // Escape and the digits of the three known languages.
    const QList<KeyShortcut> grabbed = hub.swallowedShortcuts();
    // The five are the shortcut itself, Escape and three digits. Code 20 is the third digit and is
    // grabbed; code 21 is the fourth and has no language.
    EXPECT_EQ(grabbed.size(), 5);
    EXPECT_TRUE(grabbed.contains(KeyShortcut{KeyCodes::kEscape, 0, 0}));
    EXPECT_TRUE(grabbed.contains(KeyShortcut{20, 0, 0}));
    EXPECT_FALSE(grabbed.contains(KeyShortcut{21, 0, 0}));

    EXPECT_TRUE(hub.sendLocal(keyDown(21, 0))) << "a fourth digit with three languages passes";
    // The digit 2 is German: the second known enabled language.
    hub.sendSwallowed(keyDown(19, 0));
    // The checks below do not wait again: once the panel is gone, the request must have been made
    // and the paste sent.
    ASSERT_TRUE(waitUntil([&] { return !manager->notchVisible(); }, 3s));
    ASSERT_EQ(translator.requests.size(), 1);
    EXPECT_EQ(translator.requests[0], (QPair<QString, QString>{QStringLiteral("Bonjour"), QStringLiteral("de")}));
    EXPECT_EQ(duringPaste, QStringLiteral("Hallo"));
    EXPECT_TRUE(waitUntil([&] { return hub.swallowedShortcuts().size() == 1; }, 2s)) << "the panel keys are let go";

    open();
    // Escape closes the panel within the call, so its visibility is checked without a wait.
    EXPECT_FALSE(hub.sendLocal(keyDown(KeyCodes::kEscape, 0)));
    EXPECT_FALSE(manager->notchVisible());
}

// --- Flow ---

TEST_F(TranslationManagerTest, OfferedLanguagesAreDefaultDetectedThenEnabledEachOnce)
{
    const auto lang = [](const char* code) { return TranslationLanguage::lookup(QString::fromLatin1(code)); };
    struct Case {
        const char* name;
        std::optional<TranslationLanguage> defaultLanguage;
        std::optional<TranslationLanguage> source;
        QStringList enabled;
        QStringList codes;
    };
    // The first place a language earns is the one it keeps. With German as both default and source
    // and "en", "de", "fr" enabled, the result is de, en, fr. Codes are matched exactly, so "EN"
    // is dropped just as "xx" is.
    const Case cases[] = {
        {"Polish, English selection", lang("pl"), lang("en"), {"en", "de"}, {"pl", "en", "de"}},
        {"German twice", lang("de"), lang("de"), {"en", "de", "fr"}, {"de", "en", "fr"}},
        {"nothing enabled", lang("pl"), lang("en"), {}, {"pl", "en"}},
        {"unknown codes left out", std::nullopt, std::nullopt, {"xx", "it", "EN"}, {"it"}},
        {"nothing at all", std::nullopt, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        QStringList codes;
        for (const auto& language : MacTranslationManager::offeredLanguages(c.defaultLanguage, c.source, c.enabled))
            codes.append(language.code);
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    // The region is cut off after a hyphen or an underscore, and Norwegian Bokmål maps to the
    // table's "no". A language without an entry gives nothing, but an empty name gives Polish, so
    // the two must be kept apart.
    EXPECT_EQ(MacTranslationManager::translationLanguageForLocale(QStringLiteral("pl-PL")), lang("pl"));
    EXPECT_EQ(MacTranslationManager::translationLanguageForLocale(QStringLiteral("pt_BR")), lang("pt"));
    EXPECT_EQ(MacTranslationManager::translationLanguageForLocale(QStringLiteral("nb-NO")), lang("no"));
    EXPECT_EQ(MacTranslationManager::translationLanguageForLocale(QStringLiteral("ga-IE")), std::nullopt);
    EXPECT_EQ(MacTranslationManager::translationLanguageForLocale(QString()), lang("pl"));
}

TEST_F(TranslationManagerTest, OpensWithTheDictationAndSelectionLanguages)
{
    // The dictation language pl-PL becomes the first offer, Polish. English comes second as the
    // detected language and is not repeated for being enabled, which leaves German third.
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("pl-PL"))});
    settings.setEnabledTranslationLanguages({QStringLiteral("en"), QStringLiteral("de")});
    reader.setSelectedText(QStringLiteral("  Good morning, everyone.  "));
    identifier.setAnswer(QStringLiteral("en"));
    open();
    EXPECT_EQ(manager->currentSelectedText(), QStringLiteral("  Good morning, everyone.  ")) << "kept untrimmed";
    EXPECT_EQ(identifier.lastText(), QStringLiteral("  Good morning, everyone.  "));
    QStringList codes;
    for (const auto& language : manager->offeredLanguages())
        codes.append(language.code);
    EXPECT_EQ(codes, (QStringList{"pl", "en", "de"}));
    // A copy would touch the user's clipboard, so it is kept for selections that accessibility
    // cannot give.
    EXPECT_TRUE(keys.sent().isEmpty()) << "no copy when the selection could be read";

    // A language nobody has falls back to the user's locale.
    manager->dismiss();
    identifier.setAnswer(QStringLiteral("zz"));
    open();
    EXPECT_EQ(manager->sourceLanguage(), TranslationLanguage::lookup(QStringLiteral("en")));

    // Tags the table lists under another code are still the selection's language.
    const std::pair<const char*, const char*> tags[] = {
        {"zh-Hant", "zh"}, {"zh-Hans", "zh"}, {"zh", "zh"}, {"nb", "no"}, {"nn", "no"}, {"no", "no"}, {"he", "he"},
        {"iw", "he"}, {"pt-BR", "pt"}, {"sr-Latn", "sr"},
    };
    for (const auto& [tag, code] : tags) {
        // The panel has to be closed first, because toggle() on an open one would close it instead
        // of reading again.
        manager->dismiss();
        identifier.setAnswer(QString::fromLatin1(tag));
        open();
        EXPECT_EQ(manager->sourceLanguage(), TranslationLanguage::lookup(QString::fromLatin1(code))) << tag;
    }
}

TEST_F(TranslationManagerTest, PickingTranslatesPastesOverTheSelectionAndCloses)
{
    reader.setSelectedText(QStringLiteral("  Dzień dobry "));
    // The 30ms keep the request running long enough for the translating state to be seen between
    // the call and runTask.
    translator.answers.push_back({QStringLiteral("Good morning"), 30ms});
    // The clipboard starts with text and an image, so a restore that brought back only the text
    // would fail the last check.
    clipboard.userCopies(test::textAndImage(QStringLiteral("before")));
    open();
    auto task = manager->translate(*TranslationLanguage::lookup(QStringLiteral("en")));
    EXPECT_TRUE(manager->isTranslating());
    EXPECT_EQ(manager->targetLanguageName(), QStringLiteral("English"));
    test::runTask(std::move(task));
    ASSERT_EQ(translator.requests.size(), 1);
    EXPECT_EQ(translator.requests[0], (QPair<QString, QString>{QStringLiteral("  Dzień dobry "), QStringLiteral("en")}));
    // The only key sent is the paste, since the selection came from accessibility and needed no
    // copy.
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("paste")});
    EXPECT_EQ(duringPaste, QStringLiteral("Good morning"));
    EXPECT_FALSE(manager->notchVisible());
    EXPECT_FALSE(manager->isTranslating());
    // The clipboard is given back some time after the panel closes, so this check has to wait.
    ASSERT_TRUE(waitUntil([&] { return clipboard.text() == QStringLiteral("before"); }, 2s));
    EXPECT_FALSE(clipboard.snapshot().image.isNull());
}

TEST_F(TranslationManagerTest, EmptySelectionAndFailuresShowTheirMessages)
{
    // Neither accessibility nor the application has a selection. The panel opens all the same, and
    // the message comes only when a language is picked, before a request is made.
    reader.setSelectedText(std::nullopt);
    open();
    EXPECT_EQ(manager->currentSelectedText(), QString());
    test::runTask(manager->translate(*TranslationLanguage::lookup(QStringLiteral("de"))));
    EXPECT_EQ(manager->errorMessage(), std::optional<QString>(QStringLiteral("Select text first")));
    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_FALSE(manager->isTranslating());

    manager->dismiss();
    EXPECT_EQ(manager->errorMessage(), std::nullopt);
    reader.setSelectedText(QStringLiteral("Hello"));
    open();
    // An answer without text is a failed translation: the panel stays open with the message, and
    // nothing is pasted over the selection.
    translator.answers.push_back({std::nullopt, 0ms});
    test::runTask(manager->translate(*TranslationLanguage::lookup(QStringLiteral("de"))));
    EXPECT_EQ(manager->errorMessage(), std::optional<QString>(QStringLiteral("Translation failed. Check connection.")));
    EXPECT_TRUE(manager->notchVisible());
    EXPECT_FALSE(manager->isTranslating());
    // The list cannot be expected to be empty here, since the first open() fell back to a copy.
    EXPECT_FALSE(keys.sent().contains(QStringLiteral("paste")));
}

TEST_F(TranslationManagerTest, LateAnswersAreNeverPasted)
{
    reader.setSelectedText(QStringLiteral("Hello"));
    // Dismissed while the request runs.
    translator.answers.push_back({QStringLiteral("Hallo"), 150ms});
    open();
    auto first = manager->translate(*TranslationLanguage::lookup(QStringLiteral("de")));
    manager->dismiss();
    // The task is run to its end after the dismissal, so that the answer really arrives and has
    // its chance to be pasted.
    test::runTask(std::move(first));
    EXPECT_TRUE(keys.sent().isEmpty());
    EXPECT_FALSE(manager->notchVisible());

    // A newer language picked while the first request runs: only its answer lands.
    translator.answers.push_back({QStringLiteral("Hallo"), 200ms});
    // The newer request answers after 10ms and the older after 200ms, so the stale German text
    // arrives last and would win if answers were not tied to the latest pick.
    translator.answers.push_back({QStringLiteral("Bonjour"), 10ms});
    open();
    auto german = manager->translate(*TranslationLanguage::lookup(QStringLiteral("de")));
    auto french = manager->translate(*TranslationLanguage::lookup(QStringLiteral("fr")));
    test::runTask(std::move(french));
    // The older task is finished too before the keys are counted; otherwise its paste could come
    // after the check.
    test::runTask(std::move(german));
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("paste")});
    EXPECT_EQ(duringPaste, QStringLiteral("Bonjour"));
}

TEST_F(TranslationManagerTest, TheCopyFallbackGivesTheUsersClipboardBack)
{
    clipboard.userCopies(test::textAndImage(QStringLiteral("before")));
    // Accessibility has only blanks: the copy is used.
    reader.setSelectedText(QStringLiteral(" \n "));
    // The copied text differs from the earlier clipboard and from the translation, so each check
    // below can tell which of the three it found.
    applicationSelection = QStringLiteral("Dobranoc");
    translator.answers.push_back({QStringLiteral("Good night"), 0ms});
    open();
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("copy")});
    EXPECT_EQ(manager->currentSelectedText(), QStringLiteral("Dobranoc"));
    test::runTask(manager->translate(*TranslationLanguage::lookup(QStringLiteral("en"))));
    EXPECT_EQ(duringPaste, QStringLiteral("Good night"));
    // The clipboard goes from "before" to "Dobranoc" to "Good night". It must return to what it
    // held before the copy, not to what it held before the paste.
    ASSERT_TRUE(waitUntil([&] { return clipboard.text() == QStringLiteral("before"); }, 2s))
        << "not the copied selection: " << clipboard.text().toStdString();
    EXPECT_FALSE(clipboard.snapshot().image.isNull());

    // Closed without a translation: back at once.
    keys.setOnSend([this](const QString& what) {
        // This hook replaces the fixture's own and leaves pastes alone, since the rest of the test
        // only opens and closes the panel.
        if (what == QLatin1String("copy"))
            clipboard.userCopies(plainText(QStringLiteral("Dobranoc")));
    });
    open();
    EXPECT_EQ(clipboard.text(), QStringLiteral("Dobranoc"));
    manager->dismiss();
    // Closing without a paste restores within dismiss(), because no application still has to read
    // the clipboard. The check therefore does not wait.
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
    EXPECT_FALSE(clipboard.snapshot().image.isNull());

    // The user copied something else while the panel was open: that stays.
    open();
    // The manager may put the old content back only while the clipboard still holds its own copy;
    // otherwise the user's newer text would be lost.
    clipboard.userCopies(plainText(QStringLiteral("mine")));
    manager->dismiss();
    EXPECT_EQ(clipboard.text(), QStringLiteral("mine"));
}

// The application that made the copy pastes its own copy again while it still believes it owns
// the clipboard; it learns otherwise when it asks the new owner for its formats, a moment after
// each change of owner.
TEST_F(TranslationManagerTest, ThePasteWaitsUntilTheCopyingApplicationSawTheClipboardGoBack)
{
    // The second case keeps the application silent: the manager then has to stop waiting and paste
    // anyway.
    struct Case {
        const char* name;
        bool applicationAsks;
    };
    for (const Case& c : {Case{"asks for the formats", true}, Case{"never asks", false}}) {
        SCOPED_TRACE(c.name);
        clipboard.userCopies(plainText(QStringLiteral("before")));
        reader.setSelectedText(QStringLiteral(" \n "));
        applicationSelection = QStringLiteral("Dobranoc");
        translator.answers.push_back({QStringLiteral("Good night"), 0ms});
        // This becomes true once the application has learned that "before" is back on the
        // clipboard, and false again when it learns of a later change.
        bool noticed = false;
        // Starting from the present text makes the watcher react to changes only, not to what was
        // there before the shortcut.
        QString seen = clipboard.text();
        // Questions still on their way die with the case.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!c.applicationAsks || clipboard.text() == seen)
                return;
            seen = clipboard.text();
            // Its own copy is no news to it.
            if (seen == applicationSelection)
                return;
            // The value is settled now and captured by copy, because the clipboard may change
            // again during the 40ms before the question is asked.
            const bool givenBack = seen == QLatin1String("before");
            QTimer::singleShot(40ms, &watch, [&, givenBack] {
                noticed = givenBack;
                // The signal names the frontmost application as the one that asked, which is what
                // the manager's wait depends on.
                Q_EMIT clipboard.asked(ClipboardAsker::of(frontmost.frontmost()->fetcher()));
            });
        });
        watch.start(1ms);
        open();
        // An empty optional means no paste came, which is a different failure from a paste that
        // came too early.
        std::optional<bool> noticedAtPaste;
        // The hook is set after open(), because the copy in open() still needs the fixture's hook
        // to put "Dobranoc" on the clipboard.
        keys.setOnSend([&](const QString& what) {
            if (what == QLatin1String("paste")) {
                noticedAtPaste = noticed;
                duringPaste = clipboard.text();
            }
        });
        test::runTask(manager->translate(*TranslationLanguage::lookup(QStringLiteral("en"))));
        ASSERT_TRUE(noticedAtPaste.has_value()) << "no paste";
        // When the application asks, the paste must come after it has noticed. When it stays
        // silent, the paste still comes, with noticed left false.
        EXPECT_EQ(*noticedAtPaste, c.applicationAsks);
        EXPECT_EQ(duringPaste, QStringLiteral("Good night"));
        // The hook above refers to variables of this pass through the loop, so it is replaced
        // before they go out of scope. The next case needs a working copy as well.
        keys.setOnSend([this](const QString& what) {
            if (what == QLatin1String("copy") && applicationSelection)
                clipboard.userCopies(plainText(*applicationSelection));
        });
    }
}

TEST_F(TranslationManagerTest, ACopyThatFindsNothingPutsTheClipboardBackAndShowsTheHint)
{
    clipboard.userCopies(test::textAndImage(QStringLiteral("before")));
    // applicationSelection is empty too, so the copy is sent but nothing arrives on the clipboard.
    reader.setSelectedText(std::nullopt);
    open();
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("copy")});
    EXPECT_EQ(manager->currentSelectedText(), QString());
    // There is no wait here: by the time the panel is visible, the earlier content must already be
    // in place.
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
    EXPECT_FALSE(clipboard.snapshot().image.isNull());
    ASSERT_NE(manager->panel(), nullptr);
    EXPECT_TRUE(manager->panel()->view()->showsEmptySelectionHint());
}

// Every press opens a panel: one pressed while the first is still reading is answered by that
// read's panel, with one copy, not by a second read fighting the first over the clipboard.
TEST_F(TranslationManagerTest, ASecondPressWhileReadingIsAnsweredByTheOnePanel)
{
    reader.setSelectedText(std::nullopt);
    applicationSelection = QStringLiteral("Hola");
    clipboard.userCopies(plainText(QStringLiteral("before")));
    int shown = 0;
    QObject::connect(manager.get(), &MacTranslationManager::selectionShown, [&] { ++shown; });
    keys.holdKeyFor(3); // the shortcut's key is still down: the copy waits for it
    manager->toggle();
    // The second press comes while no panel is visible yet, so visibility alone cannot tell the
    // manager that a read is under way.
    manager->toggle();
    ASSERT_TRUE(waitUntil([&] { return manager->notchVisible(); }, 3s));
    // A second read would open its panel later than the first, so the count is taken only after
    // this pause.
    spin(200ms);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(manager->currentSelectedText(), QStringLiteral("Hola"));
    EXPECT_EQ(keys.sent(), QStringList{QStringLiteral("copy")});
    manager->dismiss();
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
}

// --- Panel ---

// The card on a desktop-like backdrop, for a person to look at.
void saveShot(QWidget* card, const QString& name)
{
    const QString folder = test::screenshotFolder(QStringLiteral("screenshots/translation"));
    // An empty folder name means that no screenshots are wanted; the test then goes on without
    // them.
    if (folder.isEmpty())
        return;
    const QPixmap cardPixmap = card->grab();
    // The 48 added pixels make a margin of 24 on each side, matching the offset at which the card
    // is drawn.
    QImage shot(cardPixmap.size() + QSize(48, 48), QImage::Format_ARGB32);
    shot.fill(QColor(0x8a, 0x9b, 0xb0));
    QPainter painter(&shot);
    painter.drawPixmap(24, 24, cardPixmap);
    // Painting has to end before the image is saved, so that the file holds all that was drawn.
    painter.end();
    shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A translation starting eases the card to its new height while the old body fades out and the
// progress line in, and the name line cross-fades; both come to rest, at the content's height.
TEST_F(TranslationManagerTest, TheCardEasesBetweenBodiesAndTheNameLineFades)
{
    settings.setEnabledTranslationLanguages({QStringLiteral("en"), QStringLiteral("de")});
    reader.setSelectedText(QStringLiteral("Good morning"));
    open();
    TranslationPanel* panel = manager->panel();
    ASSERT_NE(panel, nullptr);
    NotchTranslationView* view = panel->view();
    // Three things must hold together: the card has slid to the panel's top edge, no change of
    // body is running, and its height is the one its content asks for. A card in the middle of an
    // animation fails at least one.
    auto resting = [&] {
        return view->mapTo(panel, QPoint()).y() == 0 && !view->isChangingLayout()
            && view->height() == view->sizeHint().height();
    };
    ASSERT_TRUE(waitUntil(resting, 3s)) << "slid in, at the content's height";
    const int opened = view->height();

    view->setHoveredLangID(QStringLiteral("de"));
    auto* nameLine = panel->findChild<FadingTextLine*>(QStringLiteral("nameLine"));
    ASSERT_NE(nameLine, nullptr);
    EXPECT_EQ(view->nameLineText(), QStringLiteral("German"));
    // No event loop has run since the hover, so the fade is caught at its start.
    EXPECT_TRUE(nameLine->isFading());

    // The delay is longer than the 3s wait below, so the panel stays in its translating state
    // while the animation is followed.
    translator.answers.push_back({QStringLiteral("Guten Morgen"), 5000ms});
    auto running = manager->translate(*TranslationLanguage::lookup(QStringLiteral("de")));
    EXPECT_EQ(view->progressText(), QStringLiteral("Translating to German\u2026"));
    EXPECT_TRUE(view->isChangingLayout());
    QList<int> heights;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Only changes are recorded, so the list shows the distinct heights of the animation
            // however often the condition is polled.
            if (heights.isEmpty() || heights.last() != view->height())
                heights.append(view->height());
            if (heights.size() == 3)
                saveShot(view, QStringLiteral("panel-changing"));
            return resting() && !nameLine->isFading();
        },
        3s));
    const int translatingHeight = view->height();
    EXPECT_LT(translatingHeight, opened);
    // Four heights are the two ends and at least two steps between them; a card that jumped would
    // leave two.
    EXPECT_GE(heights.size(), 4) << "several frames between the two heights";
    // Read from the back, the heights must rise, so read forwards they never grow. An overshoot
    // that springs back would fail.
    EXPECT_TRUE(std::is_sorted(heights.rbegin(), heights.rend())) << "the card only shrinks";
    EXPECT_EQ(view->findChild<QGraphicsOpacityEffect*>(), nullptr) << "no effect once at rest";
    // The window shows the card and nothing below it.
    EXPECT_TRUE(panel->mask().contains(QPoint(panel->width() / 2, translatingHeight - 4)));
    EXPECT_FALSE(panel->mask().contains(QPoint(panel->width() / 2, translatingHeight + 4)));

    // Off, the next change shows at once.
    panel->setAnimated(false);
    // Closing puts another body in place of the progress line, and without animation that change
    // must be over when dismiss() returns.
    manager->dismiss();
    EXPECT_FALSE(view->isChangingLayout());
}

TEST_F(TranslationManagerTest, ThePanelShowsEachStateWithoutTakingTheFocus)
{
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("pl-PL"))});
    settings.setEnabledTranslationLanguages({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                             QStringLiteral("es"), QStringLiteral("it")});
    identifier.setAnswer(QStringLiteral("en"));
    reader.setSelectedText(QStringLiteral("\n  The quick brown fox jumps over the lazy dog, and then it keeps running "
                                          "far beyond the hills until nobody can see it any more.  "));
    open();
    TranslationPanel* panel = manager->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->size(), QSize(340, 380));
    // Without animation each state is complete as soon as it is set, so it can be checked and
    // photographed without waiting.
    panel->setAnimated(false);
    panel->orderFront();
    NotchTranslationView* view = panel->view();
    EXPECT_EQ(view->width(), 308);
    // The line break and blanks at the start are dropped for display only. The text is cut to fit,
    // and the ellipsis stands inside the closing quotation mark.
    EXPECT_TRUE(view->selectionText().startsWith(QStringLiteral("\u201CThe quick brown fox")));
    EXPECT_TRUE(view->selectionText().endsWith(QStringLiteral("\u2026\u201D"))) << view->selectionText().toStdString();
    EXPECT_LE(view->selectionText().count(QLatin1Char('\n')), 1) << "two lines at most";
    QStringList codes;
    for (TranslationLanguageCell* cell : view->cells())
        codes.append(cell->language().code);
    EXPECT_EQ(codes, (QStringList{"pl", "en", "de", "fr", "es", "it"}));
    // With no flag hovered the line holds a single space, not an empty string.
    EXPECT_EQ(view->nameLineText(), QStringLiteral(" "));
    view->setHoveredLangID(QStringLiteral("de"));
    EXPECT_EQ(view->nameLineText(), QStringLiteral("German"));
    // The cells follow the order of the codes above: index 2 is German, and index 3, clicked
    // below, is French.
    EXPECT_TRUE(view->cells().at(2)->isHovered());
    saveShot(view, QStringLiteral("panel-languages"));
    view->setHoveredLangID(std::nullopt);
    EXPECT_EQ(view->nameLineText(), QStringLiteral(" "));

    // A click on a flag translates into its language.
    translator.answers.push_back({std::nullopt, 0ms});
    QTest::mouseClick(view->cells().at(3), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return manager->errorMessage().has_value(); }, 3s));
    ASSERT_EQ(translator.requests.size(), 1);
    EXPECT_EQ(translator.requests[0].second, QStringLiteral("fr"));
    EXPECT_EQ(view->errorText(), QStringLiteral("Translation failed. Check connection."));
    // The message takes the place of the selected text; the two are not shown together.
    EXPECT_TRUE(view->selectionText().isEmpty());
    saveShot(view, QStringLiteral("panel-error"));

    translator.answers.push_back({QStringLiteral("x"), 5000ms});
    auto running = manager->translate(*TranslationLanguage::lookup(QStringLiteral("de")));
    EXPECT_EQ(view->progressText(), QStringLiteral("Translating to German\u2026"));
    // Starting another translation clears the earlier message at once, before any answer arrives.
    EXPECT_TRUE(view->errorText().isEmpty());
    saveShot(view, QStringLiteral("panel-translating"));
    manager->dismiss();

    reader.setSelectedText(std::nullopt);
    // Each source of a language is removed in turn: none is enabled, the dictation language ga-IE
    // has no entry in the table, nothing is detected, and the locale set below has no entry
    // either.
    settings.setEnabledTranslationLanguages({});
    settings.setDictationLanguages({SpeechLanguage(QStringLiteral("ga-IE"))});
    identifier.setAnswer(std::nullopt);
    MacTranslationServices noLocale = services();
    noLocale.localeName = QStringLiteral("ga_IE");
    // The locale is passed in with the services, so another manager is built to change it.
    manager = std::make_unique<MacTranslationManager>(noLocale);
    open();
    manager->panel()->setAnimated(false);
    manager->panel()->orderFront();
    // The missing selection and the missing languages are told separately, and both can show at
    // the same time.
    EXPECT_TRUE(manager->panel()->view()->showsEmptySelectionHint());
    EXPECT_TRUE(manager->panel()->view()->showsNoLanguagesLine());
    saveShot(manager->panel()->view(), QStringLiteral("panel-empty"));

    // The close button dismisses.
    auto* close = manager->panel()->view()->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(manager->notchVisible());
}

} // namespace
} // namespace zelm
