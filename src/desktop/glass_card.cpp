#include "desktop/glass_card.h"

#include "desktop/theme.h"
#include "ui/blur.h"
#include "ui/color.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zelm {

namespace {
// Blur radii are given as the screens give them; the Gaussian's sigma is half of it.
constexpr qreal kShadowSigma = GlassCard::kShadowRadius / 2;

QPainterPath cardPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

// The blurred card silhouette, cached by its size in device pixels and its corner radius.
QImage shadowImage(QSize cardSize, qreal dpr, qreal cornerRadius)
{
    static QCache<QString, QImage> cache(16);
    const QString key =
        QStringLiteral("%1x%2@%3r%4").arg(cardSize.width()).arg(cardSize.height()).arg(dpr).arg(cornerRadius);
    if (QImage* hit = cache.object(key))
        return *hit;
    const int margin = Blur::margin(kShadowSigma * dpr);
    QImage image(qCeil(cardSize.width() * dpr) + 2 * margin, qCeil(cardSize.height() * dpr) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(cardPath(QRectF(margin, margin, cardSize.width() * dpr, cardSize.height() * dpr), cornerRadius * dpr),
                   Qt::black);
    }
    image = Blur::gaussian(image, kShadowSigma * dpr);
    image.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(image));
    return image;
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
    // Two sigmas hold all of the shadow that shows at its 10 % opacity.
    const int spread = qCeil(2 * kShadowSigma);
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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage shadow = shadowImage(cardRect.size().toSize().expandedTo(QSize(1, 1)), dpr, cornerRadius);
    const qreal margin = Blur::margin(kShadowSigma * dpr) / dpr;
    painter.setOpacity(kShadowOpacity);
    painter.drawImage(QPointF(cardRect.left() - margin, cardRect.top() - margin + kShadowOffsetY), shadow);
    painter.setOpacity(1);
    painter.fillPath(cardPath(cardRect, cornerRadius), Theme::card().resolved(dark));
    // Stroked inside the border: the line's outer edge is the card's edge.
    QPen pen(Theme::hairline().resolved(dark), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cardPath(cardRect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
    painter.restore();
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, cardRect(), m_appearance ? m_appearance->isDark() : false);
}

} // namespace zelm
