#include "desktop/glass_card.h"

#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/rounded_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelm {

namespace {
QPainterPath cardPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}
} // namespace

GlassCard::GlassCard(QWidget* content, int padding, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_padding(std::max(0, padding))
{
    m_layout->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
    setAppearance(&Appearance::shared());
    updateMargins();
    if (content)
        setContent(content);
}

void GlassCard::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

void GlassCard::setPadding(int padding)
{
    padding = std::max(0, padding);
    if (padding == m_padding)
        return;
    m_padding = padding;
    updateMargins();
}

void GlassCard::setAppearance(Appearance* appearance)
{
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    update();
}

QMargins GlassCard::shadowMargins()
{
    const int spread = RoundedShadow::spread(kShadowRadius);
    const int dy = qRound(kShadowOffsetY);
    return QMargins(spread, std::max(0, spread - dy), spread, spread + dy);
}

QRect GlassCard::cardRect() const
{
    return rect().marginsRemoved(shadowMargins());
}

void GlassCard::updateMargins()
{
    m_layout->setContentsMargins(shadowMargins() + QMargins(m_padding, m_padding, m_padding, m_padding));
}

void GlassCard::paint(QPainter& painter, const QRectF& cardRect, bool dark, qreal cornerRadius)
{
    if (cardRect.width() <= 0 || cardRect.height() <= 0)
        return;
    const auto draw = [&](QPainter& p, const QRectF& rect) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QColor shadow(Qt::black);
        shadow.setAlphaF(float(kShadowOpacity));
        RoundedShadow::paint(p, rect, cornerRadius, kShadowRadius, QPointF(0, kShadowOffsetY), shadow);
        p.fillPath(cardPath(rect, cornerRadius), Theme::card().resolved(dark));
        // Stroked inside the border: the line's outer edge is the card's edge.
        QPen pen(Theme::hairline().resolved(dark), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(cardPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
        p.restore();
    };
    // Drawn once per size and look, then copied: a card under something that moves by itself (an
    // orb, pixel letters) is repainted with each of its frames. The part of a point the card lies
    // off the pixel grid is drawn into the image, so the copy lands on whole pixels.
    struct Key {
        QSizeF size;
        QPointF offset;
        qreal cornerRadius;
        bool dark;
        qreal dpr;
        bool operator==(const Key&) const = default;
    };
    // The cards of a screen or two, most recently used first.
    static std::vector<std::pair<Key, QImage>> cache;
    constexpr std::size_t kKept = 24;
    constexpr qint64 kLargestPixels = 1024 * 1024;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QMargins room = shadowMargins() + QMargins(1, 1, 1, 1);
    const QPointF origin(std::floor(cardRect.left()) - room.left(), std::floor(cardRect.top()) - room.top());
    const Key key{cardRect.size(), cardRect.topLeft() - origin, cornerRadius, dark, dpr};
    const QSize pixels =
        ((cardRect.size() + QSizeF(room.left() + room.right() + 1, room.top() + room.bottom() + 1)) * dpr).toSize();
    if (qint64(pixels.width()) * pixels.height() > kLargestPixels) {
        draw(painter, cardRect);
        return;
    }
    auto it = std::find_if(cache.begin(), cache.end(), [&](const auto& entry) { return entry.first == key; });
    if (it == cache.end()) {
        QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(dpr);
        made.fill(Qt::transparent);
        {
            QPainter p(&made);
            draw(p, QRectF(key.offset, cardRect.size()));
        }
        cache.insert(cache.begin(), {key, made});
        if (cache.size() > kKept)
            cache.pop_back();
    } else if (it != cache.begin()) {
        std::rotate(cache.begin(), it, it + 1);
    }
    drawKept(painter, origin, cache.front().second, QRectF(key.offset, cardRect.size()), cornerRadius,
             Theme::card().resolved(dark));
}

void GlassCard::drawKept(QPainter& painter, const QPointF& origin, const QImage& image, const QRectF& card,
                         qreal cornerRadius, const QColor& fill)
{
    // The inside of the card, clear of the hairline and the rounded corners, is the opaque fill
    // alone: filled rather than blended from the image, with the same pixels. Only where a fill
    // lands exactly as the image would: no transform, full opacity, the plain blend, one pixel a point.
    const QRect inside(QPoint(qCeil(card.left() + 2), qCeil(card.top() + cornerRadius + 1)),
                       QPoint(qFloor(card.right() - 2) - 1, qFloor(card.bottom() - cornerRadius - 1) - 1));
    if (fill.alpha() != 255 || image.devicePixelRatio() != 1 || painter.transform().type() != QTransform::TxNone
        || painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || inside.width() < 64 || inside.height() < 16) {
        painter.drawImage(origin, image);
        return;
    }
    const int right = inside.right() + 1;
    const int bottom = inside.bottom() + 1;
    const QRect parts[] = {
        {0, 0, image.width(), inside.top()},
        {0, inside.top(), inside.left(), inside.height()},
        {right, inside.top(), image.width() - right, inside.height()},
        {0, bottom, image.width(), image.height() - bottom},
    };
    for (const QRect& part : parts)
        painter.drawImage(origin + QPointF(part.topLeft()), image, part);
    painter.fillRect(inside.translated(origin.toPoint()), fill);
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, cardRect(), m_appearance ? m_appearance->isDark() : false);
}

} // namespace zelm
