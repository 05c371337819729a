#include "platform/input_synthesis/xtest_synthetic_keys.h"
#include "platform/keys/fake_key_hub.h"
#include "platform/keys/key_map.h"
#include "platform/keys/synthetic_echoes.h"
#include "platform/keys/x11_key_hub.h"

#include "x11_test_support.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

using test::typeKeys;
using test::waitUntil;

KeyEvent flagsEvent(quint16 code, quint64 flags)
{
    return KeyEvent{KeyEvent::Type::flagsChanged, code, flags, false, 0};
}

// --- without an X server ---

TEST(X11KeyMap, TranslatesTheKeysTheControllersUse)
{
    struct Case {
        int x11;
        quint16 mac;
        quint64 flag;
    };
    const Case cases[] = {
        {151, 63, ModifierFlags::kFunction}, {105, 63, ModifierFlags::kFunction},
        {134, 54, ModifierFlags::kCommand},  {133, 55, ModifierFlags::kCommand},
        {108, 61, ModifierFlags::kOption},   {64, 58, ModifierFlags::kOption},
        {37, 59, ModifierFlags::kControl},   {50, 56, ModifierFlags::kShift},
        {28, 17, 0},                         {9, 53, 0},
        {54, 8, 0},                          {55, 9, 0},
        {10, 18, 0}, {11, 19, 0}, {12, 20, 0}, {13, 21, 0}, {14, 23, 0},
        {15, 22, 0}, {16, 26, 0}, {17, 28, 0}, {18, 25, 0}, {19, 29, 0},
        {250, KeyCodes::kUnknown, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyMap::macKeyCode(c.x11), c.mac) << c.x11;
        EXPECT_EQ(KeyMap::modifierFlagOfKeyCode(KeyMap::macKeyCode(c.x11)), c.flag) << c.x11;
    }
    EXPECT_EQ(KeyMap::x11KeyCodes(KeyCodes::kFunction), (QList<int>{105, 151}));
    EXPECT_EQ(KeyMap::x11KeyCodes(KeyCodes::kT), QList<int>{28});
}

TEST(X11KeyHubMonitors, DeliverByMaskLetLocalMonitorsSwallowAndDieWithTheirContext)
{
    FakeKeyHub hub;
    QList<KeyEvent> flagsSeen, allSeen;
    auto context = std::make_unique<QObject>();
    hub.addGlobalMonitor(KeyEventMask::kFlagsChanged, context.get(),
                         [&](const KeyEvent& e) { flagsSeen.append(e); });
    const auto all = hub.addGlobalMonitor(KeyEventMask::kAll, nullptr,
                                          [&](const KeyEvent& e) { allSeen.append(e); });
    const KeyEvent t{KeyEvent::Type::keyDown, KeyCodes::kT, ModifierFlags::kOption, false, 28};
    hub.sendGlobal(flagsEvent(KeyCodes::kRightCommand, ModifierFlags::kCommand));
    hub.sendGlobal(t);
    EXPECT_EQ(flagsSeen.size(), 1);
    EXPECT_EQ(allSeen.size(), 2);

    context.reset();
    hub.sendGlobal(flagsEvent(KeyCodes::kRightCommand, 0));
    EXPECT_EQ(flagsSeen.size(), 1);
    hub.removeMonitor(all);
    EXPECT_EQ(hub.monitorCount(), 0);

    hub.addLocalMonitor(KeyEventMask::kKeyDown, nullptr, [](const KeyEvent& e) -> std::optional<KeyEvent> {
        if (e.keyCode == KeyCodes::kEscape)
            return std::nullopt;
        return e;
    });
    EXPECT_FALSE(hub.sendLocal({KeyEvent::Type::keyDown, KeyCodes::kEscape, 0, false, 9}));
    EXPECT_TRUE(hub.sendLocal(t));

    QList<KeyEvent> tapped;
    hub.setTapHandler(nullptr, [&](const KeyEvent& e) { tapped.append(e); });
    hub.sendSwallowed(t);
    EXPECT_EQ(tapped, QList<KeyEvent>{t});
}

TEST(X11SyntheticEchoes, AreUsedUpOnceCancelledOrExpired)
{
    SyntheticEchoes echoes;
    echoes.expect(37, true, 1000);
    echoes.expect(55, true, 1000);
    EXPECT_FALSE(echoes.consume(37, false, 1001)) << "a release is not the echo of a press";
    EXPECT_TRUE(echoes.consume(37, true, 1001));
    EXPECT_FALSE(echoes.consume(37, true, 1002)) << "each echo counts once";
    echoes.cancel(55, true);
    EXPECT_FALSE(echoes.consume(55, true, 1003));
    echoes.expect(134, false, 1000);
    EXPECT_FALSE(echoes.consume(134, false, 1000 + SyntheticEchoes::kLifetimeMs + 1));
    EXPECT_TRUE(echoes.isEmpty());
}

// --- under Xvfb ---

class X11KeyHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZELM_REQUIRE_X11();
        hub = std::make_unique<X11KeyHub>(echoes);
        ASSERT_TRUE(hub->isAvailable());
        hub->addGlobalMonitor(KeyEventMask::kAll, nullptr, [this](const KeyEvent& e) { seen.append(e); });
    }
    void TearDown() override
    {
        // Nothing stays held for the next test.
        if (hub)
            typeKeys({"release:134", "release:108", "release:37", "release:105", "release:151", "release:28"});
    }
    bool waitForEvents(int count)
    {
        return waitUntil([&] { return seen.size() >= count; }, std::chrono::seconds(5));
    }

    SyntheticEchoes echoes;
    std::unique_ptr<X11KeyHub> hub;
    QList<KeyEvent> seen;
};

TEST_F(X11KeyHubTest, ModifierKeysArriveAsFlagsChangedWithTheirCodesAndFlags)
{
    struct Case {
        const char* name;
        int x11;
        quint16 mac;
        quint64 flag;
    };
    const Case cases[] = {
        {"right Command", 134, KeyCodes::kRightCommand, ModifierFlags::kCommand},
        {"right Option", 108, KeyCodes::kRightOption, ModifierFlags::kOption},
        {"fn (XF86WakeUp)", 151, KeyCodes::kFunction, ModifierFlags::kFunction},
        {"fn (right Control)", 105, KeyCodes::kFunction, ModifierFlags::kFunction},
        {"left Control", 37, KeyCodes::kLeftControl, ModifierFlags::kControl},
    };
    for (const Case& c : cases) {
        seen.clear();
        ASSERT_TRUE(typeKeys({QStringLiteral("press:%1").arg(c.x11), QStringLiteral("release:%1").arg(c.x11)}));
        ASSERT_TRUE(waitForEvents(2)) << c.name;
        EXPECT_EQ(seen[0], (KeyEvent{KeyEvent::Type::flagsChanged, c.mac, c.flag, false, c.x11})) << c.name;
        EXPECT_EQ(seen[1], (KeyEvent{KeyEvent::Type::flagsChanged, c.mac, 0, false, c.x11})) << c.name;
    }
}

TEST_F(X11KeyHubTest, TracksHeldKeysAndReadsThemAtStart)
{
    ASSERT_TRUE(typeKeys({"press:37", "press:134"}));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(hub->heldKeyCodes(), (QList<quint16>{KeyCodes::kRightCommand, KeyCodes::kLeftControl}));
    EXPECT_EQ(hub->currentModifierFlags(), ModifierFlags::kCommand | ModifierFlags::kControl);
    // The Control flag stays while Command goes.
    EXPECT_EQ(seen[1].modifierFlags, ModifierFlags::kCommand | ModifierFlags::kControl);

    // A hub made while keys are down knows them from the keymap.
    X11KeyHub late(echoes);
    EXPECT_EQ(late.heldKeyCodes(), (QList<quint16>{KeyCodes::kRightCommand, KeyCodes::kLeftControl}));

    ASSERT_TRUE(typeKeys({"release:134"}));
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(seen[2], (KeyEvent{KeyEvent::Type::flagsChanged, KeyCodes::kRightCommand, ModifierFlags::kControl, false, 134}));
    ASSERT_TRUE(typeKeys({"release:37"}));
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_TRUE(hub->heldKeyCodes().isEmpty());
}

// A repeat is what the server says it is, never what the hub counts: a release the hub missed
// (one that went to a grab) must not turn the next real press into a repeat. The server's
// auto-repeat of a held key sends no raw press at all.
TEST_F(X11KeyHubTest, AHeldKeyIsOneKeyDownAndNoPressIsARepeatByTheHubsOwnCount)
{
    ASSERT_TRUE(typeKeys({"press:28", "wait:700", "release:28"}));
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().type == KeyEvent::Type::keyUp; }));
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.first(), (KeyEvent{KeyEvent::Type::keyDown, KeyCodes::kT, 0, false, 28}));

    seen.clear();
    ASSERT_TRUE(typeKeys({"press:28", "press:28", "release:28"}));
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last().type == KeyEvent::Type::keyUp; }));
    for (const KeyEvent& e : seen)
        EXPECT_FALSE(e.isRepeat);
}

TEST_F(X11KeyHubTest, IgnoresTheEchoesOfOurOwnSyntheticKeys)
{
    ASSERT_TRUE(typeKeys({"press:134"}));
    ASSERT_TRUE(waitForEvents(1));
    XTestSyntheticKeys keys(echoes);
    ASSERT_TRUE(keys.isAvailable());
    ASSERT_TRUE(keys.paste());
    ASSERT_TRUE(keys.copy());
    ASSERT_TRUE(typeKeys({"tap:28", "release:134"}));
    ASSERT_TRUE(waitForEvents(4));
    zelm::test::spin(std::chrono::milliseconds(200));
    // Only the user's own keys: Command down, T, Command up; none of Control, V, C or the
    // release and re-press of the held Command.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].keyCode, KeyCodes::kRightCommand);
    EXPECT_EQ(seen[1], (KeyEvent{KeyEvent::Type::keyDown, KeyCodes::kT, ModifierFlags::kCommand, false, 28}));
    EXPECT_EQ(seen[2].type, KeyEvent::Type::keyUp);
    EXPECT_EQ(seen[3], (KeyEvent{KeyEvent::Type::flagsChanged, KeyCodes::kRightCommand, 0, false, 134}));
    EXPECT_TRUE(echoes.isEmpty());
}

// The translation's first press in a cold application: the copy goes while Option is still held
// (its release and re-press are ours), and the panel's keys are grabbed while its echoes are on
// their way. The user's Escape, Option-T and digit that follow are the user's, never echoes.
TEST_F(X11KeyHubTest, KeysTypedRightAfterACopyUnderAHeldOptionReachTheTap)
{
    QList<KeyEvent> tapped;
    hub->setTapHandler(nullptr, [&](const KeyEvent& e) { tapped.append(e); });
    const KeyShortcut optionT{KeyCodes::kT, ModifierFlags::kOption, ModifierFlags::kShift};
    ASSERT_TRUE(hub->setSwallowedShortcuts({optionT}));
    XTestSyntheticKeys keys(echoes);
    ASSERT_TRUE(keys.isAvailable());
    ASSERT_TRUE(typeKeys({"press:64", "tap:28"}));
    ASSERT_TRUE(waitUntil([&] { return tapped.size() == 1; }));
    ASSERT_TRUE(keys.copy());
    const quint16 two = KeyMap::macKeyCode(11);
    ASSERT_TRUE(hub->setSwallowedShortcuts({optionT, {KeyCodes::kEscape, 0, 0}, {two, 0, 0}}));
    // Typed before the hub has read a single echo.
    ASSERT_TRUE(typeKeys({"release:64", "tap:9", "press:64", "tap:28", "release:64", "tap:11"}));
    ASSERT_TRUE(waitUntil([&] { return tapped.size() >= 4; }));
    zelm::test::spin(std::chrono::milliseconds(200));
    QList<quint16> codes;
    for (const KeyEvent& e : tapped)
        codes.append(e.keyCode);
    EXPECT_EQ(codes, (QList<quint16>{KeyCodes::kT, KeyCodes::kEscape, KeyCodes::kT, two}));
    EXPECT_TRUE(echoes.isEmpty());
    EXPECT_TRUE(hub->heldKeyCodes().isEmpty());
}

TEST_F(X11KeyHubTest, SwallowsTheShortcutFromOtherClients)
{
    test::Helper target(QStringLiteral("zelm-x11-target"));
    ASSERT_FALSE(target.waitForLine(QStringLiteral("ready")).isEmpty()) << target.errors().toStdString();

    QList<KeyEvent> tapped;
    hub->setTapHandler(nullptr, [&](const KeyEvent& e) { tapped.append(e); });
    // Option-T, Shift free; and right Option on its own.
    ASSERT_TRUE(hub->setSwallowedShortcuts({
        {KeyCodes::kT, ModifierFlags::kOption, ModifierFlags::kShift},
    }));
    // Another client cannot take the same shortcut.
    X11KeyHub other(echoes);
    EXPECT_FALSE(other.setSwallowedShortcuts({{KeyCodes::kT, ModifierFlags::kOption, 0}}));

    ASSERT_TRUE(typeKeys({"press:64", "tap:28", "release:64", "tap:28", "press:64", "press:37", "tap:28",
                          "release:37", "release:64", "wait:100"}));
    const auto tKeys = [&] {
        int count = 0;
        for (const KeyEvent& e : seen)
            count += e.keyCode == KeyCodes::kT ? 1 : 0;
        return count;
    };
    // The target and the hub read the server on connections of their own: each is waited for,
    // up to the last key of the sequence (the hub's Option release).
    ASSERT_TRUE(waitUntil([&] {
        return target.lines().filter(QStringLiteral("key 28")).size() >= 2 && !tapped.isEmpty() && tKeys() >= 4
            && seen.last().keyCode == KeyCodes::kLeftOption;
    })) << "T keys seen: " << tKeys() << ", taps: " << tapped.size() << ", events: " << [&] {
        QStringList events;
        for (const KeyEvent& e : seen)
            events << QStringLiteral("%1/%2/%3").arg(e.keyCode).arg(int(e.type)).arg(e.modifierFlags);
        return events.join(u' ').toStdString();
    }();

    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0].keyCode, KeyCodes::kT);
    EXPECT_EQ(tapped[0].modifierFlags, ModifierFlags::kOption);
    // The target got the plain T and Control-Option-T, not Option-T.
    EXPECT_EQ(target.lines().filter(QStringLiteral("key 28")).size(), 2);
    // The monitors saw no trace of the swallowed key, press or release.
    EXPECT_EQ(tKeys(), 4);

    // Released: Option-T reaches the target again.
    ASSERT_TRUE(hub->setSwallowedShortcuts({}));
    ASSERT_TRUE(typeKeys({"press:64", "tap:28", "release:64"}));
    EXPECT_TRUE(waitUntil([&] { return target.lines().filter(QStringLiteral("key 28")).size() == 3; }));
    EXPECT_EQ(tapped.size(), 1);
}

// Each press of a grabbed shortcut reaches the tap as a press of its own, however quickly the
// key goes up again (its release may go to the grab, never to the hub's raw events).
TEST_F(X11KeyHubTest, EveryPressOfTheShortcutReachesTheTapAsAFreshPress)
{
    QList<KeyEvent> tapped;
    hub->setTapHandler(nullptr, [&](const KeyEvent& e) { tapped.append(e); });
    ASSERT_TRUE(hub->setSwallowedShortcuts({{KeyCodes::kT, ModifierFlags::kOption, ModifierFlags::kShift}}));
    for (int round = 0; round < 5; ++round)
        ASSERT_TRUE(typeKeys({"press:64", "tap:28", "tap:28", "release:64"}));
    ASSERT_TRUE(waitUntil([&] { return tapped.size() >= 10; }));
    zelm::test::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(tapped.size(), 10);
    for (const KeyEvent& e : tapped) {
        EXPECT_EQ(e.keyCode, KeyCodes::kT);
        EXPECT_FALSE(e.isRepeat);
    }
    EXPECT_TRUE(hub->heldKeyCodes().isEmpty());
}

TEST_F(X11KeyHubTest, SwallowsAModifierShortcutOnItsOwnPress)
{
    QList<KeyEvent> tapped;
    hub->setTapHandler(nullptr, [&](const KeyEvent& e) { tapped.append(e); });
    ASSERT_TRUE(hub->setSwallowedShortcuts({{KeyCodes::kRightOption, ModifierFlags::kOption, 0}}));
    ASSERT_TRUE(typeKeys({"press:108", "release:108", "tap:64"}));
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    zelm::test::spin(std::chrono::milliseconds(200));
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped[0], (KeyEvent{KeyEvent::Type::flagsChanged, KeyCodes::kRightOption, ModifierFlags::kOption, false, 108}));
    // Left Option is not the shortcut.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].keyCode, KeyCodes::kLeftOption);
}

} // namespace
} // namespace zelm
