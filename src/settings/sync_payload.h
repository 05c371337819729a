#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <variant>

namespace zelm {

// A synced setting's value, by case: string, bool, double, stringArray.
using SyncValue = std::variant<QString, bool, double, QStringList>;

// The JSON member that names a value's case.
QString syncValueCaseName(const SyncValue& value);
// The value of a user-defaults entry, or nothing when it has no synced form (absent, a date,
// data, a dictionary, a list that is not all texts).
std::optional<SyncValue> syncValueFromDefaults(const QVariant& value);
// The plain user-defaults value.
QVariant syncValueToDefaults(const SyncValue& value);

// The synced settings, the personal dictionary and the snippets, as one document that the
// user's devices exchange.
struct SyncPayload {
    static constexpr const char* kStoreKey = "zelm.sync.payload";
    static constexpr const char* kLocalStampKey = "zelm.sync.localStamp";

    double updatedAt = 0; // seconds since 1970, with fraction
    QMap<QString, SyncValue> settings;
    std::optional<QByteArray> dictionary;
    std::optional<QByteArray> snippets;

    // Compact UTF-8 JSON; nothing when a floating-point value is not finite.
    std::optional<QByteArray> encode() const;
    // Nothing when any part of the document is malformed.
    static std::optional<SyncPayload> decode(const QByteArray& json);

    bool operator==(const SyncPayload&) const = default;
};

// The keys that sync carries, in their fixed order.
const QStringList& syncedSettingsKeys();
// Keys that must never be written from a payload: they belong to this device or account.
bool isNeverSyncedKey(const QString& key);

} // namespace zelm
