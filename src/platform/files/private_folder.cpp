/*
 * Creates a folder path from the topmost missing level down, then tightens the mode of the last
 * folder only; parents that already existed keep theirs.
 */
#include "platform/files/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace zelm {

bool makePrivateFolder(const QString& path)
{
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString current = folder; !QFileInfo::exists(current);) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& each : std::as_const(missing)) {
        // EEXIST is accepted because another process may create the folder after the check above.
        if (::mkdir(QFile::encodeName(each).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const QByteArray name = QFile::encodeName(folder);
    struct stat info {};
    // lstat() doesn't follow links, so a symbolic link to a folder is accepted but its target's
    // mode stays untouched.
    if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QFileInfo(folder).isDir();
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        (void)::chmod(name.constData(), info.st_mode & 0700);
    return true;
}

} // namespace zelm
