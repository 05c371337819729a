/*
 * Holds values in a map and counts calls, so a test can tell the code's own writes from values
 * played in by setExternally(), which change the map without adding to the write count.
 */
#pragma once

#include "platform/cloud_store/cloud_key_value_store.h"

#include <QMetaObject>
#include <QVariantMap>

namespace zelm {

// Keeps values in memory; tests play the other devices with setExternally().
class MemoryCloudKeyValueStore : public CloudKeyValueStore {
    Q_OBJECT
public:
    using CloudKeyValueStore::CloudKeyValueStore;

    QVariant object(const QString& key) const override { return m_values.value(key); }
    void set(const QString& key, const QVariant& value) override
    {
        ++m_writes;
        m_values.insert(key, value);
    }
    void remove(const QString& key) override { m_values.remove(key); }
    bool synchronize() override
    {
        ++m_synchronizations;
        return true;
    }

    // A write that arrived from another device; announced queued.
    void setExternally(const QString& key, const QVariant& value)
    {
        // The map changes before the signal is queued, so a slot that calls object() when
        // didChangeExternally arrives does not see the old value.
        m_values.insert(key, value);
        QMetaObject::invokeMethod(
            this, [this, key] { Q_EMIT didChangeExternally({key}); }, Qt::QueuedConnection);
    }

    int writeCount() const { return m_writes; }
    int synchronizeCount() const { return m_synchronizations; }

private:
    QVariantMap m_values;
    int m_writes = 0;
    int m_synchronizations = 0;
};

} // namespace zelm
