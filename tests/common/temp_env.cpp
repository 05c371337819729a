#include "common/temp_env.h"

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace zelm::test {

namespace {
// A forked child that ends with exit() (a death test) runs this destructor too; only the process
// that made the folder may remove it, or the parent's later tests lose their XDG folders.
struct RootDir {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/zelm-test-XXXXXX")};
    const pid_t owner = ::getpid();
    ~RootDir()
    {
        if (::getpid() != owner)
            dir.setAutoRemove(false);
    }
};

QTemporaryDir* rootDir()
{
    static RootDir root;
    return &root.dir;
}
} // namespace

void isolateXdgDirectories()
{
    const QString root = rootDir()->path();
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
    for (const char* name : names) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
}

QString isolatedRoot()
{
    return rootDir()->path();
}

} // namespace zelm::test
