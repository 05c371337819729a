#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace zelm {

// A small key-value store that the user's devices share. Values keep the kinds of user defaults
// (see UserDefaults). Changes made elsewhere are announced by didChangeExternally, always queued,
// never for this object's own writes.
class CloudKeyValueStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored value, or an invalid QVariant.
    virtual QVariant object(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Looks for changes made elsewhere now; false when the store cannot be reached.
    virtual bool synchronize() = 0;

    // The value when it is data.
    std::optional<QByteArray> data(const QString& key) const;

    // The folder-backed store of the real user.
    static CloudKeyValueStore& shared();

Q_SIGNALS:
    void didChangeExternally(const QStringList& changedKeys);
};

} // namespace zelm
