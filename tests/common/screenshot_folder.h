#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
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

// `top`, maybe translucent, laid over the opaque `below`: what a highlight or a hairline shows.
inline QColor over(const QColor& top, const QColor& below)
{
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// The colour `gradient` (linear, padded) paints at `point`.
inline QColor gradientAt(const QLinearGradient& gradient, QPointF point)
{
    const QPointF along = gradient.finalStop() - gradient.start();
    const qreal length = QPointF::dotProduct(along, along);
    const qreal t = length > 0 ? std::clamp(QPointF::dotProduct(point - gradient.start(), along) / length, 0.0, 1.0) : 0.0;
    const QGradientStops stops = gradient.stops();
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const qreal span = stops[i].first - stops[i - 1].first;
            const qreal f = span > 0 ? (t - stops[i - 1].first) / span : 1.0;
            const QColor& a = stops[i - 1].second;
            const QColor& b = stops[i].second;
            const auto mix = [f](float from, float to) { return float(from + (to - from) * f); };
            return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
        }
    }
    return stops.isEmpty() ? QColor() : stops.last().second;
}

// How many pixels of `region` (in device-independent pixels) lie near `colour`.
inline int pixelsNear(const QImage& image, const QRect& region, const QColor& colour, int tolerance)
{
    const qreal scale = image.devicePixelRatio();
    const QRect pixels = QRect(QPoint(qRound(region.left() * scale), qRound(region.top() * scale)),
                               QSize(qRound(region.width() * scale), qRound(region.height() * scale)))
                             .intersected(image.rect());
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

// Something a picture must draw inside a region: text, an icon, a highlight. Text is smoothed,
// so only the cores of its strokes meet its colour: ask for a few of them, not for every pixel.
struct DrawnSample {
    QRect region;
    QColor colour;
    const char* what = "";
    int atLeast = 20; // in device-independent pixels
    int tolerance = 48;
};

inline void expectDrawn(const QImage& image, const QString& name, std::initializer_list<DrawnSample> samples)
{
    const qreal scale = image.devicePixelRatio();
    for (const DrawnSample& sample : samples) {
        EXPECT_FALSE(sample.region.isEmpty()) << name.toStdString() << ": " << sample.what << " has no place";
        const int seen = pixelsNear(image, sample.region, sample.colour, sample.tolerance);
        EXPECT_GE(seen, qRound(sample.atLeast * scale * scale))
            << name.toStdString() << ": " << sample.what << " in (" << sample.region.x() << ", " << sample.region.y()
            << " " << sample.region.width() << "x" << sample.region.height() << ") has " << seen << " pixels near "
            << sample.colour.name().toStdString();
    }
}

// Where `child` lies in `top`'s coordinates, as its picture shows it.
inline QRect placeIn(const QWidget& top, const QWidget& child)
{
    return QRect(child.mapTo(&top, QPoint(0, 0)), child.size());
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
