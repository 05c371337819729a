#include "common/temp_env.h"

#include <QDir>
#include <QTemporaryDir>

namespace zelm::test {

namespace {
QTemporaryDir* rootDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelm-test-XXXXXX"));
    return &dir;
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
