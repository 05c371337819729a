#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

namespace zelm::test {

// Where a test saves screenshots for a person to look at: $ZELM_SHOTS_DIR, else (under CTest)
// `buildSubfolder` of the build folder; made when missing. Empty when neither is set.
inline QString screenshotFolder(const QString& buildSubfolder = QStringLiteral("screenshots"))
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

// A colour a picture must show at a point (in device-independent pixels of the widget), each
// channel within `tolerance`: anti-aliasing and font hinting move colours a little, a wrong
// appearance or a missing part moves them a lot.
struct PixelSample {
    QPoint at;
    QColor colour;
    const char* what = "";
    int tolerance = 10;
};

inline bool near(const QColor& seen, const QColor& wanted, int tolerance)
{
    return std::abs(seen.red() - wanted.red()) <= tolerance && std::abs(seen.green() - wanted.green()) <= tolerance
        && std::abs(seen.blue() - wanted.blue()) <= tolerance;
}

inline void expectPixels(const QImage& image, const QString& name, std::initializer_list<PixelSample> samples)
{
    const qreal scale = image.devicePixelRatio();
    for (const PixelSample& sample : samples) {
        const QPoint at(qRound(sample.at.x() * scale), qRound(sample.at.y() * scale));
        ASSERT_TRUE(image.rect().contains(at)) << name.toStdString() << ": " << sample.what << " lies outside the picture";
        const QColor seen = image.pixelColor(at);
        EXPECT_TRUE(near(seen, sample.colour, sample.tolerance))
            << name.toStdString() << ": " << sample.what << " at (" << sample.at.x() << ", " << sample.at.y() << ") is "
            << seen.name().toStdString() << ", not " << sample.colour.name().toStdString();
    }
}

// Checks what `widget` draws at the samples and saves it as `name`.png into the screenshot
// folder, when there is one. Returns the picture for further checks.
inline QImage saveScreenshot(QWidget& widget, const QString& name, std::initializer_list<PixelSample> samples = {},
                             const QString& buildSubfolder = QStringLiteral("screenshots"))
{
    const QImage image = widget.grab().toImage();
    expectPixels(image, name, samples);
    const QString folder = screenshotFolder(buildSubfolder);
    if (!folder.isEmpty()) {
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
    return image;
}

} // namespace zelm::test
