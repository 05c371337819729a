#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace zelm {

// A typed key-value store of one suite. Values are QVariants of exactly these kinds, nested ones
// included: bool, qint64 (integer), double (real), QString, QByteArray (data), QDateTime (date,
// UTC), QVariantList (array) and QVariantMap (dictionary). Kinds are preserved, so "not a
// Boolean" and "not an integer" stay decidable.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UserDefaults() override = default;

    // The stored value, or an invalid QVariant when the key holds nothing.
    virtual QVariant object(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Every key with its value.
    virtual QVariantMap dictionaryRepresentation() const = 0;

    bool contains(const QString& key) const { return object(key).isValid(); }

    // Writes every pair or none, in one transaction, so a reader in another process never sees
    // some of them new and the others old. False when nothing was written.
    virtual bool setValues(const QList<std::pair<QString, QVariant>>& values);
    // A write for values that are soon written again (a level, a heartbeat): when another
    // process holds the store's write lock it is skipped at once instead of waiting. False when
    // it was skipped or failed.
    virtual bool setUnlessBusy(const QString& key, const QVariant& value);
    // setValues() that never waits for another process's write lock: a busy store is told, so
    // the caller can keep the values and try again later.
    enum class WriteResult { written, busy, failed };
    virtual WriteResult setValuesUnlessBusy(const QList<std::pair<QString, QVariant>>& values);
    // One member of the dictionary stored at key; invalid when the key holds no readable
    // dictionary or it has no such member.
    virtual QVariant dictionaryMember(const QString& key, const QString& member) const;
    // Sets one member of the dictionary stored at key, leaving the other members as they are
    // stored, so a long history is not read and written whole for one entry. A key that holds
    // no readable dictionary gets a dictionary of that one member.
    virtual void setDictionaryMember(const QString& key, const QString& member, const QVariant& value);

    // Readers with the conversions the stores expect of user defaults.
    // A Boolean read: true for a stored true, a non-zero number, or a string "true"/"yes"/"1".
    bool boolValue(const QString& key) const;
    // An integer read: integers as they are, reals cut to their integer part, numeric strings
    // parsed; anything else 0.
    qint64 integer(const QString& key) const;
    // A string, or nothing when the value is absent or of another kind.
    std::optional<QString> string(const QString& key) const;
    // An array whose every element is a string, or nothing.
    std::optional<QStringList> stringArray(const QString& key) const;
    // A dictionary, or nothing.
    std::optional<QVariantMap> dictionary(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Kind checks on a stored value.
    static bool isBool(const QVariant& value);
    static bool isInteger(const QVariant& value);
    static bool isNumber(const QVariant& value); // integer or real, never a Boolean

    // Normalises a value to the stored kinds (int to qint64, QStringList to QVariantList, ...).
    // Returns an invalid QVariant for a value of no storable kind.
    static QVariant normalized(const QVariant& value);

Q_SIGNALS:
    // Emitted queued after a write through this object changed the store.
    void changed();
};

// The suites of one user: the standard suite, always there, and the group suite shared with
// the product's other processes, opened anew for each use and possibly unavailable.
class DefaultsSuites {
public:
    static constexpr const char* kGroupSuiteName = "group.app.Zelm";

    virtual ~DefaultsSuites() = default;
    virtual UserDefaults& standard() = 0;
    // A fresh handle on the group suite, or nullptr when it cannot be opened.
    virtual std::shared_ptr<UserDefaults> group() = 0;
    // A handle that may be one kept from an earlier call, for readers and writers the user
    // waits on; it reads and writes what the file holds now, as group() does.
    virtual std::shared_ptr<UserDefaults> keptGroup() { return group(); }

    // The suites of the real user, on disk.
    static DefaultsSuites& shared();
};

} // namespace zelm
