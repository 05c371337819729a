#include "desktop/zelm_siri_orb.h"

#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/blur.h"
#include "ui/frame_ticker.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <mutex>

namespace zelm {

namespace {
// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
constexpr double kSigmaPerRadius = 0.5;
constexpr int kShadowSteps = 4; // shadow blurs rendered for levels 0, 1/3, 2/3 and 1

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The same colour fully transparent, so gradients towards "clear" do not pass through grey.
QColor clearOf(const QColor& color)
{
    return faded(color, 0);
}

// A centred radial-gradient disc of `diameter` pixels in a square image with room for `sigma`.
QImage blobSprite(double diameter, const QColor& color, double opacity, double sigma)
{
    const int margin = Blur::margin(sigma);
    const int size = std::max(1, int(std::ceil(diameter))) + 2 * margin;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(size / 2.0, size / 2.0);
        QRadialGradient g(c, diameter / 2);
        g.setColorAt(0, faded(color, opacity));
        g.setColorAt(1, clearOf(color));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, diameter / 2, diameter / 2);
    }
    return Blur::gaussian(image, sigma);
}

// Everything about an orb that does not change from frame to frame, in device pixels.
struct OrbSprites {
    int side = 0;                        // the sphere's side in device pixels
    std::array<QImage, 3> halos;         // halo blobs 1 to 3, blurred
    std::array<QImage, 4> blobs;         // inner blobs B to E, blurred
    QImage base;                         // layer A
    QImage overlay;                      // layers G to K
    QImage mask;                         // the sphere's circle
    std::array<QImage, kShadowSteps> shadows; // the sphere's shadow at rising blur
    QImage scratch;                      // the sphere of the current frame
};

std::shared_ptr<OrbSprites> buildSprites(int side, const OrbColors& colors, double lineWidth)
{
    auto s = std::make_shared<OrbSprites>();
    s->side = side;
    const double S = side;
    const double haloSigma = 0.1 * S * kSigmaPerRadius;
    s->halos = {blobSprite(1.05 * S, colors.softBlue, 0.55, haloSigma),
                blobSprite(0.85 * S, colors.lavender, 0.55, haloSigma),
                blobSprite(0.70 * S, colors.blush, 0.55, haloSigma)};
    const double blobSigma = 0.05 * S * kSigmaPerRadius;
    s->blobs = {blobSprite(0.9 * S, colors.lavender, 0.85, blobSigma), blobSprite(0.75 * S, colors.blush, 0.85, blobSigma),
                blobSprite(0.65 * S, colors.softBlue, 0.85, blobSigma),
                blobSprite(0.7 * S, colors.lavender, 0.85 * 0.8, blobSigma)};

    const QRectF sphere(0, 0, S, S);
    s->base = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    s->base.fill(Qt::transparent);
    {
        QPainter p(&s->base);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(0.6 * S, 0.32 * S), 0.75 * S);
        g.setColorAt(0.05 / 0.75, colors.cream);
        g.setColorAt(1, faded(colors.softBlue, 0.5));
        p.fillRect(sphere, g);
    }

    s->overlay = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    s->overlay.fill(Qt::transparent);
    {
        QPainter p(&s->overlay);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // G: rim shade.
        QRadialGradient g(QPointF(0.5 * S, 0.44 * S), 0.52 * S);
        const QColor deep = faded(colors.deepBlue, 0.34);
        g.setColorAt(0.18 / 0.52, clearOf(deep));
        g.setColorAt(0.35 / 0.52, clearOf(deep));
        g.setColorAt(1, deep);
        p.fillRect(sphere, g);
        // H, I, J: soft ellipses, each blurred on its own then placed.
        auto ellipse = [&](double w, double h, const QColor& color, double blurRadius, double rotation, QPointF offset) {
            const double sigma = blurRadius * S * kSigmaPerRadius;
            const int margin = Blur::margin(sigma);
            const double extent = std::max(w, h) * S;
            const int size = int(std::ceil(extent)) + 2 * margin + 2;
            QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                QPainter e(&img);
                e.setRenderHint(QPainter::Antialiasing);
                e.setPen(Qt::NoPen);
                e.setBrush(color);
                e.drawEllipse(QPointF(size / 2.0, size / 2.0), w * S / 2, h * S / 2);
            }
            img = Blur::gaussian(img, sigma);
            p.save();
            p.translate(S / 2 + offset.x() * S, S / 2 + offset.y() * S);
            p.rotate(rotation);
            p.drawImage(QPointF(-size / 2.0, -size / 2.0), img);
            p.restore();
        };
        ellipse(0.6, 0.22, faded(colors.softBlue, 0.35), 0.07, 0, QPointF(0, 0.34));
        ellipse(0.42, 0.22, faded(Qt::white, 0.65), 0.045, 0, QPointF(-0.1, -0.28));
        ellipse(0.1, 0.05, faded(Qt::white, 0.9), 0.012, -24, QPointF(-0.18, -0.3));
        // K: rim stroked inside the border.
        QLinearGradient rim(QPointF(0, 0), QPointF(S, S));
        rim.setColorAt(0, faded(Qt::white, 0.9));
        rim.setColorAt(1, faded(colors.softBlue, 0.15));
        QPen pen(QBrush(rim), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double inset = lineWidth / 2;
        p.drawEllipse(sphere.adjusted(inset, inset, -inset, -inset));
    }

    s->mask = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    s->mask.fill(Qt::transparent);
    {
        QPainter p(&s->mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(sphere);
    }

    for (int i = 0; i < kShadowSteps; ++i) {
        const double level = double(i) / (kShadowSteps - 1);
        const double sigma = (0.12 + 0.3 * level) * S * kSigmaPerRadius;
        const int margin = Blur::margin(sigma);
        QImage img(side + 2 * margin, side + 2 * margin, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor opaque = colors.softBlue;
            opaque.setAlphaF(1);
            p.setBrush(opaque);
            p.drawEllipse(QRectF(margin, margin, S, S));
        }
        s->shadows[std::size_t(i)] = Blur::gaussian(img, sigma);
    }
    s->scratch = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    return s;
}

std::shared_ptr<OrbSprites> sprites(int side, double dpr, const OrbColors& colors)
{
    struct Key {
        int side;
        double dpr;
        OrbColors colors;
    };
    // A handful of sizes are on screen at once (panel, home, editor); keep the latest few.
    static std::mutex mutex;
    static std::vector<std::pair<Key, std::shared_ptr<OrbSprites>>> cache;
    std::lock_guard lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first.side == side && it->first.dpr == dpr && it->first.colors == colors) {
            auto hit = *it;
            cache.erase(it);
            cache.insert(cache.begin(), hit);
            return hit.second;
        }
    }
    auto built = buildSprites(side, colors, 1.5 * dpr);
    cache.insert(cache.begin(), {Key{side, dpr, colors}, built});
    if (cache.size() > 6)
        cache.pop_back();
    return built;
}

// Draws a sprite of device pixels centred at `centre` (logical), scaled by `scale`.
void drawCentred(QPainter& p, const QImage& image, QPointF centre, double scale, double dpr)
{
    const double w = image.width() / dpr * scale;
    const double h = image.height() / dpr * scale;
    p.drawImage(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), image);
}
} // namespace

ZelmSiriOrb::ZelmSiriOrb(const OrbColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_colors(colors)
    , m_clock(&Clock::system())
    , m_ticker(new FrameTicker(this, kFramesPerSecond))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ZelmSiriOrb::setAudioLevel(float level)
{
    if (level == m_level)
        return;
    m_easeFrom = displayedLevel();
    m_level = level;
    m_ease.start();
    update();
}

double ZelmSiriOrb::displayedLevel() const
{
    const double target = clampedLevel(m_level);
    if (!Animations::enabled() || !m_ease.isValid())
        return target;
    const double x = std::min(1.0, m_ease.elapsed() / 1000.0 / kLevelEaseSeconds);
    const double eased = 1 - (1 - x) * (1 - x);
    return clampedLevel(m_easeFrom) + (target - clampedLevel(m_easeFrom)) * eased;
}

void ZelmSiriOrb::setColors(const OrbColors& colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    update();
}

void ZelmSiriOrb::setClock(Clock* clock)
{
    m_clock = clock ? clock : &Clock::system();
    update();
}

bool ZelmSiriOrb::isAnimating() const
{
    return m_ticker->isTicking();
}

double ZelmSiriOrb::clampedLevel(double level)
{
    if (!(level > 0)) // NaN included
        return 0;
    return std::min(level, 1.0);
}

double ZelmSiriOrb::pulse(double time, double level)
{
    return 1 + 0.03 * std::sin(1.6 * time) + 0.3 * clampedLevel(level);
}

void ZelmSiriOrb::paint(QPainter& painter, const QRectF& frame, double t, double level, const OrbColors& colors)
{
    const double side = std::min(frame.width(), frame.height());
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int sidePx = int(std::lround(side * dpr));
    if (!(side > 0) || sidePx < 1 || sidePx > 8192)
        return;
    const double L = clampedLevel(level);
    const auto sp = sprites(sidePx, dpr, colors);
    const double S = sidePx; // device pixels, for the sphere's inside
    const double k = side / sidePx * dpr; // rounding of the side into device pixels
    const QPointF centre = frame.center();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    struct Halo {
        double scale, angle, distance;
    };
    const Halo halos[3] = {
        {0.85 + 0.15 * std::sin(1.9 * t) + 0.5 * L, 0.5 * t, 0.30 + 0.1 * L},
        {0.85 + 0.15 * std::sin(1.9 * t + 2) + 0.5 * L, 2 - 0.8 * t, 0.34 + 0.1 * L},
        {0.85 + 0.15 * std::sin(1.9 * t + 4.1) + 0.5 * L, 1.1 * t + 4.1, 0.38 + 0.1 * L},
    };
    for (int i = 0; i < 3; ++i) {
        const Halo& h = halos[i];
        const QPointF at = centre + QPointF(h.distance * side * std::cos(h.angle), h.distance * side * std::sin(h.angle));
        drawCentred(painter, sp->halos[std::size_t(i)], at, std::max(0.0, h.scale) * k, dpr);
    }

    // The sphere's inside, in device pixels, then clipped to its circle.
    QImage& sphere = sp->scratch;
    sphere.fill(Qt::transparent);
    {
        QPainter p(&sphere);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawImage(0, 0, sp->base);
        struct Blob {
            double angle, distance;
        };
        const Blob blobs[4] = {
            {1.2 * t, 0.2 + 0.05 * std::sin(1.3 * t) + 0.15 * L},
            {2.1 - 1.9 * t, 0.26 + 0.05 * std::sin(0.9 * t + 1) + 0.15 * L},
            {2.7 * t + 4.2, 0.3 + 0.04 * std::sin(1.7 * t + 2.2) + 0.16 * L},
            {1 - 0.8 * t, 0.14 + 0.04 * std::sin(1.1 * t + 3)},
        };
        for (int i = 0; i < 4; ++i) {
            const QImage& blob = sp->blobs[std::size_t(i)];
            const QPointF at(S / 2 + blobs[i].distance * S * std::cos(blobs[i].angle) - blob.width() / 2.0,
                             S / 2 + blobs[i].distance * S * std::sin(blobs[i].angle) - blob.height() / 2.0);
            p.drawImage(at, blob);
        }
        // F: the breathing glow.
        const double glowRadius = (0.2 + 0.06 * std::sin(2.1 * t) + 0.1 * L) * S;
        if (glowRadius > 0) {
            QRadialGradient glow(QPointF(S / 2, S / 2), glowRadius);
            glow.setColorAt(0, faded(Qt::white, 0.5 + 0.35 * L));
            glow.setColorAt(1, clearOf(Qt::white));
            p.fillRect(QRectF(0, 0, S, S), glow);
        }
        p.drawImage(0, 0, sp->overlay);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, sp->mask);
    }

    const double P = pulse(t, L);
    // The shadow's blur grows with the level: blend the two nearest prepared blurs.
    const double step = L * (kShadowSteps - 1);
    const int lower = std::min(kShadowSteps - 2, int(std::floor(step)));
    const double mix = step - lower;
    const double shadowOpacity = colors.softBlue.alphaF() * (0.45 + 0.5 * L);
    const QPointF shadowAt = centre + QPointF(0, 0.05 * side);
    const double baseOpacity = painter.opacity();
    if (1 - mix > 0) {
        painter.setOpacity(baseOpacity * shadowOpacity * (1 - mix));
        drawCentred(painter, sp->shadows[std::size_t(lower)], shadowAt, P * k, dpr);
    }
    if (mix > 0) {
        painter.setOpacity(baseOpacity * shadowOpacity * mix);
        drawCentred(painter, sp->shadows[std::size_t(lower + 1)], shadowAt, P * k, dpr);
    }
    painter.setOpacity(baseOpacity);
    drawCentred(painter, sphere, centre, P * k, dpr);
    painter.restore();
}

void ZelmSiriOrb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), FrameTicker::referenceSeconds(m_clock->now()), displayedLevel(), m_colors);
}

} // namespace zelm
