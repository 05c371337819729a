/*
 * Builds data() on the virtual object(), so a value of another kind counts as absent, and keeps
 * the shared folder store alive from first use until exit.
 */
#include "platform/cloud_store/cloud_key_value_store.h"

#include "platform/cloud_store/folder_cloud_key_value_store.h"

namespace zelm {

std::optional<QByteArray> CloudKeyValueStore::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

CloudKeyValueStore& CloudKeyValueStore::shared()
{
    static auto* store = new FolderCloudKeyValueStore();
    return *store;
}

} // namespace zelm
