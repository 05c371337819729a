#include "app/defaults_file_watcher.h"

#include <QFileInfo>

namespace zelm {

DefaultsFileWatcher::DefaultsFileWatcher(QString path, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_changed(std::move(changed))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watch();
        if (m_changed)
            m_changed();
    });
    auto schedule = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, schedule);
    // Files appear and are replaced (the write-ahead log comes and goes): the folder tells.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, schedule);
    watch();
}

void DefaultsFileWatcher::watch()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    QStringList wanted{folder};
    // A write in WAL mode lands in the log first; the database file changes at checkpoints.
    for (const QString& file : QStringList{m_path, m_path + QStringLiteral("-wal")})
        if (QFileInfo::exists(file))
            wanted << file;
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (const QString& path : wanted)
        if (!watched.contains(path))
            m_watcher.addPath(path);
}

} // namespace zelm
