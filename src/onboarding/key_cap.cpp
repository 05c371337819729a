/*
 * Draws a key that moves between up and pressed according to one animated value. A press sets the
 * logical state at once and sends the value towards 0 or 1; its changes ask for repaints, and
 * painting derives the scale, glow, fill, outline and label colour from it. Sizes come from the
 * shown label and fixed paddings, so pressing never changes the layout.
 */
#include "onboarding/key_cap.h"

#include "ui/color.h"
#include "desktop/theme.h"
#include "onboarding/onboarding_palette.h"
#include "ui/fonts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelm {

namespace {

constexpr qreal kCapRadius = 9;
constexpr qreal kPaddingX = 12;
constexpr qreal kPaddingY = 8;
constexpr qreal kPressedScale = 0.94;
constexpr qreal kGlowRadius = 10;
constexpr QPointF kGlowOffset(0, 3);

QFont capFont()
{
    return Fonts::text(13, QFont::DemiBold);
}

} // namespace

KeyCap::KeyCap(const QString& label, Animator& animator, QGraphicsItem* parent)
    : OnboardingBlock(parent)
    , m_label(label)
    , m_shown(platformKeyLabel(label))
    , m_press(std::make_unique<AnimatedValue>(animator, 0, [this](double) { update(); }))
{
}

KeyCap::~KeyCap() = default;

void KeyCap::setPressed(bool pressed, const DemoAnimation& animation)
{
    // The flag flips immediately while the drawing follows the animated value, so the two can
    // differ during a move.
    m_pressed = pressed;
    animation.apply(*m_press, pressed ? 1 : 0);
}

double KeyCap::pressAmount() const
{
    return m_press->value();
}

qreal KeyCap::heightForWidth(qreal) const
{
    // The label is a single line, so the height does not depend on the width offered.
    return std::ceil(QFontMetricsF(capFont()).height()) + 2 * kPaddingY;
}

qreal KeyCap::preferredWidth(qreal offered) const
{
    return std::min(offered, std::ceil(QFontMetricsF(capFont()).horizontalAdvance(m_shown)) + 2 * kPaddingX);
}

QMarginsF KeyCap::overhang() const
{
    // Uses the same radius and offset as the shadow in paint(); if they differed, the glow could
    // be cut off or leave traces outside the item.
    return roundedShadowMargins(kGlowRadius, kGlowOffset);
}

void KeyCap::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const bool dark = isDark();
    // A spring overshoots: the drawing keeps to what the two states can show.
    const qreal p = std::clamp(m_press->value(), 0.0, 1.0);
    // Takes the unclamped value, so a spring's overshoot shows in the size: 1 gives 0.94 and 1.1
    // gives 0.934, while colours and opacities use the clamped one.
    const qreal scale = 1 - (1 - kPressedScale) * m_press->value();
    const QRectF rect(QPointF(0, 0), size());
    const QColor ink = OnboardingPalette::ink().resolved(dark);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moving the centre to the origin and back makes the key shrink around its middle, not towards
    // its top left corner.
    painter->translate(rect.center());
    painter->scale(scale, scale);
    painter->translate(-rect.center());
    if (p > 0) {
        // The glow is blurred once at full strength and faded by the painter: a colour for every
        // step of the press would blur a new image in every frame of it.
        painter->save();
        painter->setOpacity(painter->opacity() * p);
        paintRoundedShadow(*painter, rect, kCapRadius, kGlowRadius, kGlowOffset,
                           withOpacity(Theme::accent().resolved(dark), 0.35));
        painter->restore();
    }
    QPainterPath path;
    path.addRoundedRect(rect, kCapRadius, kCapRadius);
    if (p < 1)
        painter->fillPath(path, withOpacity(ink, 0.07));
    if (p > 0) {
        painter->save();
        // Multiplies the opacity already on the painter, so fading the whole item still works.
        painter->setOpacity(painter->opacity() * p);
        painter->fillPath(path, Theme::accentGradient().resolved(rect, dark));
        painter->restore();
    }
    if (p < 1) {
        // The outline fades as the accent fill comes in: half way through the press its opacity is
        // 0.06.
        painter->setPen(QPen(withOpacity(ink, 0.12 * (1 - p)), 1));
        painter->setBrush(Qt::NoBrush);
        // Inset by half the pen's width, so the one-unit stroke stays inside the key's bounds.
        painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCapRadius - 0.5, kCapRadius - 0.5);
    }
    painter->setPen(mixColors(withOpacity(ink, 0.75), Qt::white, p));
    painter->setFont(capFont());
    painter->drawText(rect, Qt::AlignCenter, m_shown);
    painter->restore();
}

} // namespace zelm
