#include "desktop/zelm_siri_orb.h"

#include "desktop/orb_pixels.h"

#include "platform/clock/clock.h"
#include "ui/animations.h"
#include "ui/blur.h"
#include "ui/color.h"
#include "ui/frame_ticker.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

namespace zelm {

OrbColors OrbColors::warm()
{
    return {QColor::fromRgbF(0.96f, 0.80f, 0.65f), QColor::fromRgbF(0.94f, 0.72f, 0.55f),
            QColor::fromRgbF(0.97f, 0.82f, 0.72f), QColor::fromRgbF(0.99f, 0.96f, 0.91f),
            QColor::fromRgbF(0.76f, 0.42f, 0.24f)};
}

namespace {
// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
constexpr double kSigmaPerRadius = 0.5;
constexpr int kShadowSteps = 4; // shadow blurs rendered for levels 0, 1/3, 2/3 and 1
// A clear border round the sphere's images, so scaling them needs no antialiased edges.
constexpr int kPad = 1;

// The same colour fully transparent, so gradients towards "clear" do not pass through grey.
QColor clearOf(const QColor& color)
{
    return withOpacity(color, 0);
}

// The halos and the shadow are blurred so much (sigma at least 0.05 × side) that they lose
// nothing drawn this many times coarser, with a blur of still about two coarse pixels (never under
// 1.5), and scaled up once per frame: a fraction of the pixels to blend. Rounded rather than cut
// down, so an orb of 72 pixels (the notes screen's) draws them coarse too: at full size they
// were the costliest part of its frame.
int backdropStep(int sidePx)
{
    return std::max(1, int(std::lround(0.1 * sidePx * kSigmaPerRadius / 2)));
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
        g.setColorAt(0, withOpacity(color, opacity));
        g.setColorAt(1, clearOf(color));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, diameter / 2, diameter / 2);
    }
    return Blur::gaussian(image, sigma);
}

// `image` without the clear rows and columns round it, the same number cut from opposite sides so
// its centre stays where it was, keeping a clear border of one pixel: scaled, it samples clear
// beyond its edges exactly as before, and every frame composes and sends fewer pixels.
QImage trimmedClear(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (line[x] >> 24) {
                top = std::min(top, y);
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0)
        return image;
    const int cutX = std::max(0, std::min(left, w - 1 - right) - 1);
    const int cutY = std::max(0, std::min(top, h - 1 - bottom) - 1);
    if (cutX == 0 && cutY == 0)
        return image;
    return image.copy(cutX, cutY, w - 2 * cutX, h - 2 * cutY);
}

// Everything about an orb that does not change from frame to frame, in device pixels; the
// halos and shadows in coarse pixels of `step` device pixels each.
struct OrbSprites {
    int side = 0;                             // the sphere's side in device pixels
    int step = 1;                             // device pixels per coarse pixel
    std::array<QImage, 3> halos;              // halo blobs 1 to 3, blurred, coarse
    std::array<QImage, kShadowSteps> shadows; // the sphere's shadow at rising blur, coarse
    std::array<QImage, 4> blobs;              // inner blobs B to E, blurred
    QImage base;                              // layer A
    QImage overlay;                           // layers G to K
    QImage mask;                              // the sphere's circle
    // base, overlay and mask have a clear border of kPad pixels
    // The runs of pixels the finish changes, row after row: cut away, partly cut, or under the
    // overlay; every pixel outside them stays as the blobs left it. Row y's runs are
    // finishRuns[rowStarts[y]] up to finishRuns[rowStarts[y + 1]], all in one block.
    struct Run {
        int begin, end;
    };
    std::vector<Run> finishRuns;
    std::vector<std::size_t> rowStarts;
};

// The runs of `mask` and `overlay` where finishing the sphere changes a pixel.
void findFinishRuns(OrbSprites& sprites)
{
    const QImage& overlay = sprites.overlay;
    const QImage& mask = sprites.mask;
    auto& runs = sprites.finishRuns;
    sprites.rowStarts.assign(1, 0);
    for (int y = 0; y < mask.height(); ++y) {
        const auto* over = reinterpret_cast<const quint32*>(overlay.constScanLine(y));
        const auto* cut = reinterpret_cast<const quint32*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            if (over[x] == 0 && (cut[x] >> 24) == 255)
                continue;
            if (runs.size() > sprites.rowStarts.back() && runs.back().end == x)
                ++runs.back().end;
            else
                runs.push_back({x, x + 1});
        }
        sprites.rowStarts.push_back(runs.size());
    }
}

std::shared_ptr<const OrbSprites> buildSprites(int side, const OrbColors& colors, double lineWidth)
{
    auto s = std::make_shared<OrbSprites>();
    s->side = side;
    s->step = backdropStep(side);
    const double S = side;
    const double C = S / s->step; // the side in coarse pixels
    const double haloSigma = 0.1 * C * kSigmaPerRadius;
    s->halos = {trimmedClear(blobSprite(1.05 * C, colors.softBlue, 0.55, haloSigma)),
                trimmedClear(blobSprite(0.85 * C, colors.lavender, 0.55, haloSigma)),
                trimmedClear(blobSprite(0.70 * C, colors.blush, 0.55, haloSigma))};
    for (int i = 0; i < kShadowSteps; ++i) {
        const double level = double(i) / (kShadowSteps - 1);
        const double sigma = (0.12 + 0.3 * level) * C * kSigmaPerRadius;
        const int margin = Blur::margin(sigma);
        const int size = int(std::ceil(C)) + 2 * margin;
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            QColor opaque = colors.softBlue;
            opaque.setAlphaF(1);
            p.setBrush(opaque);
            p.drawEllipse(QPointF(size / 2.0, size / 2.0), C / 2, C / 2);
        }
        s->shadows[std::size_t(i)] = trimmedClear(Blur::gaussian(img, sigma));
    }

    const double blobSigma = 0.05 * S * kSigmaPerRadius;
    s->blobs = {blobSprite(0.9 * S, colors.lavender, 0.85, blobSigma), blobSprite(0.75 * S, colors.blush, 0.85, blobSigma),
                blobSprite(0.65 * S, colors.softBlue, 0.85, blobSigma),
                blobSprite(0.7 * S, colors.lavender, 0.85 * 0.8, blobSigma)};

    const QRectF sphere(0, 0, S, S);
    s->base = QImage(side + 2 * kPad, side + 2 * kPad, QImage::Format_ARGB32_Premultiplied);
    s->base.fill(Qt::transparent);
    {
        QPainter p(&s->base);
        p.translate(kPad, kPad);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(0.6 * S, 0.32 * S), 0.75 * S);
        g.setColorAt(0.05 / 0.75, colors.cream);
        g.setColorAt(1, withOpacity(colors.softBlue, 0.5));
        p.fillRect(sphere, g);
    }

    s->overlay = QImage(side + 2 * kPad, side + 2 * kPad, QImage::Format_ARGB32_Premultiplied);
    s->overlay.fill(Qt::transparent);
    {
        QPainter p(&s->overlay);
        p.translate(kPad, kPad);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // G: rim shade.
        QRadialGradient g(QPointF(0.5 * S, 0.44 * S), 0.52 * S);
        const QColor deep = withOpacity(colors.deepBlue, 0.34);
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
        ellipse(0.6, 0.22, withOpacity(colors.softBlue, 0.35), 0.07, 0, QPointF(0, 0.34));
        ellipse(0.42, 0.22, withOpacity(Qt::white, 0.65), 0.045, 0, QPointF(-0.1, -0.28));
        ellipse(0.1, 0.05, withOpacity(Qt::white, 0.9), 0.012, -24, QPointF(-0.18, -0.3));
        // K: rim stroked inside the border.
        QLinearGradient rim(QPointF(0, 0), QPointF(S, S));
        rim.setColorAt(0, withOpacity(Qt::white, 0.9));
        rim.setColorAt(1, withOpacity(colors.softBlue, 0.15));
        QPen pen(QBrush(rim), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double inset = lineWidth / 2;
        p.drawEllipse(sphere.adjusted(inset, inset, -inset, -inset));
    }

    s->mask = QImage(side + 2 * kPad, side + 2 * kPad, QImage::Format_ARGB32_Premultiplied);
    s->mask.fill(Qt::transparent);
    {
        QPainter p(&s->mask);
        p.translate(kPad, kPad);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(sphere);
    }
    findFinishRuns(*s);
    return s;
}

std::shared_ptr<const OrbSprites> sprites(int side, double dpr, const OrbColors& colors)
{
    struct Key {
        int side;
        double dpr;
        OrbColors colors;
    };
    // A handful of sizes are on screen at once (panel, home, editor); keep the latest few.
    static std::mutex mutex;
    static std::vector<std::pair<Key, std::shared_ptr<const OrbSprites>>> cache;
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

// Layers G to K over the sphere's inside, then its circle cut out, in one pass over the pixels.
void finishSphere(QImage& sphere, const OrbSprites& sprites)
{
    uchar* bits = sphere.bits();
    const qsizetype stride = sphere.bytesPerLine();
    const qsizetype overStride = sprites.overlay.bytesPerLine();
    const qsizetype cutStride = sprites.mask.bytesPerLine();
    const uchar* overBits = sprites.overlay.constBits();
    const uchar* cutBits = sprites.mask.constBits();
    const OrbSprites::Run* runs = sprites.finishRuns.data();
    for (std::size_t y = 0; y + 1 < sprites.rowStarts.size(); ++y) {
        auto* line = reinterpret_cast<quint32*>(bits + qsizetype(y) * stride);
        const auto* over = reinterpret_cast<const quint32*>(overBits + qsizetype(y) * overStride);
        const auto* cut = reinterpret_cast<const quint32*>(cutBits + qsizetype(y) * cutStride);
        for (std::size_t i = sprites.rowStarts[y]; i < sprites.rowStarts[y + 1]; ++i)
            OrbPixels::overlayAndCut(line, over, cut, runs[i].begin, runs[i].end);
    }
}

// Pixels kept for the next frame of the painting thread, at least `width` by `height`: a frame
// allocates none, and the image keeps its paint engine instead of each frame building one. A
// frame uses the top left `width` by `height` of it.
QImage* keptImage(int slot, int width, int height)
{
    thread_local std::array<QImage, 3> kept;
    QImage& buffer = kept[std::size_t(slot)];
    if (buffer.width() < width || buffer.height() < height)
        buffer = QImage(std::max(width, buffer.width()), std::max(height, buffer.height()), QImage::Format_ARGB32_Premultiplied);
    return buffer.isNull() ? nullptr : &buffer;
}

// A sprite placed for one frame: its centre (logical), its scale and its opacity.
struct Placed {
    const QImage* image;
    QPointF centre;
    double scale;
    double opacity;
};

// Qt hands a draw of 96 rows or more to its thread pool, waking several threads for every frame;
// bands just under that stay on the painting thread.
constexpr int kBandRows = 90;

// Draws the top left `source` pixels of `image` scaled into `target` a band of rows at a time; each
// band costs a clip and a draw of its own.
void drawScaled(QPainter& p, const QRectF& target, const QImage& image, QSize source)
{
    // Bands on whole device rows, so none is drawn twice or left out.
    const QRectF from(QPointF(0, 0), QSizeF(source));
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QTransform& world = p.worldTransform();
    if (world.type() > QTransform::TxTranslate) {
        p.drawImage(target, image, from);
        return;
    }
    const int first = int(std::floor((target.top() + world.dy()) * dpr));
    const int last = int(std::ceil((target.bottom() + world.dy()) * dpr));
    // One band's clip would hold the whole draw.
    if (last - first < kBandRows) {
        p.drawImage(target, image, from);
        return;
    }
    for (int row = first; row < last; row += kBandRows) {
        p.save();
        p.setClipRect(QRectF(target.left() - 1, row / dpr - world.dy(), target.width() + 2, kBandRows / dpr),
                      Qt::IntersectClip);
        p.drawImage(target, image, from);
        p.restore();
    }
}

// Draws `source` pixels of `image` (device pixels) centred at `centre` (logical), scaled by `scale`.
void drawCentred(QPainter& p, const QImage& image, QSize source, QPointF centre, double scale, double dpr)
{
    const double w = source.width() / dpr * scale;
    const double h = source.height() / dpr * scale;
    drawScaled(p, QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), image, source);
}
} // namespace

ZelmSiriOrb::ZelmSiriOrb(const OrbColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_colors(colors)
    , m_clock(&Clock::system())
    , m_ticker(new FrameTicker(this, FrameTicker::kIdleFramesPerSecond))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ZelmSiriOrb::setAudioLevel(float level)
{
    if (level == m_level)
        return;
    m_easeFrom = displayedLevel();
    m_level = level;
    // Breathing at rest is decoration; following a voice it takes every frame of the display.
    m_ticker->setFramesPerSecond(clampedLevel(level) > 0 ? kFramesPerSecond : FrameTicker::kIdleFramesPerSecond);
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

void ZelmSiriOrb::setOrbRect(const QRectF& rect)
{
    if (rect == m_orbRect)
        return;
    m_orbRect = rect;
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

namespace {
// Where the sprites of one frame go: the halos and the shadow in a coarse layer, then the sphere.
struct FrameLayout {
    std::shared_ptr<const OrbSprites> sprites;
    double side = 0;   // logical
    double fit = 1;    // rounding of the side into device pixels
    QPointF centre;
    double pulse = 1;
    std::array<Placed, 5> backdrop{};
    std::size_t placed = 0;
    double coarse = 1; // logical points per coarse pixel
    QPointF origin;    // the layer's top left, logical
    int layerWidth = 0;
    int layerHeight = 0;
    QRectF sphere;     // logical

    bool hasLayer() const { return layerWidth > 0 && layerHeight > 0 && layerWidth <= 16384 && layerHeight <= 16384; }
    QRectF layerRect() const { return QRectF(origin, QSizeF(layerWidth, layerHeight) * coarse); }
};

std::optional<FrameLayout> computeLayout(const QRectF& frame, double t, double level, const OrbColors& colors, double dpr)
{
    FrameLayout f;
    f.side = std::min(frame.width(), frame.height());
    const int sidePx = int(std::lround(f.side * dpr));
    if (!(f.side > 0) || sidePx < 1 || sidePx > 8192)
        return std::nullopt;
    const double L = ZelmSiriOrb::clampedLevel(level);
    f.sprites = sprites(sidePx, dpr, colors);
    const OrbSprites& sp = *f.sprites;
    const double side = f.side;
    f.fit = side / sidePx * dpr;
    f.centre = frame.center();
    f.pulse = ZelmSiriOrb::pulse(t, L);

    // Behind the sphere: the three halos, then the sphere's shadow, whose blur grows with the
    // level as a blend of the two nearest prepared blurs.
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
        const QPointF at = f.centre + QPointF(h.distance * side * std::cos(h.angle), h.distance * side * std::sin(h.angle));
        if (h.scale > 0)
            f.backdrop[f.placed++] = {&sp.halos[std::size_t(i)], at, h.scale * f.fit, 1};
    }
    const double step = L * (kShadowSteps - 1);
    const int lower = std::min(kShadowSteps - 2, int(std::floor(step)));
    const double mix = step - lower;
    const double shadowOpacity = colors.softBlue.alphaF() * (0.45 + 0.5 * L);
    const QPointF shadowAt = f.centre + QPointF(0, 0.05 * side);
    if (1 - mix > 0)
        f.backdrop[f.placed++] = {&sp.shadows[std::size_t(lower)], shadowAt, f.pulse * f.fit, shadowOpacity * (1 - mix)};
    if (mix > 0)
        f.backdrop[f.placed++] = {&sp.shadows[std::size_t(lower + 1)], shadowAt, f.pulse * f.fit, shadowOpacity * mix};

    f.coarse = sp.step / dpr;
    QRectF bounds;
    for (std::size_t i = 0; i < f.placed; ++i) {
        const Placed& b = f.backdrop[i];
        const QSizeF size = QSizeF(b.image->size()) * (f.coarse * b.scale);
        bounds |= QRectF(b.centre - QPointF(size.width() / 2, size.height() / 2), size);
    }
    // Coarse pixels on the device pixel grid, so the layer lands where its pixels were drawn.
    f.origin = QPointF(std::floor(bounds.left() / f.coarse) * f.coarse, std::floor(bounds.top() / f.coarse) * f.coarse);
    f.layerWidth = int(std::ceil((bounds.right() - f.origin.x()) / f.coarse));
    f.layerHeight = int(std::ceil((bounds.bottom() - f.origin.y()) / f.coarse));

    const QSizeF sphereSize = QSizeF(sp.base.size()) / dpr * (f.pulse * f.fit);
    f.sphere = QRectF(f.centre - QPointF(sphereSize.width() / 2, sphereSize.height() / 2), sphereSize);
    return f;
}

// Everything a frame's pixels follow from, compared exactly: QRectF's own comparison is fuzzy.
struct FrameArguments {
    std::array<double, 7> values;
    OrbColors colors;

    FrameArguments(const QRectF& frame, double t, double level, const OrbColors& colors, double dpr)
        : values{frame.x(), frame.y(), frame.width(), frame.height(), t, level, dpr}
        , colors(colors)
    {
    }
    bool operator==(const FrameArguments&) const = default;
};

// A frame's painted region is asked for just before it is painted, with the same arguments: the
// second asks for the layout the first worked out.
std::optional<FrameLayout> layoutFrame(const QRectF& frame, double t, double level, const OrbColors& colors, double dpr)
{
    struct Last {
        FrameArguments arguments;
        std::optional<FrameLayout> layout;
    };
    thread_local std::optional<Last> last;
    const FrameArguments arguments(frame, t, level, colors, dpr);
    if (!last || !(last->arguments == arguments))
        last = Last{arguments, computeLayout(frame, t, level, colors, dpr)};
    return last->layout;
}
} // namespace

QRegion ZelmSiriOrb::paintedRegion(const QRectF& frame, double time, double level, const OrbColors& colors, double dpr)
{
    const auto f = layoutFrame(frame, time, level, colors, dpr);
    if (!f)
        return {};
    // A smoothly scaled image may tint the pixel beyond its edge.
    QRegion painted(f->sphere.toAlignedRect().adjusted(-1, -1, 1, 1));
    if (!f->hasLayer())
        return painted;
    // Each backdrop sprite apart: the corners between the drifting halos stay untouched. A sprite
    // reaches a coarse pixel beyond its edge when drawn into the layer and another when the layer
    // is scaled up.
    const QRect layer = f->layerRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    const double reach = 2 * f->coarse;
    for (std::size_t i = 0; i < f->placed; ++i) {
        const Placed& b = f->backdrop[i];
        const QSizeF size = QSizeF(b.image->size()) * (f->coarse * b.scale);
        const QRectF sprite(b.centre - QPointF(size.width() / 2, size.height() / 2), size);
        painted += sprite.adjusted(-reach, -reach, reach, reach).toAlignedRect().adjusted(-1, -1, 1, 1) & layer;
    }
    return painted;
}

void ZelmSiriOrb::paint(QPainter& painter, const QRectF& frame, double t, double level, const OrbColors& colors)
{
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const auto layout = layoutFrame(frame, t, level, colors, dpr);
    if (!layout)
        return;
    const FrameLayout& f = *layout;
    const OrbSprites* sp = f.sprites.get();
    const double L = clampedLevel(level);
    const double S = std::lround(f.side * dpr); // device pixels, for the sphere's inside
    const double P = f.pulse;
    const QPointF centre = f.centre;

    // A frame painted in several parts prepares its pixels once, with the first part.
    thread_local std::optional<FrameArguments> preparedFor;
    const FrameArguments arguments(frame, t, level, colors, dpr);
    const bool prepared = preparedFor && *preparedFor == arguments;
    preparedFor.reset();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false); // images only: their edges are clear
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (QImage* layer = f.hasLayer() ? keptImage(0, f.layerWidth, f.layerHeight) : nullptr) {
        const QSize size(f.layerWidth, f.layerHeight);
        if (!prepared) {
            for (int y = 0; y < size.height(); ++y)
                std::memset(layer->scanLine(y), 0, std::size_t(size.width()) * 4);
            QPainter p(layer);
            p.setClipRect(QRect(QPoint(0, 0), size));
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            for (std::size_t i = 0; i < f.placed; ++i) {
                const Placed& b = f.backdrop[i];
                p.setOpacity(b.opacity);
                drawCentred(p, *b.image, b.image->size(), (b.centre - f.origin) / f.coarse, b.scale, 1);
            }
        }
        // Scaled up by hand, a whole number of times, then blended unscaled: a smooth scaled draw
        // reads its pixels through gathers, slow on some processors, and this one was the
        // costliest draw of the frame. An orb larger than any window keeps the smooth draw,
        // clipped to what shows, instead of scaling up every pixel.
        const QSize up = size * sp->step;
        QImage* scaled = sp->step == 1 ? layer
            : qint64(up.width()) * up.height() <= 2048 * 2048 ? keptImage(2, up.width(), up.height())
                                                               : nullptr;
        if (!scaled) {
            drawScaled(painter, f.layerRect(), *layer, size);
        } else {
            if (scaled != layer && !prepared)
                OrbPixels::scaleUp(layer->constBits(), layer->bytesPerLine(), size.width(), size.height(), sp->step,
                                   scaled->bits(), scaled->bytesPerLine());
            const QRectF target = f.layerRect();
            const double rowHeight = target.height() / up.height();
            for (int row = 0; row < up.height(); row += kBandRows) {
                const int rows = std::min(kBandRows, up.height() - row);
                painter.drawImage(QRectF(target.left(), target.top() + row * rowHeight, target.width(), rows * rowHeight),
                                  *scaled, QRectF(0, row, up.width(), rows));
            }
        }
    }

    // The sphere's inside, in device pixels, then clipped to its circle.
    const QSize size = sp->base.size();
    QImage* sphere = keptImage(1, size.width(), size.height());
    if (!sphere) {
        painter.restore();
        return;
    }
    if (!prepared) {
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(sphere->scanLine(y), sp->base.constScanLine(y), std::size_t(size.width()) * 4);
        {
            QPainter p(sphere);
            p.setClipRect(QRect(QPoint(0, 0), size));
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
                const QPointF at(kPad + S / 2 + blobs[i].distance * S * std::cos(blobs[i].angle) - blob.width() / 2.0,
                                 kPad + S / 2 + blobs[i].distance * S * std::sin(blobs[i].angle) - blob.height() / 2.0);
                p.drawImage(at, blob);
            }
        }
        // F, the breathing glow, then G to K and the clip, by hand: as painter operations over the
        // whole sphere they cost more than all the other layers together.
        OrbPixels::blendGlow(sphere->bits(), sphere->bytesPerLine(), size.width(), size.height(), kPad + S / 2, kPad + S / 2,
                             (0.2 + 0.06 * std::sin(2.1 * t) + 0.1 * L) * S, 0.5 + 0.35 * L);
        finishSphere(*sphere, *sp);
    }
    drawCentred(painter, *sphere, size, centre, P * f.fit, dpr);
    painter.restore();
    preparedFor = arguments;
}

void ZelmSiriOrb::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF frame = m_orbRect.isEmpty() ? QRectF(contentsRect()) : m_orbRect;
    paint(painter, frame, FrameTicker::referenceSeconds(*m_clock), displayedLevel(), m_colors);
}

} // namespace zelm
