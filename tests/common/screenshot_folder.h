#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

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

// Saves what `widget` draws as `name`.png into the screenshot folder, when there is one.
inline void saveScreenshot(QWidget& widget, const QString& name,
                           const QString& buildSubfolder = QStringLiteral("screenshots"))
{
    const QString folder = screenshotFolder(buildSubfolder);
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

} // namespace zelm::test
