/*
 * Paints one row and turns a click on it into a call of the stored action. The label, selected
 * flag and action are fixed at construction; after that, only hover, the pressed state and the
 * appearance change the picture. Measuring and painting use the same fonts and paddings, so a row
 * as wide as its size hint has room for its whole label.
 */
#include "desktop/popover_option_row.h"

#include "desktop/theme.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace zelm {

namespace {
QFont labelFont()
{
    return Fonts::text(14);
}

QFont checkFont()
{
    // The symbol font has one weight; its glyph stands in for the bold check mark.
    return Fonts::symbol(12);
}
} // namespace

PopoverOptionRow::PopoverOptionRow(const QString& label, bool selected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_selected(selected)
    , m_action(std::move(action))
{
    // Painting reads m_label; the base button gets the same text so that both agree.
    setText(label);
    setAccessibleName(label);
    setCheckable(false);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a row without an action ignores the click.
        if (m_action)
            m_action();
    });
    setAppearance(&Appearance::shared());
}

// The old connection goes first, so the row never follows two appearances. With null, or once the
// appearance is destroyed, painting falls back to the light colours.
void PopoverOptionRow::setAppearance(Appearance* appearance)
{
    disconnect(m_appearanceConnection);
    m_appearance = appearance;
    if (appearance)
        m_appearanceConnection = connect(appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    update();
}

QSize PopoverOptionRow::sizeHint() const
{
    const QFontMetricsF text(labelFont());
    const QFontMetricsF check(checkFont());
    // Room for the check is counted even when unselected, so the choice never changes the row's
    // width. A label 100 wide with a check 15 high gives 24 + 100 + 8 + 15 = 147.
    const qreal width = kPaddingH * 2 + text.horizontalAdvance(m_label) + kSpacing + check.height();
    const qreal height = kPaddingV * 2 + std::max(text.height(), check.height());
    return {qCeil(width), qCeil(height)};
}

// Only the side paddings are required, so a layout may squeeze the row; paintEvent then elides the
// label.
QSize PopoverOptionRow::minimumSizeHint() const
{
    return {kPaddingH * 2, sizeHint().height()};
}

void PopoverOptionRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void PopoverOptionRow::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PopoverOptionRow::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void PopoverOptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_appearance && m_appearance->isDark();
    if (m_hovered) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(shape, Theme::hairlineSoft().resolved(dark));
    }
    // Set after the highlight is filled, so a press dims the label and check but not the
    // highlight.
    if (isDown())
        painter.setOpacity(0.7);

    const QRectF content = QRectF(rect()).adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    qreal textRight = content.right();
    if (m_selected) {
        const QFont font = checkFont();
        const qreal side = QFontMetricsF(font).height();
        const QRectF check(content.right() - side, content.center().y() - side / 2, side, side);
        painter.setFont(font);
        painter.setPen(Theme::accent().resolved(dark));
        painter.drawText(check, Qt::AlignCenter, Symbols::text(u"checkmark"));
        textRight = check.left() - kSpacing;
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Theme::ink().resolved(dark));
    // In a row 200 wide with a check 15 wide, the content spans 12 to 188, the check starts at 173
    // and the label gets 165 - 12 = 153. The lower bound of 0 covers rows narrower than their
    // paddings.
    const QString shown = metrics.elidedText(m_label, Qt::ElideRight, std::max<qreal>(0, textRight - content.left()));
    painter.drawText(QRectF(content.left(), content.top(), textRight - content.left(), content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace zelm
