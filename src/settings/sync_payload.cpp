/*
 * Turns a set of typed settings plus two optional byte blobs into one JSON document and back, and
 * converts the setting values to and from their user-defaults form. On the way out, a defaults
 * entry passes through syncValueFromDefaults into a SyncValue, and encode wraps it under the name
 * of its case; decode unwraps it by that name and syncValueToDefaults gives back a plain value.
 * Both directions are all or nothing: one bad value yields no document or no payload. Which keys
 * may travel is answered separately by the two key functions at the end, which neither encode nor
 * decode consults.
 */
#include "settings/sync_payload.h"

#include "platform/defaults/user_defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace zelm {

namespace {

// Member names of the JSON document, shared by encode and decode. Devices must agree on them: a
// renamed updatedAt or settings makes decode refuse the document, while a renamed dictionary or
// snippets is silently read as absent.
const QString kUpdatedAt = QStringLiteral("updatedAt");
const QString kSettings = QStringLiteral("settings");
const QString kDictionaryMember = QStringLiteral("dictionary");
const QString kSnippetsMember = QStringLiteral("snippets");
const QString kPayloadMember = QStringLiteral("_0");

const QString kCaseString = QStringLiteral("string");
const QString kCaseBool = QStringLiteral("bool");
const QString kCaseDouble = QStringLiteral("double");
const QString kCaseStringArray = QStringLiteral("stringArray");

// The bare payload without its case name; the visitor needs one overload for each alternative of
// SyncValue, or std::visit does not compile.
QJsonValue payloadJson(const SyncValue& value)
{
    struct Visitor {
        QJsonValue operator()(const QString& s) const { return s; }
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(double d) const { return d; }
        QJsonValue operator()(const QStringList& list) const { return QJsonArray::fromStringList(list); }
    };
    return std::visit(Visitor{}, value);
}

// Reverses the wrapping done by encode: {"bool":{"_0":true}} becomes the bool true. Exactly one
// known case name must be present and its payload must have the matching JSON type, with no
// conversion, so {"bool":{"_0":1}} is refused. Members with other names are ignored.
std::optional<SyncValue> decodeValue(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QString* found = nullptr;
    for (const QString* name : {&kCaseString, &kCaseBool, &kCaseDouble, &kCaseStringArray}) {
        if (object.contains(*name)) {
            if (found)
                return std::nullopt; // two cases at once
            found = name;
        }
    }
    if (!found)
        return std::nullopt;
    const QJsonValue wrapper = object.value(*found);
    if (!wrapper.isObject() || !wrapper.toObject().contains(kPayloadMember))
        return std::nullopt;
    const QJsonValue payload = wrapper.toObject().value(kPayloadMember);
    if (*found == kCaseString) {
        if (!payload.isString())
            return std::nullopt;
        return SyncValue(payload.toString());
    }
    if (*found == kCaseBool) {
        if (!payload.isBool())
            return std::nullopt;
        return SyncValue(payload.toBool());
    }
    if (*found == kCaseDouble) {
        if (!payload.isDouble() || !std::isfinite(payload.toDouble()))
            return std::nullopt;
        return SyncValue(payload.toDouble());
    }
    // The other three cases have returned by now, so this is stringArray. An empty array is valid
    // and gives an empty list; a single element that is not a string refuses the whole value.
    if (!payload.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : payload.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return SyncValue(list);
}

// Absent (missing or null) is fine; anything else must be base64 text.
bool decodeBytes(const QJsonObject& top, const QString& member, std::optional<QByteArray>& out)
{
    const QJsonValue value = top.value(member);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    const QByteArray text = value.toString().toLatin1();
    // Qt's decoder accepts text without its padding, so the length is tested here: "QQ" (2
    // characters) is refused, "QQ==" (4) decodes to one byte.
    if (text.size() % 4 != 0)
        return false; // standard base64 always comes padded
    // Without the abort option Qt skips illegal characters and returns whatever is left, so
    // damaged text would pass as shorter data.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    out = std::move(decoded.decoded);
    return true;
}

} // namespace

// The index follows the order of the alternatives in SyncValue. Reordering them means changing
// this switch and the one in syncValueToDefaults, where a mismatched std::get throws.
QString syncValueCaseName(const SyncValue& value)
{
    switch (value.index()) {
    case 0: return kCaseString;
    case 1: return kCaseBool;
    case 2: return kCaseDouble;
    default: return kCaseStringArray;
    }
}

std::optional<SyncValue> syncValueFromDefaults(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    // Tested ahead of isNumber, so a value that counts as a bool keeps the bool case and is not
    // turned into 1.0 or 0.0.
    if (UserDefaults::isBool(value))
        return SyncValue(value.toBool());
    if (value.metaType().id() == QMetaType::QString)
        return SyncValue(value.toString());
    // A list of texts may be held as either type; toList reads both, and the elements are then
    // checked one by one.
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
        QStringList list;
        for (const QVariant& element : value.toList()) {
            if (element.metaType().id() != QMetaType::QString)
                return std::nullopt;
            list.append(element.toString());
        }
        return SyncValue(list);
    }
    // The numeric type is not kept: an integer 5 becomes 5.0 and comes back from
    // syncValueToDefaults as a double. Finiteness is not tested here but in encode.
    if (UserDefaults::isNumber(value))
        return SyncValue(value.toDouble());
    return std::nullopt;
}

QVariant syncValueToDefaults(const SyncValue& value)
{
    switch (value.index()) {
    case 0: return std::get<QString>(value);
    case 1: return std::get<bool>(value);
    case 2: return std::get<double>(value);
    default: return QVariant(std::get<QStringList>(value));
    }
}

std::optional<QByteArray> SyncPayload::encode() const
{
    // JSON has no NaN or infinity, and QJsonDocument would quietly write them as null.
    if (!std::isfinite(updatedAt))
        return std::nullopt;
    QJsonObject settingsJson;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (const double* d = std::get_if<double>(&it.value()); d && !std::isfinite(*d))
            return std::nullopt;
        // Two levels of wrapping per setting, for example "aiCleanupEnabled":{"bool":{"_0":true}}.
        // The case name lets decodeValue restore the type without knowing the key.
        QJsonObject wrapper{{kPayloadMember, payloadJson(it.value())}};
        settingsJson.insert(it.key(), QJsonObject{{syncValueCaseName(it.value()), wrapper}});
    }
    QJsonObject top{{kUpdatedAt, updatedAt}, {kSettings, settingsJson}};
    // Tests whether the optional is set, not whether it holds bytes: an empty dictionary is still
    // written, and decode can tell it from an absent one.
    if (dictionary)
        top.insert(kDictionaryMember, QString::fromLatin1(dictionary->toBase64()));
    if (snippets)
        top.insert(kSnippetsMember, QString::fromLatin1(snippets->toBase64()));
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

std::optional<SyncPayload> SyncPayload::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();

    // Filled step by step but returned only after the last check, so a caller never sees a partly
    // decoded payload.
    SyncPayload payload;
    const QJsonValue updatedAt = top.value(kUpdatedAt);
    // A missing member reads as undefined and fails isDouble, so the stamp is mandatory; a whole
    // number such as 5 passes, since JSON has one number type.
    if (!updatedAt.isDouble() || !std::isfinite(updatedAt.toDouble()))
        return std::nullopt;
    payload.updatedAt = updatedAt.toDouble();

    const QJsonValue settings = top.value(kSettings);
    if (!settings.isObject())
        return std::nullopt;
    const QJsonObject settingsObject = settings.toObject();
    for (auto it = settingsObject.begin(); it != settingsObject.end(); ++it) {
        // Keys are taken as they come, known or not; one undecodable value refuses the whole
        // document instead of being dropped.
        auto value = decodeValue(it.value());
        if (!value)
            return std::nullopt;
        payload.settings.insert(it.key(), std::move(*value));
    }

    if (!decodeBytes(top, kDictionaryMember, payload.dictionary) || !decodeBytes(top, kSnippetsMember, payload.snippets))
        return std::nullopt;
    return payload;
}

const QStringList& syncedSettingsKeys()
{
    static const QStringList keys{
        QStringLiteral("selectedLanguage"),
        QStringLiteral("dictationLanguages"),
        QStringLiteral("colorSchemePreference"),
        QStringLiteral("aiCleanupEnabled"),
        QStringLiteral("dictationStyle"),
        QStringLiteral("translationLanguages"),
        QStringLiteral("warmSessionTimeout"),
        QStringLiteral("macDictationKey"),
        QStringLiteral("macVoiceNoteShortcutEnabled"),
        QStringLiteral("macTranslationShortcutEnabled"),
        QStringLiteral("macTranslationKey"),
    };
    return keys;
}

// Matches whole keys first, then prefixes, both case-sensitive. Keys under "personalization." are
// listed one by one, so a new one there is not covered until it is added to the exact list.
bool isNeverSyncedKey(const QString& key)
{
    static const QStringList exact{
        QStringLiteral("hasCompletedOnboarding"),
        QStringLiteral("openAIAPIKey"),
        QStringLiteral("personalization.dictionaryWords"),
        // The dictionary and snippets travel in their own members, checked before they are written.
        QStringLiteral("personalization.dictionaryEntries"),
        QStringLiteral("personalization.snippets"),
        QLatin1String(SyncPayload::kLocalStampKey),
        QLatin1String(SyncPayload::kStoreKey),
        // Keys of the group suite.
        QStringLiteral("dictation.style"),
        QStringLiteral("keyboard.hasFullAccess"),
        QStringLiteral("worker.url"),
        QStringLiteral("worker.token"),
        QStringLiteral("translate.languages"),
    };
    // The closing dot matters: "dictation." catches "dictation.style" but leaves the synced keys
    // "dictationStyle" and "dictationLanguages" alone.
    static const QStringList prefixes{
        QStringLiteral("account."),
        QStringLiteral("stats."),
        QStringLiteral("dictation."),
        QStringLiteral("dailySummary."),
    };
    if (exact.contains(key))
        return true;
    for (const QString& prefix : prefixes) {
        if (key.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace zelm
