/*
 * Checks the JSON document that carries synced settings, and the rules for what goes into it.
 * Payloads are encoded to bytes and decoded back, and both directions return an empty optional on
 * failure instead of a partial result. Separate tests cover the step between stored user defaults
 * and typed sync values, and the check that keeps certain keys out of the sync.
 */
#include "platform/defaults/user_defaults.h"
#include "settings/sync_payload.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

using namespace zelm;

namespace {

// Bytes that do not parse, or whose top level is not an object, give an empty object, so the
// expectations on its members fail instead of the test crashing.
QJsonObject jsonObject(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Holds at least one setting of each kind, an empty list and both optional blobs, so one round
// trip covers them all.
SyncPayload fullPayload()
{
    SyncPayload p;
    // The fraction .125 is exact in binary, as is 42.5 below, so the round trip can be compared
    // with plain equality.
    p.updatedAt = 1741345200.125;
    p.settings.insert(QStringLiteral("selectedLanguage"), SyncValue(QStringLiteral("pl-PL")));
    p.settings.insert(QStringLiteral("dictationLanguages"),
                      SyncValue(QStringList{QStringLiteral("pl-PL"), QStringLiteral("en-US")}));
    p.settings.insert(QStringLiteral("aiCleanupEnabled"), SyncValue(true));
    p.settings.insert(QStringLiteral("warmSessionTimeout"), SyncValue(42.5));
    p.settings.insert(QStringLiteral("translationLanguages"), SyncValue(QStringList{}));
    p.dictionary = QByteArray("[{\"word\":\"zelm\"}]");
    // The length is given because the data starts with a null byte, which would otherwise end it
    // at once: two raw bytes, a space and six letters make 9. The space also ends the hex escape,
    // which would otherwise swallow the b.
    p.snippets = QByteArray("\x00\xff binary", 9);
    return p;
}

} // namespace

TEST(SyncPayload, EncodesTheDocumentShape)
{
    SyncPayload p;
    p.updatedAt = 100;
    p.settings.insert(QStringLiteral("aiCleanupEnabled"), SyncValue(true));
    const QJsonObject top = jsonObject(*p.encode());
    EXPECT_EQ(top.value("updatedAt").toDouble(), 100);
    // Each setting is wrapped twice: an object whose member names the kind, holding an object with
    // the value under "_0". The decoder picks the type by that kind name.
    EXPECT_TRUE(top.value("settings")["aiCleanupEnabled"]["bool"]["_0"].toBool());
    EXPECT_EQ(top.value("settings").toObject().size(), 1);
    // An unset blob is left out of the document altogether, not written as null.
    EXPECT_FALSE(top.contains("dictionary"));
    EXPECT_FALSE(top.contains("snippets"));

    const QJsonObject full = jsonObject(*fullPayload().encode());
    // Blobs travel as padded Base64: these 17 bytes become 24 characters, the last of them an
    // equals sign.
    EXPECT_EQ(full.value("dictionary").toString(), QStringLiteral("W3sid29yZCI6InplbG0ifV0="));
    EXPECT_EQ(full.value("settings")["dictationLanguages"]["stringArray"]["_0"].toArray().size(), 2);
    EXPECT_EQ(full.value("settings")["warmSessionTimeout"]["double"]["_0"].toDouble(), 42.5);
    EXPECT_EQ(full.value("settings")["selectedLanguage"]["string"]["_0"].toString(), QStringLiteral("pl-PL"));
}

TEST(SyncPayload, RoundTripsEveryKindAndBinaryBytes)
{
    const SyncPayload original = fullPayload();
    const auto decoded = SyncPayload::decode(*original.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, original);
    // Re-encoding a decoded document gives the same members and values.
    EXPECT_EQ(jsonObject(*decoded->encode()), jsonObject(*original.encode()));
}

TEST(SyncPayload, NonFiniteNumbersFailToEncode)
{
    // JSON has no way to write NaN or infinity, so encoding has to fail as a whole and not send
    // some other value in their place.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        SyncPayload stamp;
        stamp.updatedAt = bad;
        EXPECT_FALSE(stamp.encode()) << bad;
        SyncPayload setting;
        // The time is finite here, so the setting alone can be what makes the encoding fail.
        setting.updatedAt = 1;
        setting.settings.insert(QStringLiteral("warmSessionTimeout"), SyncValue(bad));
        EXPECT_FALSE(setting.encode()) << bad;
    }
}

TEST(SyncPayload, DecodingIsStrictInWhatItNeedsAndLenientWithTheRest)
{
    // The time and the settings object are required, while blobs may be missing or null and
    // unknown members are ignored. A setting needs exactly one known kind with a value of the
    // matching type, and a single bad one makes the whole document unreadable. 1e999 is too large
    // for a double and is refused, both as a time and as a setting.
    struct Case {
        const char* json;
        bool readable;
    } cases[] = {
        {R"({"updatedAt":5,"settings":{}})", true}, // an integer time
        {R"({"updatedAt":5.5,"settings":{},"dictionary":null,"snippets":null,"extra":[1]})", true},
        {R"({"updatedAt":1,"settings":{"k":{"string":{"_0":"x"},"note":3}}})", true},
        {R"({"updatedAt":1,"settings":{"k":{"double":{"_0":3}}}})", true},
        {R"({"updatedAt":1,"settings":{"k":{"stringArray":{"_0":[]}}}})", true},
        {R"({"updatedAt":1,"settings":{},"dictionary":"AAEC"})", true},
        {R"({"settings":{}})", false},
        {R"({"updatedAt":"5","settings":{}})", false},
        {R"({"updatedAt":null,"settings":{}})", false},
        {R"({"updatedAt":1e999,"settings":{}})", false},
        {R"({"updatedAt":1})", false},
        {R"({"updatedAt":1,"settings":[]})", false},
        {R"({"updatedAt":1,"settings":{"k":{"text":{"_0":"x"}}}})", false},
        {R"({"updatedAt":1,"settings":{"k":{"string":{"_0":"x"},"bool":{"_0":true}}}})", false},
        {R"({"updatedAt":1,"settings":{"k":{"bool":{"_0":"true"}}}})", false},
        {R"({"updatedAt":1,"settings":{"k":{"bool":true}}})", false},
        {R"({"updatedAt":1,"settings":{"k":{"bool":{}}}})", false},
        {R"({"updatedAt":1,"settings":{"k":{"double":{"_0":1e999}}}})", false},
        {R"({"updatedAt":1,"settings":{"k":{"stringArray":{"_0":["a",1]}}}})", false},
        {R"({"updatedAt":1,"settings":{"k":"x"}})", false},
        {R"({"updatedAt":1,"settings":{},"dictionary":42})", false},
        {R"({"updatedAt":1,"settings":{},"snippets":"not base64!"})", false},
        {R"({"updatedAt":1,"settings":{},"snippets":"AAE"})", false}, // unpadded
        {R"([1,2])", false},
        {"", false},
        {"{\"updatedAt\":1,", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncPayload::decode(QByteArray(c.json)).has_value(), c.readable) << c.json;

    const auto p = SyncPayload::decode(R"({"updatedAt":1,"settings":{},"dictionary":"AAEC"})");
    ASSERT_TRUE(p);
    // "AAEC" is four characters of six bits, which makes three bytes: 0, 1 and 2. The explicit
    // length is needed because the first is null.
    EXPECT_EQ(p->dictionary, QByteArray("\x00\x01\x02", 3));
    // A missing blob stays unset, which is different from a blob that is present but empty.
    EXPECT_FALSE(p->snippets);
}

TEST(SyncValueConversion, FollowsTheKindOfTheStoredValue)
{
    EXPECT_EQ(syncValueFromDefaults(true), SyncValue(true));
    EXPECT_EQ(syncValueFromDefaults(QStringLiteral("dark")), SyncValue(QStringLiteral("dark")));
    EXPECT_EQ(syncValueFromDefaults(QVariantList{QStringLiteral("a"), QStringLiteral("b")}),
              SyncValue(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // An empty list has no element to show its type, yet it still counts as a list of strings.
    EXPECT_EQ(syncValueFromDefaults(QVariantList{}), SyncValue(QStringList{}));
    // Numbers have a single kind, double, so a stored integer 60 becomes 60.0 and also comes back
    // as a double, as checked further down.
    EXPECT_EQ(syncValueFromDefaults(qint64(60)), SyncValue(60.0));
    EXPECT_EQ(syncValueFromDefaults(2.5), SyncValue(2.5));
    // Types without a sync kind give no value. A list with one element that is not a string is
    // refused whole, not trimmed to the strings in it.
    for (const QVariant& unsynced : {QVariant(), QVariant(QByteArray("x")), QVariant(QDateTime::currentDateTimeUtc()),
                                     QVariant(QVariantMap{{"a", 1}}), QVariant(QVariantList{QStringLiteral("a"), 1})})
        EXPECT_FALSE(syncValueFromDefaults(unsynced)) << unsynced.typeName();

    // And back: each case gets the kind the user defaults keep.
    const QVariant list = UserDefaults::normalized(syncValueToDefaults(SyncValue(QStringList{QStringLiteral("x")})));
    EXPECT_EQ(list.metaType().id(), QMetaType::QVariantList);
    // A false must still be recognised as a bool after the trip back, and not pass for the number
    // 0.
    EXPECT_TRUE(UserDefaults::isBool(syncValueToDefaults(SyncValue(false))));
    EXPECT_EQ(syncValueToDefaults(SyncValue(60.0)).metaType().id(), QMetaType::Double);
    EXPECT_EQ(syncValueToDefaults(SyncValue(QStringLiteral("t"))).metaType().id(), QMetaType::QString);
}

TEST(SyncPayload, KeysThatNeverTravel)
{
    // The count is fixed, so adding or dropping a synced key means changing this number too. The
    // loop then checks that no synced key is also barred from syncing.
    EXPECT_EQ(syncedSettingsKeys().size(), 11);
    for (const QString& key : syncedSettingsKeys())
        EXPECT_FALSE(isNeverSyncedKey(key)) << qPrintable(key);
    for (const char* key : {"hasCompletedOnboarding", "openAIAPIKey", "account.userID", "stats.wordsDictated",
                            "personalization.dictionaryWords", "zelm.sync.localStamp", "dictation.style",
                            "dailySummary.hour", "worker.token", "translate.languages"})
        EXPECT_TRUE(isNeverSyncedKey(QLatin1String(key))) << key;
    // A key that nobody has listed is not barred, so this check alone does not decide that a
    // setting is synced; that list is syncedSettingsKeys().
    EXPECT_FALSE(isNeverSyncedKey(QStringLiteral("someFutureSetting")));
}
