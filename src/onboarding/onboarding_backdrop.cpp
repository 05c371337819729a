#include "onboarding/onboarding_backdrop.h"

#include "ui/blur.h"
#include "ui/color.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelm {

namespace {
// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
constexpr double kSigmaPerRadius = 0.5;
// The glows are so soft that rendering their blur at a quarter of the resolution loses nothing.
constexpr int kGlowDownscale = 4;
} // namespace

std::array<OnboardingBackdrop::Glow, 3> OnboardingBackdrop::glows(double width, double progress)
{
    const double w = width;
    const double p = progress * w;
    return {{
        {QPointF(0.3 * p - 0.35 * w, 0.1 * p - 0.25 * w), 1.1 * w, 70},
        {QPointF(0.45 * w - 0.35 * p, 0.35 * w + 0.25 * p), 0.9 * w, 80},
        {QPointF(0.25 * p - 0.25 * w, 1.2 * w - 0.3 * p), w, 90},
    }};
}

std::array<OnboardingBackdrop::Circle, 3> OnboardingBackdrop::glowCircles(QSizeF size, double progress)
{
    std::array<Circle, 3> circles;
    const auto g = glows(size.width(), progress);
    for (std::size_t i = 0; i < 3; ++i) {
        const double diameter = std::max(0.0, std::min(g[i].frameWidth, size.height()));
        circles[i].centre = QPointF(g[i].frameWidth / 2, size.height() / 2) + g[i].offset;
        circles[i].radius = diameter / 2;
    }
    return circles;
}

std::array<QColor, 3> OnboardingBackdrop::gradientStops(bool dark)
{
    return {adaptiveHexColor(dark, QStringLiteral("171614"), QStringLiteral("FFFDFC")),
            adaptiveHexColor(dark, QStringLiteral("131311"), QStringLiteral("F5F1EC")),
            adaptiveHexColor(dark, QStringLiteral("0F0E0D"), QStringLiteral("EEEAE7"))};
}

QColor OnboardingBackdrop::glowColor(int index, bool dark)
{
    QColor color;
    double opacity = 1;
    switch (index) {
    case 0:
        color = adaptiveHexColor(dark, QStringLiteral("45291B"), QStringLiteral("F0C4AC"));
        opacity = 0.45;
        break;
    case 1:
        color = colorFromHex(QStringLiteral("E45B33"));
        opacity = 0.14;
        break;
    default:
        color = adaptiveHexColor(dark, QStringLiteral("2A2620"), QStringLiteral("DCD2C6"));
        opacity = 0.5;
        break;
    }
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

void OnboardingBackdrop::prepare(QSizeF size, double dpr, bool dark)
{
    const QSize pixels(qCeil(size.width() * dpr), qCeil(size.height() * dpr));
    if (m_prepared && pixels == m_pixelSize && dpr == m_dpr && dark == m_dark)
        return;
    m_prepared = true;
    m_pixelSize = pixels;
    m_dpr = dpr;
    m_dark = dark;
    m_composedProgress = -1;

    m_gradient = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&m_gradient);
        const auto stops = gradientStops(dark);
        QLinearGradient gradient(0, 0, 0, pixels.height());
        gradient.setColorAt(0, stops[0]);
        gradient.setColorAt(0.5, stops[1]);
        gradient.setColorAt(1, stops[2]);
        p.fillRect(m_gradient.rect(), gradient);
    }

    // Each glow is a blurred disc whose size depends only on the backdrop's size: render it once,
    // coarse, and scale it up once.
    const auto circles = glowCircles(size, 0);
    const auto g = glows(size.width(), 0);
    for (std::size_t i = 0; i < 3; ++i) {
        const double sigma = g[i].blurRadius * kSigmaPerRadius * dpr / kGlowDownscale;
        const double diameter = 2 * circles[i].radius * dpr / kGlowDownscale;
        const int margin = Blur::margin(sigma);
        const int side = std::max(1, int(std::ceil(diameter))) + 2 * margin;
        QImage coarse(side, side, QImage::Format_ARGB32_Premultiplied);
        coarse.fill(Qt::transparent);
        {
            QPainter p(&coarse);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(glowColor(int(i), dark));
            p.drawEllipse(QPointF(side / 2.0, side / 2.0), diameter / 2, diameter / 2);
        }
        coarse = Blur::gaussian(coarse, sigma);
        m_glowImages[i] = coarse.scaled(side * kGlowDownscale, side * kGlowDownscale, Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
        m_glowMargins[i] = double(side * kGlowDownscale) / 2 / dpr; // from the centre to the image's edge
    }
    m_composed = QImage(m_gradient.size(), QImage::Format_ARGB32_Premultiplied);
}

void OnboardingBackdrop::paint(QPainter& painter, const QRectF& target, QSizeF size, double progress, bool dark)
{
    if (size.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    prepare(size, dpr, dark);
    if (progress != m_composedProgress) {
        m_composedProgress = progress;
        QPainter p(&m_composed);
        p.drawImage(0, 0, m_gradient);
        const auto circles = glowCircles(size, progress);
        for (std::size_t i = 0; i < 3; ++i) {
            // Whole device pixels: an image placed between pixels would be resampled every frame.
            const QPointF topLeft = (circles[i].centre - QPointF(m_glowMargins[i], m_glowMargins[i])) * dpr;
            p.drawImage(QPoint(qRound(topLeft.x()), qRound(topLeft.y())), m_glowImages[i]);
        }
    }
    m_composed.setDevicePixelRatio(dpr);
    // A copy, in bands of rows: the stars and the orb repaint small parts of it every frame, and
    // Qt hands a draw of more than about a hundred rows to its thread pool.
    constexpr double kBandRows = 32;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (double top = 0; top < target.height(); top += kBandRows / dpr) {
        const QRectF band(target.left(), target.top() + top, target.width(), std::min(kBandRows / dpr, target.height() - top));
        painter.drawImage(band, m_composed, QRectF(band.topLeft() * dpr, band.size() * dpr));
    }
    painter.restore();
}

} // namespace zelm
