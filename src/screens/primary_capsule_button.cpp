/*
 * Draws the two text buttons of the forms by hand and leaves clicks, focus and the pressed state
 * to QAbstractButton. Each sizeHint() measures the text in the font the constructor set, and
 * paintEvent() draws it in that same font. The fixed size policy then holds the button to that
 * hint. The filled button is dimmed while disabled or held, and the plain one takes its colour
 * from the appearance and repaints when that changes.
 */
#include "screens/primary_capsule_button.h"

#include "desktop/theme.h"
#include "ui/cached_shape.h"
#include "ui/fonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

PrimaryCapsuleButton::PrimaryCapsuleButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(Fonts::text(14, QFont::DemiBold));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PrimaryCapsuleButton::sizeHint() const
{
    // Rounded up, so a text 50.2 wide gets 51 + 36 = 87 and is not cut.
    return {qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 2 * kPaddingH, kHeight};
}

void PrimaryCapsuleButton::changeEvent(QEvent* event)
{
    // drawnOpacity() depends on the enabled state, so a change of it needs a new paint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void PrimaryCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal opacity = drawnOpacity() * (isDown() ? kPressedOpacity : 1.0);
    const QRectF shape(rect());
    // The opacity is part of the key because it is drawn into the kept image: a held button (0.8)
    // must not reuse the image of a resting one (1).
    drawCachedShape(painter, {}, size(), QStringLiteral("capsule|%1").arg(opacity), [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        QPainterPath path;
        path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        p.fillPath(path, Theme::accentGradient().resolved(shape, false));
    });
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
        // Inset and radius shrink by the same 2, which keeps the ring concentric with the capsule:
        // at 38 high the radius goes from 19 to 17.
        painter.drawRoundedRect(shape.adjusted(2, 2, -2, -2), shape.height() / 2 - 2, shape.height() / 2 - 2);
    }
    painter.setFont(font());
    painter.setPen(Qt::white);
    m_shapedText.draw(painter, shape, Qt::AlignCenter, text());
}

PlainTextButton::PlainTextButton(const QString& text, const QFont& font, const AdaptiveColor& color,
                                 Appearance& appearance, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_appearance(&appearance)
{
    setText(text);
    setFont(font);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
}

QSize PlainTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {qCeil(metrics.horizontalAdvance(text())) + 4, qCeil(metrics.height()) + 4};
}

void PlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (isDown())
        painter.setOpacity(0.55);
    painter.setFont(font());
    // The pointer turns null if the appearance goes first; the light colour is used then.
    painter.setPen(m_color.resolved(m_appearance && m_appearance->isDark()));
    m_shapedText.draw(painter, QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace zelm
