#include "desktop/glass_card.h"

#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/rounded_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor shadow(Qt::black);
    shadow.setAlphaF(float(kShadowOpacity));
    RoundedShadow::paint(painter, cardRect, cornerRadius, kShadowRadius, QPointF(0, kShadowOffsetY), shadow);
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
