#include "platform/cloud_store/folder_cloud_key_value_store.h"

#include "platform/defaults/typed_json.h"
#include "platform/defaults/user_defaults.h"
#include "platform/files/private_folder.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelm {

namespace {
// Values are small; anything bigger is not ours and is not read.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// Only a regular file right in the folder is a value. Whatever else a sync tool or another
// program puts under a key's name (a FIFO that would block the opening for ever, a link to a
// device that never ends, a link out of the folder) is not read, and nothing here waits.
std::optional<QByteArray> readSmallFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeAndFail = [fd] {
        ::close(fd);
        return std::nullopt;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
        return closeAndFail();
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size) + 1); // one more: a file still growing is seen as such
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return closeAndFail();
        if (n == 0)
            break;
        filled += n;
        if (filled == bytes.size() && bytes.size() <= kMaxFileBytes)
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kMaxFileBytes + 1));
    }
    ::close(fd);
    if (filled > kMaxFileBytes)
        return std::nullopt;
    bytes.truncate(filled);
    return bytes;
}
} // namespace

FolderCloudKeyValueStore::FolderCloudKeyValueStore(const QString& directory, QObject* parent)
    : CloudKeyValueStore(parent)
    , m_directory(QDir::cleanPath(directory))
{
    if (!makePrivateFolder(m_directory))
        qWarning("Zelm cloud store: cannot create %s", qPrintable(m_directory));

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] { synchronize(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_settle, qOverload<>(&QTimer::start));

    rescan(); // what is there now is the starting point, not a change
    watch();
}

QString FolderCloudKeyValueStore::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/zelm/cloud");
}

QString FolderCloudKeyValueStore::fileNameForKey(const QString& key)
{
    QByteArray encoded = QUrl::toPercentEncoding(key);
    // A leading dot would hide the file, and sync tools skip hidden files.
    if (encoded.startsWith('.'))
        encoded.replace(0, 1, "%2E");
    return QString::fromLatin1(encoded) + QLatin1String(kFileSuffix);
}

std::optional<QString> FolderCloudKeyValueStore::keyForFileName(const QString& fileName)
{
    // Temporary and hidden files of sync tools and of QSaveFile are not keys.
    if (!fileName.endsWith(QLatin1String(kFileSuffix)) || fileName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString encoded = fileName.chopped(int(qstrlen(kFileSuffix)));
    if (encoded.isEmpty())
        return std::nullopt;
    const QString key = QUrl::fromPercentEncoding(encoded.toLatin1());
    if (fileNameForKey(key) != fileName)
        return std::nullopt;
    return key;
}

QString FolderCloudKeyValueStore::pathForKey(const QString& key) const
{
    return m_directory + QLatin1Char('/') + fileNameForKey(key);
}

QVariant FolderCloudKeyValueStore::object(const QString& key) const
{
    const auto bytes = readSmallFile(pathForKey(key));
    if (!bytes)
        return {};
    return TypedJson::decode(*bytes);
}

void FolderCloudKeyValueStore::set(const QString& key, const QVariant& value)
{
    const QByteArray encoded = TypedJson::encode(UserDefaults::normalized(value));
    if (encoded.isEmpty()) {
        qWarning("Zelm cloud store: value of key %s has no storable kind", qPrintable(key));
        return;
    }
    QSaveFile file(pathForKey(key));
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit()) {
        qWarning("Zelm cloud store: cannot write %s: %s", qPrintable(file.fileName()),
                 qPrintable(file.errorString()));
        return;
    }
    QFile::setPermissions(pathForKey(key), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_known.insert(key, encoded);
    watch();
}

void FolderCloudKeyValueStore::remove(const QString& key)
{
    QFile::remove(pathForKey(key));
    m_known.remove(key);
}

bool FolderCloudKeyValueStore::synchronize()
{
    const QStringList changed = rescan();
    watch();
    if (!changed.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, changed] { Q_EMIT didChangeExternally(changed); }, Qt::QueuedConnection);
    }
    return QDir(m_directory).exists();
}

QStringList FolderCloudKeyValueStore::rescan()
{
    QHash<QString, QByteArray> seen;
    const QDir dir(m_directory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        const auto key = keyForFileName(name);
        if (!key)
            continue;
        if (const auto bytes = readSmallFile(dir.filePath(name)))
            seen.insert(*key, *bytes);
    }
    QStringList changed;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        const auto known = m_known.constFind(it.key());
        if (known == m_known.cend() || *known != it.value())
            changed.append(it.key());
    }
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
        if (!seen.contains(it.key()))
            changed.append(it.key());
    }
    m_known = std::move(seen);
    changed.sort();
    return changed;
}

void FolderCloudKeyValueStore::watch()
{
    // A file watch ends when the file is replaced; the folder watch sees the replacement, and
    // the file watches catch tools that rewrite a file in place.
    if (!m_watcher.directories().contains(m_directory) && QDir(m_directory).exists())
        m_watcher.addPath(m_directory);
    QStringList files;
    const QStringList watched = m_watcher.files();
    for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
        const QString path = pathForKey(it.key());
        if (!watched.contains(path))
            files.append(path);
    }
    if (!files.isEmpty())
        m_watcher.addPaths(files);
}

} // namespace zelm
