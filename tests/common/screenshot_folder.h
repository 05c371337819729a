#pragma once

#include <QDir>
#include <QString>

namespace zelm::test {

// Where a test saves screenshots for a person to look at: $ZELM_SHOTS_DIR, else (under CTest)
// `buildSubfolder` of the build folder; made when missing. Empty when neither is set.
inline QString screenshotFolder(const QString& buildSubfolder)
{
    QString folder = qEnvironmentVariable("ZELM_SHOTS_DIR");
    if (folder.isEmpty()) {
        const QString build = qEnvironmentVariable("ZELM_BINARY_DIR");
        if (build.isEmpty())
            return {};
        folder = build + QLatin1Char('/') + buildSubfolder;
    }
    QDir().mkpath(folder);
    return folder;
}

} // namespace zelm::test
