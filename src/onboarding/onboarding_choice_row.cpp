/*
 * Draws a choice as a glass card with a badge, a title, an optional note and a selection mark, and
 * also a small symbol-and-caption label. Selecting a row moves one number between 0 and 1, and
 * painting derives the badge fill, glyph colour, mark and outline from it, so they change in step.
 * Height measurement and child placement repeat the same width arithmetic and must be changed
 * together.
 */
#include "onboarding/onboarding_choice_row.h"

#include "ui/color.h"
#include "desktop/theme.h"
#include "onboarding/onboarding_palette.h"
#include "ui/animator.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelm {

namespace {
constexpr qreal kPadding = 14;
constexpr qreal kChoiceSpacing = 14;
constexpr qreal kChoiceRadius = 22;
constexpr qreal kMark = 22;
constexpr Spring kChoiceSelectSpring{0.35, 0.8};

// The badge width decides where the texts start: 14 + 42 + 14 = 70 for the round badge, 74 for the
// key cap.
QSizeF badgeSize(OnboardingChoiceRow::Badge badge)
{
    return badge == OnboardingChoiceRow::Badge::keyCap ? QSizeF(46, 40) : QSizeF(42, 42);
}

} // namespace

OnboardingChoiceRow::OnboardingChoiceRow(Badge badge, GlyphPainter glyph, const QString& title, const QString& note,
                                         Animator& animator, QGraphicsItem* parent)
    : OnboardingButton(parent)
    , m_badge(badge)
    , m_glyph(std::move(glyph))
    , m_title(new OnboardingText(title, Fonts::text(15, QFont::DemiBold), OnboardingPalette::ink(), Qt::AlignLeft, 0,
                                 this))
    , m_selection(std::make_unique<AnimatedValue>(animator, 0, [this](double) { update(); }))
{
    // An empty note creates no item, so sizing and placement test m_note before using it.
    if (!note.isEmpty())
        m_note = new OnboardingText(note, Fonts::text(12.5), OnboardingPalette::inkSecondary(), Qt::AlignLeft, 0, this);
}

// Defined here because destroying m_selection needs the complete AnimatedValue type.
OnboardingChoiceRow::~OnboardingChoiceRow() = default;

// m_selected takes the new state at once, while selection() may still be on its way there.
void OnboardingChoiceRow::setSelected(bool selected, bool animated)
{
    m_selected = selected;
    if (animated)
        m_selection->springTo(selected ? 1 : 0, kChoiceSelectSpring);
    else
        m_selection->set(selected ? 1 : 0);
    update();
}

qreal OnboardingChoiceRow::selection() const
{
    return m_selection->value();
}

qreal OnboardingChoiceRow::heightForWidth(qreal width) const
{
    const QSizeF badge = badgeSize(m_badge);
    // At width 340 with a round badge the texts get 340 - 28 - 42 - 28 - 22 = 220. The floor of 0
    // covers rows narrower than their fixed parts.
    const qreal textWidth = std::max<qreal>(0, width - 2 * kPadding - badge.width() - 2 * kChoiceSpacing - kMark);
    qreal texts = m_title->heightForWidth(textWidth);
    if (m_note)
        texts += 2 + m_note->heightForWidth(textWidth);
    // The badge sets the minimum height: 28 + 42 = 70 for a short text, 68 with a key cap.
    return 2 * kPadding + std::max(badge.height(), texts);
}

void OnboardingChoiceRow::layoutChildren()
{
    const QSizeF badge = badgeSize(m_badge);
    const qreal textWidth = std::max<qreal>(0, size().width() - 2 * kPadding - badge.width() - 2 * kChoiceSpacing - kMark);
    qreal texts = m_title->heightForWidth(textWidth);
    if (m_note)
        texts += 2 + m_note->heightForWidth(textWidth);
    const qreal x = kPadding + badge.width() + kChoiceSpacing;
    // Centres title and note as one group. In a row 70 high, with a title of 18 and a note of 16,
    // texts is 36, so the title sits at 17 and the note at 17 + 18 + 2 = 37.
    qreal y = (size().height() - texts) / 2;
    y += m_title->layout(textWidth);
    m_title->setPos(x, y - m_title->size().height());
    if (m_note) {
        m_note->layout(textWidth);
        m_note->setPos(x, y + 2);
    }
}

// The pointer is taken inside the rounded card only, not in its cut corners.
QPainterPath OnboardingChoiceRow::shape() const
{
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), size()), kChoiceRadius, kChoiceRadius);
    return card;
}

QMarginsF OnboardingChoiceRow::overhang() const
{
    return roundedShadowMargins(16, QPointF(0, 8));
}

void OnboardingChoiceRow::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    // Clamped so that a spring passing its target can't push the opacities and the colour mix out
    // of range.
    const qreal s = std::clamp(m_selection->value(), 0.0, 1.0);
    const QRectF rect(QPointF(0, 0), size());
    paintOnboardingGlassCard(*painter, rect, kChoiceRadius, dark);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::accent().resolved(dark);
    const QColor ink = OnboardingPalette::ink().resolved(dark);
    if (isHovered() && !isPressed()) {
        QPainterPath card;
        card.addRoundedRect(rect, kChoiceRadius, kChoiceRadius);
        painter->fillPath(card, withOpacity(ink, 0.03));
    }

    // The badge: its resting fill cross-fades into the accent gradient.
    const QSizeF size = badgeSize(m_badge);
    // The local `size` hides the size() method from here on, so the rest measures the row through
    // rect.
    const QRectF badge(kPadding, (rect.height() - size.height()) / 2, size.width(), size.height());
    QPainterPath badgePath;
    if (m_badge == Badge::keyCap)
        badgePath.addRoundedRect(badge, 10, 10);
    else
        badgePath.addEllipse(badge);
    painter->fillPath(badgePath, m_badge == Badge::keyCap ? withOpacity(ink, 0.08) : withOpacity(accent, 0.12));
    if (s > 0) {
        painter->save();
        // Multiplied with the painter's current opacity, so the gradient still follows a fade of
        // the whole item.
        painter->setOpacity(painter->opacity() * s);
        painter->fillPath(badgePath, Theme::accentGradient().resolved(badge, dark));
        painter->restore();
    }
    const QColor resting = m_badge == Badge::keyCap ? ink : accent;
    if (m_glyph)
        m_glyph(*painter, badge, mixColors(resting, Qt::white, s));

    // The selection mark: an empty ring, or the accent check.
    const QRectF mark(rect.width() - kPadding - kMark, (rect.height() - kMark) / 2, kMark, kMark);
    painter->setFont(Fonts::symbol(22));
    // Ring and check cross-fade: at s = 0.5 the ring has opacity 0.1 and the check 0.5. At either
    // end just one is drawn.
    if (s < 1) {
        painter->setPen(withOpacity(ink, 0.2 * (1 - s)));
        painter->drawText(mark, Qt::AlignCenter, Symbols::text(u"circle"));
    }
    if (s > 0) {
        painter->setPen(withOpacity(accent, s));
        painter->drawText(mark, Qt::AlignCenter, Symbols::text(u"checkmark.circle.fill"));
    }

    // The outline of the selected row, inside the card's edge.
    if (s > 0) {
        painter->setPen(QPen(withOpacity(accent, 0.7 * s), 1.5));
        painter->setBrush(Qt::NoBrush);
        // Half of the 1.5 pen lies on each side of its path, so an inset of 0.75 keeps the stroke
        // within the card, and the radius shrinks equally to keep the corners parallel.
        painter->drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), kChoiceRadius - 0.75, kChoiceRadius - 0.75);
    }
    painter->restore();
}

// ---- OnboardingSectionLabel ----

OnboardingSectionLabel::OnboardingSectionLabel(const QString& symbol, const QString& text, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_glyph(Symbols::text(symbol))
    , m_text(text)
{
}

// Shared by measuring and painting, since the letter spacing changes the width.
QFont OnboardingSectionLabel::captionFont()
{
    QFont font = Fonts::text(10, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

qreal OnboardingSectionLabel::preferredWidth(qreal offered) const
{
    // 14 for the symbol and 7 for the gap give the 21 at which paint() starts the text. A caption
    // 60.3 wide asks for 82 + 1 = 83, or less if less is offered.
    return std::min(offered, std::ceil(14 + 7 + QFontMetricsF(captionFont()).horizontalAdvance(m_text)) + 1);
}

void OnboardingSectionLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    const qreal h = size().height();
    painter->setPen(Theme::accent().resolved(dark));
    painter->setFont(Fonts::symbol(13));
    painter->drawText(QRectF(0, 0, 14, h), Qt::AlignCenter, m_glyph);
    painter->setPen(OnboardingPalette::inkSecondary().resolved(dark));
    painter->setFont(captionFont());
    painter->drawText(QRectF(21, 0, size().width() - 21, h), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace zelm
