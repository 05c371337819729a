#pragma once

#include "platform/cloud_store/cloud_key_value_store.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QTimer>

namespace zelm {

// A cloud store in a folder that a file sync tool keeps in step between machines: one file per
// key, replaced atomically, holding the value as typed JSON. A watch on the folder notices files
// that other processes or the sync tool wrote; files this object wrote are not reported.
class FolderCloudKeyValueStore : public CloudKeyValueStore {
    Q_OBJECT
public:
    static constexpr const char* kFileSuffix = ".value";
    // Bursts of file events are gathered for this long before the folder is read.
    static constexpr int kSettleMs = 50;

    explicit FolderCloudKeyValueStore(const QString& directory = defaultDirectory(), QObject* parent = nullptr);

    // $XDG_DATA_HOME/zelm/cloud
    static QString defaultDirectory();
    QString directory() const { return m_directory; }

    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    bool synchronize() override;

    static QString fileNameForKey(const QString& key);
    static std::optional<QString> keyForFileName(const QString& fileName);

private:
    QString pathForKey(const QString& key) const;
    // Reads every key file; returns the keys whose contents differ from what was last seen.
    QStringList rescan();
    void watch();

    QString m_directory;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    // The file contents last written or seen, per key.
    QHash<QString, QByteArray> m_known;
};

} // namespace zelm
