/*
 * Checks how CloudSync exchanges a payload of settings, dictionary and snippets between the local
 * defaults and a cloud key-value store. A payload carries its update time, and the device
 * remembers the time of the last one it applied or uploaded as its stamp; a stored payload is
 * taken over only if it is newer than that. Local changes travel the other way as one upload, 900
 * ms after the last of them. Notices pass through the Qt event loop and the delay runs on a fake
 * clock, so the fixture's tests pump events and advance time by hand. The last test joins two
 * complete devices on real stores and timers.
 */
#include "common/run_task.h"
#include "platform/clock/fake_clock.h"
#include "platform/clock/manual_timer_scheduler.h"
#include "platform/clock/timer_scheduler.h"
#include "platform/cloud_store/folder_cloud_key_value_store.h"
#include "platform/cloud_store/memory_cloud_key_value_store.h"
#include "platform/defaults/memory_defaults.h"
#include "platform/defaults/sqlite_defaults.h"
#include "settings/app_settings.h"
#include "settings/cloud_sync.h"
#include "settings/dictionary_entry.h"
#include "settings/personalization_store.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace zelm;
using zelm::test::waitUntil;

namespace {

// These literals have to match the keys used by the code under test; a key changed there must be
// changed here too.
const QString kPayloadKey = QStringLiteral("zelm.sync.payload");
const QString kStampKey = QStringLiteral("zelm.sync.localStamp");
const QString kDictionaryKey = QStringLiteral("personalization.dictionaryEntries");

// Payload times and stamps are seconds since the epoch as a double. Dividing by 1000.0 keeps the
// milliseconds, so 1500 ms become 1.5 and the 900 ms delay stays visible in comparisons.
double seconds(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

// Sets the word alone; the other fields keep their initial values.
DictionaryEntry wordEntry(const char* word)
{
    DictionaryEntry e;
    e.word = QLatin1String(word);
    return e;
}

class CloudSyncTest : public ::testing::Test {
protected:
    // Delivers the queued change notices, then moves time on.
    void advance(qint64 ms)
    {
        pump();
        timers.advance(ms);
        // A timer that has just fired may have queued further notices, which are delivered here
        // before the test looks at the result.
        pump();
    }
    // Handling one event can post another, so several rounds let short chains run out. The fake
    // clock does not move meanwhile.
    static void pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Starts syncing and lets the first exchange's upload (if any) go out.
    void startAndSettle()
    {
        sync.refresh();
        // Two seconds of fake time lie well beyond the 900 ms upload delay.
        advance(2000);
    }
    // Gives nullopt both when nothing is stored and when the bytes cannot be decoded. Tests that
    // dereference the result directly rely on an upload having been made before.
    std::optional<SyncPayload> storedPayload() const
    {
        const auto bytes = store.data(kPayloadKey);
        return bytes ? SyncPayload::decode(*bytes) : std::nullopt;
    }
    // A plain set counts towards writeCount() and suits a payload that lies in the store before
    // syncing starts. With externally set, the payload arrives like one from another device, and
    // the write count stays as it was, so that counter can still show this device's uploads.
    void putRemote(const SyncPayload& payload, bool externally = false)
    {
        if (externally)
            store.setExternally(kPayloadKey, *payload.encode());
        else
            store.set(kPayloadKey, *payload.encode());
    }
    // An absent stamp reads as 0, which makes a payload with any ordinary date count as newer.
    double stamp() { return suites.groupMemory().object(kStampKey).toDouble(); }
    // Dates an otherwise empty payload relative to the fake clock; a negative argument puts it in
    // the past.
    SyncPayload newerPayload(double aheadSeconds = 10) const
    {
        SyncPayload p;
        p.updatedAt = seconds(clock.now()) + aheadSeconds;
        return p;
    }

    // The order of these members matters: timers is built from clock, and sync from all the
    // others. Destruction runs the other way round, so sync goes before the objects it works with.
    MemoryDefaultsSuites suites;
    MemoryCloudKeyValueStore store;
    FakeClock clock{QDateTime(QDate(2025, 3, 7), QTime(12, 0))};
    ManualTimerScheduler timers{clock};
    PersonalizationStore personalization{suites};
    AppSettings settings{suites};
    CloudSync sync{suites, store, personalization, settings, clock, timers};
};

} // namespace

// On a device without a stamp, a payload wins even if it is an hour old, because its time is still
// later than 0. Settings, dictionary, group copies and stamp all follow it.
TEST_F(CloudSyncTest, FirstLaunchAppliesANewerPayloadAndUploadsNothingBack)
{
    SyncPayload remote = newerPayload(-3600); // older than now but newer than stamp 0
    remote.settings.insert(QStringLiteral("dictationStyle"), SyncValue(QStringLiteral("formal")));
    remote.settings.insert(QStringLiteral("aiCleanupEnabled"), SyncValue(false));
    remote.dictionary = encodeDictionaryEntries({wordEntry("Zelm")});
    putRemote(remote);
    // Putting the payload into the store was a write of its own, so later counts are compared with
    // this base.
    const int writesBefore = store.writeCount();

    // The payload is applied within this call: the checks that follow do not pump any events
    // first.
    sync.refresh();
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::formal);
    EXPECT_FALSE(settings.aiCleanupEnabled());
    ASSERT_EQ(personalization.dictionaryEntries().size(), 1);
    EXPECT_EQ(personalization.dictionaryEntries()[0].word, QStringLiteral("Zelm"));
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dictation.style")), QVariant(QStringLiteral("formal")));
    EXPECT_EQ(suites.groupMemory().data(kDictionaryKey), remote.dictionary);
    EXPECT_EQ(stamp(), remote.updatedAt);
    ASSERT_TRUE(sync.lastSyncedAt());
    // The time reported is that of the payload, an hour back, and not the moment at which it was
    // applied.
    EXPECT_EQ(seconds(*sync.lastSyncedAt()), remote.updatedAt);

    // Applying the payload changed synced keys itself. Five seconds without a write show that this
    // is not taken for a local edit and sent back.
    advance(5000);
    EXPECT_EQ(store.writeCount(), writesBefore);

    // Activating the application again causes no exchange.
    const int synchronizations = store.synchronizeCount();
    sync.refresh();
    advance(2000);
    EXPECT_EQ(store.synchronizeCount(), synchronizations);
    EXPECT_EQ(store.writeCount(), writesBefore);
}

// Tries a payload from time 1000 against a stamp of 1000 and one of 1001. In neither case is it
// newer, so the device keeps its own value and uploads it.
TEST_F(CloudSyncTest, AnEqualOrOlderStoredPayloadIsReplacedByThisDevice900msLater)
{
    for (double localStamp : {1000.0, 1001.0}) {
        SCOPED_TRACE(localStamp);
        // Each round gets stores and settings of its own, so the second stamp does not meet what
        // the first round left. The clock and timers are shared, so fake time simply runs on.
        MemoryDefaultsSuites localSuites;
        MemoryCloudKeyValueStore localStore;
        PersonalizationStore localPersonalization(localSuites);
        AppSettings localSettings(localSuites);
        CloudSync localSync(localSuites, localStore, localPersonalization, localSettings, clock, timers);
        localSettings.setAiCleanupEnabled(false);
        SyncPayload remote;
        remote.updatedAt = 1000;
        remote.settings.insert(QStringLiteral("aiCleanupEnabled"), SyncValue(true));
        localStore.set(kPayloadKey, *remote.encode());
        localSuites.groupMemory().set(kStampKey, localStamp);
        // Delivers the notices queued by the setup, so that the delay measured below starts with
        // the refresh.
        pump();

        const QDateTime started = clock.now();
        localSync.refresh();
        EXPECT_FALSE(localSettings.aiCleanupEnabled());
        // After 899 ms the store has seen just the test's own write; the next millisecond must
        // bring the upload.
        advance(899);
        EXPECT_EQ(localStore.writeCount(), 1);
        advance(1);
        ASSERT_EQ(localStore.writeCount(), 2);
        const auto uploaded = SyncPayload::decode(*localStore.data(kPayloadKey));
        ASSERT_TRUE(uploaded);
        // The payload is dated at the moment it is uploaded, not at the edit or the refresh that
        // led to it.
        EXPECT_EQ(uploaded->updatedAt, seconds(started.addMSecs(900)));
        EXPECT_EQ(uploaded->settings.value(QStringLiteral("aiCleanupEnabled")), SyncValue(false));
        // Uploading moves the stamp to the same time, so the device's own payload does not look
        // newer to it later.
        EXPECT_EQ(localSuites.groupMemory().object(kStampKey).toDouble(), uploaded->updatedAt);
    }
}

// A change restarts the delay. The edits fall at 0, 300, 600, 900 and 1200 ms, so the upload is
// due at 2100 ms; a delay counted from the first edit would already end at 900 ms.
TEST_F(CloudSyncTest, ABurstOfChangesGivesOneUpload900msAfterTheLast)
{
    startAndSettle();
    // The first exchange found an empty cloud store and uploaded this device's state, which
    // accounts for the one write.
    ASSERT_EQ(store.writeCount(), 1);
    QDateTime last;
    for (int i = 0; i < 5; ++i) {
        settings.setWarmSessionTimeout(10.0 + i);
        last = clock.now();
        // The last round advances by 0, which delivers the change notice without using up any of
        // the 900 ms.
        advance(i < 4 ? 300 : 0);
    }
    advance(899);
    EXPECT_EQ(store.writeCount(), 1);
    advance(1);
    ASSERT_EQ(store.writeCount(), 2);
    EXPECT_EQ(storedPayload()->updatedAt, seconds(last.addMSecs(900)));
    // The upload carries the value of the last edit, 10 + 4 = 14, and none of those in between.
    EXPECT_EQ(storedPayload()->settings.value(QStringLiteral("warmSessionTimeout")), SyncValue(14.0));
    advance(5000);
    EXPECT_EQ(store.writeCount(), 2);
}

// An upload needs a change in the synced content. Statistics, account data, unknown keys and the
// onboarding flag lie outside it, and writing an equal value again changes nothing.
TEST_F(CloudSyncTest, ChangesOfUnsyncedKeysUploadNothing)
{
    settings.setWarmSessionTimeout(30);
    startAndSettle();
    const int writes = store.writeCount();
    UserDefaults& standard = suites.standard();
    standard.set(QStringLiteral("stats.wordsDictated"), qint64(42));
    standard.set(QStringLiteral("account.userID"), QStringLiteral("u1"));
    standard.set(QStringLiteral("someUnsyncedKey"), true);
    settings.setHasCompletedOnboarding(true);
    settings.setWarmSessionTimeout(settings.warmSessionTimeout()); // written, not changed
    advance(3000);
    EXPECT_EQ(store.writeCount(), writes);
}

// Follows a newer payload through its whole way in: the raw keys are written first, then both
// stores read them again and notify their listeners.
TEST_F(CloudSyncTest, ANewerPayloadArrivingWhileRunningIsAppliedInOrderAndBothStoresReload)
{
    personalization.upsertDictionaryEntry(wordEntry("local"));
    startAndSettle();
    const int writes = store.writeCount();
    // Clearing the log here makes the local edit below its first entry, on which the search
    // further down relies.
    suites.standardMemory().clearWriteLog();

    // A local edit still waiting for its upload loses to the newer payload.
    settings.setDictationStyle(DictationStyle::excited);
    // Leaves 400 ms of the edit's upload delay, so the payload arrives while that upload is still
    // pending.
    advance(500);

    // The spies start after the local edit, so they count just the change from excited to formal
    // and the new dictionary.
    QSignalSpy styleChanged(&settings, &AppSettings::dictationStyleChanged);
    QSignalSpy dictionaryChanged(&personalization, &PersonalizationStore::dictionaryEntriesChanged);
    SyncPayload remote = newerPayload();
    remote.settings.insert(QStringLiteral("dictationStyle"), SyncValue(QStringLiteral("formal")));
    remote.settings.insert(QStringLiteral("selectedLanguage"), SyncValue(QStringLiteral("de-DE")));
    remote.dictionary = encodeDictionaryEntries({wordEntry("remote")});
    // An encoded empty list is present, unlike an unset one, so the snippets key gets written and
    // can be found in the log.
    remote.snippets = encodeSnippets({});
    putRemote(remote, /*externally=*/true);
    advance(0);

    EXPECT_EQ(settings.dictationStyle(), DictationStyle::formal);
    EXPECT_EQ(styleChanged.count(), 1);
    EXPECT_EQ(dictionaryChanged.count(), 1);
    ASSERT_EQ(personalization.dictionaryEntries().size(), 1);
    EXPECT_EQ(personalization.dictionaryEntries()[0].word, QStringLiteral("remote"));
    EXPECT_EQ(stamp(), remote.updatedAt);

    // Settings first, then the dictionary, then the snippets, then the stores re-read and write through.
    const QStringList log = suites.standardMemory().writtenKeys();
    // Finds the next write of a key at or after a position. Each search starts from the result of
    // the one before, which turns a series of lookups into a check of order.
    const auto firstAfter = [&](const QString& key, qsizetype from) { return log.indexOf(key, from); };
    // Starts at 1 because entry 0 is the dictationStyle written by the local edit.
    const qsizetype applyStart = firstAfter(QStringLiteral("selectedLanguage"), 1);
    ASSERT_GE(applyStart, 0);
    const qsizetype dictionaryAt = firstAfter(kDictionaryKey, applyStart);
    const qsizetype snippetsAt = firstAfter(QStringLiteral("personalization.snippets"), dictionaryAt);
    EXPECT_GT(dictionaryAt, applyStart);
    EXPECT_GT(snippetsAt, dictionaryAt);
    // Then the personalization store re-reads and writes through, then the settings store.
    const qsizetype personalizationReload = firstAfter(kDictionaryKey, snippetsAt);
    EXPECT_GT(personalizationReload, snippetsAt);
    EXPECT_GT(firstAfter(QStringLiteral("dictationStyle"), snippetsAt), personalizationReload);

    // The pending upload of the local edit would have been due 400 ms after the arrival; three
    // seconds cover that.
    advance(3000);
    EXPECT_EQ(store.writeCount(), writes); // the device now equals the payload
    EXPECT_EQ(storedPayload()->updatedAt, remote.updatedAt);
}

// A payload is filtered key by key instead of being refused as a whole. Device keys are skipped,
// unknown settings are stored and unreadable lists are ignored, while the stamp still advances to
// the payload's time.
TEST_F(CloudSyncTest, APayloadCannotTouchDeviceKeysNorReplaceListsWithGarbage)
{
    personalization.upsertDictionaryEntry(wordEntry("mine"));
    suites.standard().set(QStringLiteral("account.userID"), QStringLiteral("me"));
    startAndSettle();
    const QByteArray localDictionary = *suites.standard().data(kDictionaryKey);

    SyncPayload remote = newerPayload();
    remote.settings.insert(QStringLiteral("account.userID"), SyncValue(QStringLiteral("intruder")));
    remote.settings.insert(QStringLiteral("hasCompletedOnboarding"), SyncValue(true));
    remote.settings.insert(QStringLiteral("stats.wordsDictated"), SyncValue(1e6));
    // Tries to set the stamp through the settings map; the stamp must come from updatedAt instead,
    // as checked below.
    remote.settings.insert(kStampKey, SyncValue(1e12));
    remote.settings.insert(QStringLiteral("futureSetting"), SyncValue(QStringLiteral("kept")));
    remote.settings.insert(QStringLiteral("dictationStyle"), SyncValue(true)); // wrong kind
    remote.dictionary = QByteArray("not json");
    // This parses as JSON, but its trigger is a number, so it has to be refused for its shape and
    // not for its syntax.
    remote.snippets = QByteArray("[{\"trigger\":1}]");
    putRemote(remote, true);
    advance(0);

    const UserDefaults& standard = suites.standard();
    EXPECT_EQ(standard.string(QStringLiteral("account.userID")), QStringLiteral("me"));
    EXPECT_FALSE(standard.contains(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_FALSE(standard.contains(QStringLiteral("stats.wordsDictated")));
    EXPECT_FALSE(standard.contains(kStampKey));
    EXPECT_EQ(standard.string(QStringLiteral("futureSetting")), QStringLiteral("kept"));
    EXPECT_EQ(standard.data(kDictionaryKey), localDictionary);
    // The device had no snippets before, and the unreadable list must not create the key.
    EXPECT_FALSE(standard.contains(QStringLiteral("personalization.snippets")));
    EXPECT_EQ(personalization.dictionaryEntries().size(), 1);
    EXPECT_EQ(stamp(), remote.updatedAt);
    // A Boolean style is not a style: the group copy stays and reloading writes the current one back.
    EXPECT_EQ(suites.groupMemory().object(QStringLiteral("dictation.style")), QVariant(QStringLiteral("casual")));
    EXPECT_EQ(standard.string(QStringLiteral("dictationStyle")), QStringLiteral("casual"));

    // The device differs from the payload (its dictionary, its style), so its state goes out.
    const int writes = store.writeCount();
    advance(1000);
    // One more write within a second: the ignored parts leave a difference, so after 900 ms the
    // device's state replaces the payload in the cloud.
    ASSERT_EQ(store.writeCount(), writes + 1);
    const auto uploaded = storedPayload();
    EXPECT_EQ(uploaded->dictionary, localDictionary);
    EXPECT_EQ(uploaded->settings.value(QStringLiteral("dictationStyle")), SyncValue(QStringLiteral("casual")));
    // An unknown setting is kept on the device but is not passed on in its uploads.
    EXPECT_FALSE(uploaded->settings.contains(QStringLiteral("futureSetting")));
}

// Once syncing runs, a payload that cannot be read or is not newer than the stamp changes nothing
// on the device.
TEST_F(CloudSyncTest, UnreadableOrStalePayloadsAreIgnored)
{
    startAndSettle();
    const double ownStamp = stamp();
    const int writes = store.writeCount();
    // Well-formed JSON, but it carries no update time, so there is nothing to compare with the
    // stamp.
    store.setExternally(kPayloadKey, QByteArray("{\"settings\":{}}"));
    advance(0);
    SyncPayload equal;
    // Uses exactly the device's own stamp: equal is not newer, so the formal style must not
    // arrive.
    equal.updatedAt = ownStamp;
    equal.settings.insert(QStringLiteral("dictationStyle"), SyncValue(QStringLiteral("formal")));
    putRemote(equal, true);
    advance(0);
    store.setExternally(kPayloadKey, QByteArray("x")); // not even JSON
    // Waits past the upload delay as well, since an ignored payload must not prompt the device to
    // overwrite it. This differs from the first exchange, where an equal payload is replaced.
    advance(2000);
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::casual);
    EXPECT_EQ(stamp(), ownStamp);
    EXPECT_EQ(store.writeCount(), writes);
}

// Applying a payload dated far ahead would move the stamp there too, and payloads with ordinary
// dates would then look old. One that is 24 hours and a minute ahead is refused, one that is an
// hour ahead is accepted.
TEST_F(CloudSyncTest, APayloadFromTheFarFutureIsIgnoredAndHonestOnesStillApply)
{
    startAndSettle();
    const double ownStamp = stamp();
    const int writes = store.writeCount();

    // A Qt message handler is a plain function pointer, so the lambda cannot capture anything and
    // needs a static list. The list outlives the test, so it is emptied first in case the test
    // runs again in the same process.
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QByteArray(context.category) == "app.Zelm.sync")
            lines.append(message);
    });
    for (const double updatedAt : {1e12, seconds(clock.now()) + 24 * 3600 + 60}) {
        SCOPED_TRACE(updatedAt);
        SyncPayload future;
        future.updatedAt = updatedAt;
        future.settings.insert(QStringLiteral("dictationStyle"), SyncValue(QStringLiteral("formal")));
        putRemote(future, true);
        // Delivers each arrival before the next one is put under the same key, so both payloads
        // are looked at and two lines are logged.
        advance(0);
    }
    // The handler is restored before the assertions, because a failing ASSERT returns from the
    // test at once and would leave it installed.
    qInstallMessageHandler(previous);
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::casual);
    EXPECT_EQ(stamp(), ownStamp);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("ahead of this device's clock ignored")) << lines[0].toStdString();

    // A payload from another device whose clock runs an hour ahead is honest enough.
    SyncPayload honest = newerPayload(3600);
    honest.settings.insert(QStringLiteral("dictationStyle"), SyncValue(QStringLiteral("excited")));
    putRemote(honest, true);
    advance(2000);
    EXPECT_EQ(settings.dictationStyle(), DictationStyle::excited);
    EXPECT_EQ(stamp(), honest.updatedAt);
    EXPECT_EQ(store.writeCount(), writes); // this device's content now equals the honest payload
}

// The group suite goes away after sync has been built but before the first refresh, and the stamp
// still lands in the standard suite. The choice is therefore made when the stamp is used, not at
// construction.
TEST_F(CloudSyncTest, WithoutTheGroupSuiteTheStampLivesInTheStandardSuite)
{
    suites.setGroupAvailable(false);
    startAndSettle();
    ASSERT_TRUE(storedPayload());
    EXPECT_EQ(suites.standard().object(kStampKey).toDouble(), storedPayload()->updatedAt);
    EXPECT_FALSE(suites.groupMemory().contains(kStampKey));
}

// The signature tells whether two payloads have the same synced content. It has to leave out the
// time and unknown settings, as these would make equal devices look different, but must react to
// any synced value.
TEST(CloudSyncSignature, IgnoresTimeAndUnsyncedKeysButSeesEveryKindAndList)
{
    SyncPayload a;
    a.updatedAt = 1;
    a.settings.insert(QStringLiteral("aiCleanupEnabled"), SyncValue(true));
    SyncPayload b = a;
    b.updatedAt = 2;
    b.settings.insert(QStringLiteral("futureSetting"), SyncValue(QStringLiteral("x")));
    EXPECT_EQ(CloudSync::payloadSignature(a), CloudSync::payloadSignature(b));

    // Applies one change to a copy of a and reports whether the signature moved, so the changes do
    // not add up.
    const auto differs = [&](auto change) {
        SyncPayload c = a;
        change(c);
        return CloudSync::payloadSignature(c) != CloudSync::payloadSignature(a);
    };
    EXPECT_TRUE(differs([](SyncPayload& c) { c.settings[QStringLiteral("aiCleanupEnabled")] = SyncValue(false); }));
    // The text "true" and the Boolean true must not give the same signature, so the kind of a
    // value is part of it.
    EXPECT_TRUE(differs([](SyncPayload& c) {
        c.settings[QStringLiteral("aiCleanupEnabled")] = SyncValue(QStringLiteral("true"));
    }));
    EXPECT_TRUE(differs([](SyncPayload& c) { c.settings.remove(QStringLiteral("aiCleanupEnabled")); }));
    // A dictionary that is present but empty differs from one that is not there at all.
    EXPECT_TRUE(differs([](SyncPayload& c) { c.dictionary = QByteArray(); }));
    EXPECT_TRUE(differs([](SyncPayload& c) { c.snippets = QByteArray("[]"); }));
    SyncPayload lists = a;
    // Joined together, both lists read "abc". They differ merely in where one entry ends, so the
    // signature has to mark these boundaries.
    lists.settings[QStringLiteral("dictationLanguages")] = SyncValue(QStringList{"ab", "c"});
    SyncPayload otherLists = a;
    otherLists.settings[QStringLiteral("dictationLanguages")] = SyncValue(QStringList{"a", "bc"});
    EXPECT_NE(CloudSync::payloadSignature(lists), CloudSync::payloadSignature(otherLists));
}

// The bad values are stored after creation, when the object holds its defaults. Reload keeps those
// and writes them over the bad ones, so the suite ends up readable again.
TEST(AppSettingsReload, AStoredValueOfTheWrongKindIsOverwrittenWithTheCurrentOne)
{
    struct Case {
        const char* key;
        QVariant bad;
        QVariant expected; // what the suite holds afterwards
    } cases[] = {
        {"aiCleanupEnabled", QStringLiteral("yes"), true},
        {"dictationStyle", QStringLiteral("shouty"), QStringLiteral("casual")},
        {"colorSchemePreference", qint64(1), QStringLiteral("system")},
        {"warmSessionTimeout", QStringLiteral("60"), 60.0},
        {"translationLanguages", QVariantList{1, 2}, QVariantList{QStringLiteral("en")}},
        {"dictationLanguages", QVariantList{QString()}, QVariant()}, // the current languages
        {"macTranslationKey", true, QStringLiteral("optionT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        MemoryDefaultsSuites suites;
        AppSettings settings(suites);
        suites.standard().set(QLatin1String(c.key), c.bad);
        settings.reloadFromDefaults();
        // An invalid expectation stands for the languages the object currently holds, which are
        // not known until it has been built.
        const QVariant expected = c.expected.isValid()
            ? c.expected
            : QVariant(speechLanguageIdentifiers(settings.dictationLanguages()));
        // Brings the expected value into the form in which the suite keeps it, so that a string
        // list and a list of variants can be compared.
        EXPECT_EQ(suites.standard().object(QLatin1String(c.key)), UserDefaults::normalized(expected));
    }
    // Absent values are left absent.
    MemoryDefaultsSuites suites;
    AppSettings settings(suites);
    suites.standardMemory().clearWriteLog();
    settings.reloadFromDefaults();
    // On an empty suite reload writes nothing at all, so it does not turn defaults into stored
    // values.
    EXPECT_EQ(suites.standardMemory().writeCount(), 0);
}

// Runs two complete devices with separate local data and one cloud folder, on the system clock and
// timers. Edits have to pass in both directions until the dictionaries are equal.
TEST(CloudSyncDevices, TwoInstancesSharingOneSyncFolderConverge)
{
    // Declared before the devices, so the folder is removed after they have closed their files in
    // it.
    QTemporaryDir root;
    // Bundles one device's stores and sync. The members are initialised in the order of their
    // declaration, so sync has to come last, as it is built from the rest.
    struct Device {
        explicit Device(const QString& data, const QString& cloud)
            : suites(data)
            , store(cloud)
            , personalization(suites)
            , settings(suites)
            , sync(suites, store, personalization, settings, Clock::system(), TimerScheduler::system())
        {
        }
        SqliteDefaultsSuites suites;
        FolderCloudKeyValueStore store;
        PersonalizationStore personalization;
        AppSettings settings;
        CloudSync sync;
    };
    const QString cloud = root.filePath(QStringLiteral("cloud"));
    Device laptop(root.filePath(QStringLiteral("laptop")), cloud);
    Device desktop(root.filePath(QStringLiteral("desktop")), cloud);
    laptop.sync.refresh();
    desktop.sync.refresh();
    // Both devices finish a first exchange before anything is edited, so the edits below travel as
    // ordinary changes. Real timers are running, so the test waits for a condition instead of
    // advancing a clock.
    ASSERT_TRUE(waitUntil([&] { return laptop.sync.lastSyncedAt() && desktop.sync.lastSyncedAt(); }));

    // The two edits follow each other without a return to the event loop, so they share one
    // upload. That is why the style can be checked below without a wait of its own.
    laptop.personalization.upsertDictionaryEntry(wordEntry("Zelmify"));
    laptop.settings.setDictationStyle(DictationStyle::excited);
    ASSERT_TRUE(waitUntil([&] { return desktop.personalization.dictionaryEntries().size() == 1; }));
    EXPECT_EQ(desktop.personalization.dictionaryEntries()[0].word, QStringLiteral("Zelmify"));
    EXPECT_EQ(desktop.settings.dictationStyle(), DictationStyle::excited);

    // A payload's dictionary replaces the local one and is not merged with it. The desktop
    // therefore has to hold the laptop's entry before adding its own, or the laptop would end up
    // with one entry instead of two.
    desktop.personalization.upsertDictionaryEntry(wordEntry("Second"));
    ASSERT_TRUE(waitUntil([&] { return laptop.personalization.dictionaryEntries().size() == 2; }));
    EXPECT_EQ(laptop.personalization.dictionaryEntries(), desktop.personalization.dictionaryEntries());
}
