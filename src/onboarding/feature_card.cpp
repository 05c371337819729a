/*
 * Draws a rounded glass card with a demonstration on top and a centred symbol, title and caption
 * below it. heightForWidth() adds up the same insets, gaps and child heights that layoutChildren()
 * walks down, so a change of spacing belongs in both. The demonstration sits inside a clipping
 * frame, while the symbol and texts are direct children of the card.
 */
#include "onboarding/feature_card.h"

#include "desktop/theme.h"
#include "onboarding/feature_demo.h"
#include "onboarding/onboarding_palette.h"
#include "ui/fonts.h"

#include <QPainter>

#include <cmath>

namespace zelm {

namespace {

constexpr qreal kDemoInset = 18;
constexpr qreal kTextInsetX = 20;
constexpr qreal kTextTop = 16;
constexpr qreal kTextBottom = 20;
constexpr qreal kTextSpacing = 8;
constexpr qreal kIconSpacing = 8;
constexpr qreal kIconSize = 13;

} // namespace

FeatureCard::FeatureCard(const QString& icon, const QString& title, const QString& caption, FeatureDemo* content,
                         QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_icon(icon)
    , m_clip(new QGraphicsRectItem(this))
    , m_content(content)
    , m_symbol(new OnboardingSymbol(icon, kIconSize * 1.25, Theme::accent(), QSizeF(18, 18), this))
    , m_title(new OnboardingText(title, Fonts::text(17, QFont::DemiBold), OnboardingPalette::ink(), Qt::AlignLeft, 0,
                                 this))
    , m_caption(new OnboardingText(caption, Fonts::text(13.5), OnboardingPalette::inkSecondary(), Qt::AlignHCenter, 3,
                                   this))
{
    setObjectName(QStringLiteral("featureCard"));
    // The glass card and the texts rarely change: keep the card's own drawing as a picture.
    setCacheMode(DeviceCoordinateCache);
    m_clip->setPen(Qt::NoPen);
    m_clip->setBrush(Qt::NoBrush);
    m_clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    m_clip->setAcceptedMouseButtons(Qt::NoButton);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    m_caption->setObjectName(QStringLiteral("cardCaption"));
    // The frame becomes the demonstration's parent item and deletes it along with the card. The
    // pointer is used unchecked, so content must not be null.
    content->setParentItem(m_clip);
}

QString FeatureCard::title() const
{
    return m_title->text();
}

QString FeatureCard::caption() const
{
    return m_caption->text();
}

qreal FeatureCard::textWidth(qreal width) const
{
    return std::max<qreal>(0, width - 2 * kTextInsetX);
}

QRectF FeatureCard::demoArea() const
{
    return QRectF(kDemoInset, kDemoInset, std::max<qreal>(0, size().width() - 2 * kDemoInset), FeatureDemo::kHeight);
}

qreal FeatureCard::heightForWidth(qreal width) const
{
    // The fixed gaps come to 18 + 16 + 8 + 20 = 62; the demonstration, the taller of symbol and
    // title, and the caption are added to that.
    const qreal titleRow = std::max(m_symbol->heightForWidth(width), m_title->heightForWidth(textWidth(width)));
    return kDemoInset + FeatureDemo::kHeight + kTextTop + titleRow + kTextSpacing
        + m_caption->heightForWidth(textWidth(width)) + kTextBottom;
}

void FeatureCard::layoutChildren()
{
    const qreal width = size().width();
    const QRectF area = demoArea();
    // The frame cuts on whole points: the demonstration's edges stay crisp.
    m_clip->setRect(area.toAlignedRect());
    m_content->layout(area.width());
    // The frame stays at the card's origin and just its rect is set, so the card's coordinates
    // also hold for the demonstration inside it.
    m_content->setPos(area.topLeft());

    const qreal inner = textWidth(width);
    const qreal symbolWidth = m_symbol->preferredWidth(inner);
    // A long title is held to the space left beside the symbol, and to 0 when a narrow card leaves
    // none.
    const qreal titleWidth = std::min(m_title->preferredWidth(inner - symbolWidth - kIconSpacing),
                                      std::max<qreal>(0, inner - symbolWidth - kIconSpacing));
    const qreal titleHeight = m_title->layout(titleWidth);
    const qreal symbolHeight = m_symbol->layout(symbolWidth);
    const qreal rowHeight = std::max(titleHeight, symbolHeight);
    const qreal rowTop = area.bottom() + kTextTop;
    // Symbol, gap and title are centred as one group. In a card 320 wide inner is 280, so a symbol
    // 18 wide and a title 120 wide start the row at 20 + (280 - 18 - 8 - 120) / 2 = 87 and put the
    // title at 113.
    const qreal rowLeft = kTextInsetX + (inner - symbolWidth - kIconSpacing - titleWidth) / 2;
    m_symbol->setPos(rowLeft, rowTop + (rowHeight - symbolHeight) / 2);
    m_title->setPos(rowLeft + symbolWidth + kIconSpacing, rowTop + (rowHeight - titleHeight) / 2);
    m_caption->layout(inner);
    m_caption->setPos(kTextInsetX, rowTop + rowHeight + kTextSpacing);
}

QMarginsF FeatureCard::overhang() const
{
    return roundedShadowMargins(16, QPointF(0, 8));
}

void FeatureCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    paintOnboardingGlassCard(*painter, QRectF(QPointF(0, 0), size()), kCornerRadius, isDark());
}

} // namespace zelm
