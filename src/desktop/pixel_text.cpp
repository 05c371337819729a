#include "desktop/pixel_text.h"

#include "platform/clock/clock.h"
#include "ui/frame_ticker.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace zelm {

namespace {
constexpr int kLitAbove = 96;
constexpr int kLineGap = 3;

// z - floor(z), without a call: std::floor is one on processors before SSE4.1, and the shimmer
// takes it for every dot of every frame. Truncation is the floor from zero up; below zero one is
// added back, which rounds as z - floor(z) does. Beyond 2^52 every double is whole.
double fract(double z)
{
    if (!(std::abs(z) < 0x1p52))
        return 0;
    const double whole = double(std::int64_t(z));
    return z - whole + (z < whole ? 1.0 : 0.0);
}

// sin(2π x) for x in [0, 1], from a polynomial on the quarter wave: within 1e-7 of the sine, far
// finer than the 1/255 steps a dot's opacity is drawn in. A frame comes after an idle gap that
// leaves the caches cold, and there a table read at a random point for each of hundreds of dots
// costs more than this arithmetic; std::sin costs several times as much. No branch: the dots'
// phases are random, and a mispredicted branch for each would cost as much again.
double cycleSine(double x)
{
    // Onto [-1/4, 1/4] by the wave's symmetries: sin(2π(u ± 1)) = sin(2πu), and
    // sin(2π(1/2 - a)) = sin(2πa).
    const double u = x - (x >= 0.5 ? 1.0 : 0.0);
    const double folded = std::copysign(0.25 - std::abs(std::abs(u) - 0.25), u);
    const double y = 2 * std::numbers::pi * folded;
    const double y2 = y * y;
    // Taylor to the 11th power: the first term left out is below 6e-8 at π/2.
    return y * (1 + y2 * (-1.0 / 6 + y2 * (1.0 / 120 + y2 * (-1.0 / 5040 + y2 * (1.0 / 362880 + y2 * (-1.0 / 39916800))))));
}

QFont rasterFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One dot, rounded, in one colour, at device resolution; kept because every lit dot of every
// frame draws it. Looked up by value: a text key would format numbers in every frame.
QImage dotSprite(qreal dotSize, const QColor& color, qreal dpr)
{
    struct Kept {
        qreal dotSize;
        QRgb rgba;
        qreal dpr;
        QImage image;
    };
    static std::vector<Kept> kept;
    const QRgb rgba = color.rgba();
    for (const Kept& k : kept) {
        if (k.dotSize == dotSize && k.rgba == rgba && k.dpr == dpr)
            return k.image;
    }
    const int px = std::max(1, qCeil(dotSize * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = dotSize * dpr;
        const qreal radius = 0.2 * side;
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
        p.fillPath(path, color);
    }
    image.setDevicePixelRatio(dpr);
    if (kept.size() >= 32)
        kept.erase(kept.begin());
    kept.push_back({dotSize, rgba, dpr, image});
    return image;
}
} // namespace

PixelText::PixelText(const QString& text, const AdaptiveColor& color, double speed, QWidget* parent)
    : QWidget(parent)
    , m_grid(rasterize(text))
    , m_dots(m_grid)
    , m_color(color)
    , m_speed(speed)
    , m_clock(&Clock::system())
    , m_ticker(new FrameTicker(this, kFramesPerSecond))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAppearance(&Appearance::shared());
}

void PixelText::setColor(const AdaptiveColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void PixelText::setAppearance(Appearance* appearance)
{
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    update();
}

void PixelText::setClock(Clock* clock)
{
    m_clock = clock ? clock : &Clock::system();
    update();
}

bool PixelText::isAnimating() const
{
    return m_ticker->isTicking();
}

void PixelText::setBackdrop(std::function<void(QPainter&, const QRect&)> backdrop)
{
    m_backdrop = std::move(backdrop);
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
    update();
}

PixelGrid PixelText::rasterize(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QFont font = rasterFont();
    const QFontMetricsF metrics(font);
    std::vector<qreal> widths;
    qreal widest = 0;
    for (const QString& line : lines) {
        widths.push_back(metrics.horizontalAdvance(line));
        widest = std::max(widest, widths.back());
    }
    const int w = int(std::ceil(widest));
    const int lineHeight = int(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
    const int count = int(lines.size());
    const qint64 h = qint64(lineHeight) * count + qint64(kLineGap) * (count - 1);
    // Far beyond any headline; a runaway text must not allocate gigabytes.
    if (w <= 0 || h <= 0 || qint64(w) * h > 64LL * 1024 * 1024)
        return {};
    QImage bitmap(w, int(h), QImage::Format_Grayscale8);
    if (bitmap.isNull())
        return {};
    bitmap.fill(0);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        for (int i = 0; i < count; ++i) {
            const qreal x = (w - widths[std::size_t(i)]) / 2;
            const qreal top = i * (lineHeight + kLineGap);
            p.drawText(QPointF(x, top + metrics.ascent()), lines[i]);
        }
    }
    return gridFromGrey(bitmap);
}

PixelGrid PixelText::gridFromGrey(const QImage& source)
{
    const QImage grey = source.format() == QImage::Format_Grayscale8 ? source : source.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width();
    const int h = grey.height();
    if (w <= 0 || h <= 0)
        return {};
    std::vector<std::vector<bool>> lit(std::size_t(h), std::vector<bool>(std::size_t(w), false));
    for (int y = 0; y < h; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            lit[std::size_t(y)][std::size_t(x)] = line[x] > kLitAbove;
    }
    // Thin vertical strokes get a second column, judged on the grid before any change.
    auto thick = lit;
    for (int y = 0; y < h; ++y) {
        const auto& row = lit[std::size_t(y)];
        for (int k = 0; k + 1 < w; ++k) {
            if (!row[std::size_t(k)] || (k > 0 && row[std::size_t(k - 1)]) || row[std::size_t(k + 1)])
                continue;
            const bool above = y > 0 && lit[std::size_t(y - 1)][std::size_t(k)];
            const bool below = y + 1 < h && lit[std::size_t(y + 1)][std::size_t(k)];
            if (above || below)
                thick[std::size_t(y)][std::size_t(k + 1)] = true;
        }
    }
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!thick[std::size_t(y)][std::size_t(x)])
                continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    if (bottom < 0)
        return {};
    PixelGrid grid;
    grid.dots.reserve(std::size_t(bottom - top + 1));
    for (int y = top; y <= bottom; ++y) {
        const auto& row = thick[std::size_t(y)];
        grid.dots.emplace_back(row.begin() + left, row.begin() + right + 1);
    }
    return grid;
}

QRectF PixelText::fittedRect(const QRectF& bounds, const PixelGrid& grid)
{
    const qreal aspect = qreal(grid.cols()) / std::max(grid.rows(), 1);
    qreal width = bounds.width();
    qreal height = width / aspect;
    if (height > bounds.height()) {
        height = bounds.height();
        width = height * aspect;
    }
    return QRectF(bounds.center().x() - width / 2, bounds.center().y() - height / 2, width, height);
}

namespace {
// What never changes about a dot's shimmer: where its cycle starts and how fast it turns.
std::pair<double, double> shimmerConstants(int row, int col)
{
    return {fract(std::sin(78.233 * col + 12.9898 * row) * 43758.5453),
            0.1 + 0.16 * fract(std::sin(12.9898 * col + 78.233 * row) * 43758.5453)};
}

// The opacity of a dot's colour and of its white glint at `time`.
std::pair<double, double> shimmerAt(double phase, double rate, double speed, double time, PixelShimmer shimmer)
{
    // The cycle is taken modulo one before the sine: the same wave, without the slow reduction
    // of an argument of a billion radians.
    const double v = cycleSine(fract(rate * speed * time + phase));
    const double base = shimmer.low + (1 - shimmer.low) * (0.5 + 0.5 * v);
    // The glint lights up over the top of the wave only.
    const double g = std::max(0.0, (v - 0.42) / 0.58);
    return {base, shimmer.glint * g * g};
}
} // namespace

std::pair<double, double> PixelText::dotOpacity(int row, int col, double speed, double time, PixelShimmer shimmer)
{
    const auto [phase, rate] = shimmerConstants(row, col);
    return shimmerAt(phase, rate, speed, time, shimmer);
}

PixelDots::PixelDots(const PixelGrid& grid)
    : m_cols(grid.cols())
{
    for (int r = 0; r < grid.rows(); ++r) {
        const auto& row = grid.dots[std::size_t(r)];
        for (int c = 0; c < int(row.size()); ++c) {
            if (!row[std::size_t(c)])
                continue;
            const auto [phase, rate] = shimmerConstants(r, c);
            m_dots.push_back({r, c, rate, phase});
        }
    }
}

namespace {
// A premultiplied pixel times a / 255, as the painter's own blending rounds it.
inline quint32 scaledPixel(quint32 x, quint32 a)
{
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// The pixels of a premultiplied image, read once a frame: QImage's accessors are calls into Qt,
// and bits() checks for sharing each time.
struct Pixels {
    uchar* bits;
    qsizetype stride;
    int width;
    int height;

    explicit Pixels(QImage& image)
        : bits(image.bits()), stride(image.bytesPerLine()), width(image.width()), height(image.height())
    {
    }
    explicit Pixels(const QImage& image)
        : bits(const_cast<uchar*>(image.constBits())), stride(image.bytesPerLine()), width(image.width()), height(image.height())
    {
    }
    quint32* line(int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
};

// A sprite at each alpha a frame asks for, scaled once: many dots of a frame share a level.
// A huge dot keeps one level at a time, so memory stays bounded.
class ScaledSprites {
public:
    explicit ScaledSprites(const Pixels& sprite)
        : m_sprite(sprite)
        , m_area(std::size_t(sprite.width) * std::size_t(sprite.height))
        , m_levels(m_area <= 1024 ? 256 : 1)
        , m_pixels(new quint32[m_area * m_levels])
    {
    }
    int width() const { return m_sprite.width; }
    int height() const { return m_sprite.height; }
    const quint32* at(quint32 alpha)
    {
        quint32* out = m_pixels.get() + m_area * (m_levels > 1 ? alpha : 0);
        if (!m_ready[alpha]) {
            if (m_levels == 1)
                m_ready.fill(false);
            m_ready[alpha] = true;
            for (int y = 0; y < m_sprite.height; ++y) {
                const quint32* src = m_sprite.line(y);
                for (int x = 0; x < m_sprite.width; ++x)
                    *out++ = alpha >= 255 ? src[x] : scaledPixel(src[x], alpha);
            }
            out -= m_area;
        }
        return out;
    }

private:
    Pixels m_sprite;
    std::size_t m_area;
    std::size_t m_levels;
    std::unique_ptr<quint32[]> m_pixels;
    std::array<bool, 256> m_ready{};
};

// The scaled levels of a sprite, kept for the painting thread between frames: the levels one
// frame asks for, the next asks for again.
ScaledSprites& keptSprites(const QImage& sprite)
{
    struct Kept {
        qint64 key;
        QImage image; // what the levels were scaled from, held while they are kept
        std::unique_ptr<ScaledSprites> levels;
    };
    thread_local std::vector<Kept> kept;
    // The latest used last: what a frame asks for again is never the one let go for the next.
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.key == sprite.cacheKey(); });
    if (found != kept.end()) {
        std::rotate(found, found + 1, kept.end());
        return *kept.back().levels;
    }
    // Two sprites a text (its colour and the glint), a few texts on screen; at most 8 MB even
    // for the largest dots that keep every level.
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    Kept k{sprite.cacheKey(), sprite, nullptr};
    k.levels = std::make_unique<ScaledSprites>(Pixels(std::as_const(k.image)));
    kept.push_back(std::move(k));
    return *kept.back().levels;
}

// `sprite` blended over `target` at (x, y) at `opacity`, as QPainter::drawImage does at a whole
// pixel position.
void blendSprite(const Pixels& target, ScaledSprites& sprite, int x, int y, double opacity)
{
    const quint32 alpha = quint32((qRound(opacity * 256) * 255) >> 8);
    if (alpha == 0)
        return;
    // The part of the sprite inside the target, worked out once rather than per pixel.
    const int x0 = std::max(0, -x);
    const int x1 = std::min(sprite.width(), target.width - x);
    const int y0 = std::max(0, -y);
    const int y1 = std::min(sprite.height(), target.height - y);
    if (x0 >= x1 || y0 >= y1)
        return;
    const quint32* scaled = sprite.at(std::min(alpha, 255u));
    for (int sy = y0; sy < y1; ++sy) {
        const quint32* src = scaled + std::size_t(sy) * std::size_t(sprite.width());
        quint32* dst = target.line(y + sy) + x;
        for (int sx = x0; sx < x1; ++sx) {
            const quint32 s = src[sx];
            // Over a clear pixel, the sprite's pixel as it is: the same sum without the work.
            dst[sx] = dst[sx] == 0 ? s : s + scaledPixel(dst[sx], 255 - (s >> 24));
        }
    }
}
// The frame's layer on pixels kept from the last frame, so a frame allocates none.
QImage keptLayer(QSize size)
{
    thread_local QImage kept;
    if (kept.width() < size.width() || kept.height() < size.height())
        kept = QImage(std::max(size.width(), kept.width()), std::max(size.height(), kept.height()), QImage::Format_ARGB32_Premultiplied);
    if (kept.isNull())
        return {};
    return QImage(kept.bits(), size.width(), size.height(), kept.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
}
} // namespace

void PixelText::paintByHand(QPainter& painter, const QRectF& rect, const PixelDots& dots, const QImage& colored,
                            const QImage& white, double colorAlpha, double speed, double time, PixelShimmer shimmer)
{
    // Every dot into one image, then one copy: hundreds of small draws through the painter cost
    // far more than the dots themselves. Dots land on whole pixels, as the painter places them.
    const QPointF shift(painter.worldTransform().dx(), painter.worldTransform().dy());
    const QRect area = rect.translated(shift).toAlignedRect().adjusted(-1, -1, colored.width() + 1, colored.height() + 1);
    if (area.isEmpty() || qint64(area.width()) * area.height() > 16 * 1024 * 1024)
        return;
    QImage layer = keptLayer(area.size());
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    const Pixels target(layer);
    ScaledSprites& coloredDot = keptSprites(colored);
    ScaledSprites& whiteDot = keptSprites(white);
    const qreal cell = rect.width() / dots.cols();
    const qreal inset = (cell - 0.76 * cell) / 2;
    const qreal startOpacity = painter.opacity();
    for (const PixelDots::Dot& dot : dots.m_dots) {
        const auto [base, glint] = shimmerAt(dot.phase, dot.rate, speed, time, shimmer);
        const int x = qRound(rect.left() + shift.x() + dot.col * cell + inset) - area.left();
        const int y = qRound(rect.top() + shift.y() + dot.row * cell + inset) - area.top();
        blendSprite(target, coloredDot, x, y, startOpacity * colorAlpha * base);
        if (glint > 0)
            blendSprite(target, whiteDot, x, y, startOpacity * glint);
    }
    painter.save();
    painter.setOpacity(1);
    painter.drawImage(QPointF(area.topLeft()) - shift, layer);
    painter.restore();
}

void PixelText::paint(QPainter& painter, const QRectF& rect, const PixelGrid& grid, const QColor& color, double speed,
                      double time, PixelShimmer shimmer)
{
    paint(painter, rect, PixelDots(grid), color, speed, time, shimmer);
}

void PixelText::paint(QPainter& painter, const QRectF& rect, const PixelDots& dots, const QColor& color, double speed,
                      double time, PixelShimmer shimmer)
{
    if (dots.isEmpty() || dots.cols() < 1 || !(rect.width() > 0))
        return;
    const qreal cell = rect.width() / dots.cols();
    const qreal dot = 0.76 * cell;
    const qreal inset = (cell - dot) / 2;
    if (dot <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QColor opaque = color;
    const qreal colorAlpha = opaque.alphaF();
    opaque.setAlphaF(1);
    const QImage colored = dotSprite(dot, opaque, dpr);
    const QImage white = dotSprite(dot, Qt::white, dpr);
    const QTransform& world = painter.worldTransform();
    if (dpr == 1 && world.type() <= QTransform::TxTranslate && !painter.testRenderHint(QPainter::SmoothPixmapTransform)
        && colored.format() == QImage::Format_ARGB32_Premultiplied && white.format() == colored.format()) {
        paintByHand(painter, rect, dots, colored, white, colorAlpha, speed, time, shimmer);
        return;
    }
    painter.save();
    const qreal startOpacity = painter.opacity();
    for (const PixelDots::Dot& dot : dots.m_dots) {
        const auto [base, glint] = shimmerAt(dot.phase, dot.rate, speed, time, shimmer);
        const QPointF at(rect.left() + dot.col * cell + inset, rect.top() + dot.row * cell + inset);
        painter.setOpacity(startOpacity * colorAlpha * base);
        painter.drawImage(at, colored);
        if (glint > 0) {
            painter.setOpacity(startOpacity * glint);
            painter.drawImage(at, white);
        }
    }
    painter.restore();
}

QSize PixelText::sizeHint() const
{
    // Four pixels a dot reads well on a desktop screen.
    return QSize(m_grid.cols() * 4, std::max(m_grid.rows(), 1) * 4);
}

int PixelText::heightForWidth(int width) const
{
    return qCeil(qreal(width) * std::max(m_grid.rows(), 1) / m_grid.cols());
}

void PixelText::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    paintContents(painter, event->rect());
}

void PixelText::paintFrame(QPainter& painter, const QRegion& region)
{
    // Frames draw it on its own only while it paints every pixel, with a backdrop.
    paintContents(painter, region.boundingRect());
}

void PixelText::paintContents(QPainter& painter, const QRect& rect)
{
    if (m_backdrop) {
        painter.save();
        m_backdrop(painter, rect);
        painter.restore();
    }
    if (m_dots.isEmpty())
        return;
    const bool dark = m_appearance && m_appearance->isDark();
    paint(painter, fittedRect(QRectF(this->rect()), m_grid), m_dots, m_color.resolved(dark), m_speed,
          FrameTicker::referenceSeconds(*m_clock));
}

} // namespace zelm
