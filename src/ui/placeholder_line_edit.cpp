/*
 * Draws a placeholder over an empty QLineEdit, after the base class has painted the field.
 * setPlaceholder stores the text and marks the measured height stale; the next paint that shows it
 * measures again, works out the line and hands it to m_shaped. inputMethodEvent keeps m_composing
 * current, as composed text is not yet part of text().
 */
#include "ui/placeholder_line_edit.h"

#include <QInputMethodEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace zelm {

namespace {
// QLineEdit's own margins around its text line.
constexpr int kLineMarginH = 2;
constexpr int kLineMarginV = 1;
} // namespace

void describeByPlaceholder(QWidget& field, const QString& oldPlaceholder, const QString& placeholder)
{
    // A description equal to the old placeholder follows the new one: with "Search" as the old
    // placeholder, a description "Search" is replaced and "Filter by name" stays.
    if (field.accessibleDescription().isEmpty() || field.accessibleDescription() == oldPlaceholder)
        field.setAccessibleDescription(placeholder);
}

PlaceholderLineEdit::PlaceholderLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void PlaceholderLineEdit::setPlaceholder(const QString& placeholder)
{
    if (placeholder == m_placeholder)
        return;
    describeByPlaceholder(*this, m_placeholder, placeholder);
    m_placeholder = placeholder;
    m_measuredHeight = -1;
    update();
}

void PlaceholderLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    m_composing = !event->preeditString().isEmpty();
    QLineEdit::inputMethodEvent(event);
}

void PlaceholderLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (m_placeholder.isEmpty() || !text().isEmpty() || m_composing || ((alignment() & Qt::AlignHCenter) && hasFocus()))
        return;
    // Placed as QLineEdit places its own: the same contents rect, line height and alignment.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    const QFontMetrics metrics = fontMetrics();
    if (m_measuredHeight < 0 || m_measuredFont != font()) {
        m_measuredFont = font();
        m_measuredHeight = metrics.boundingRect(m_placeholder).height();
    }
    const int lineHeight = std::max(m_measuredHeight, metrics.height());
    // The + 1 rounds an odd gap up: 20 pixels of contents and a line of 15 give (20 - 15 + 1) / 2
    // = 3 above the text, not 2.
    int top = contents.y() + (contents.height() - lineHeight + 1) / 2;
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    if (vertical == Qt::AlignBottom)
        top = contents.y() + contents.height() - lineHeight - kLineMarginV;
    else if (vertical == Qt::AlignTop)
        top = contents.y() + kLineMarginV;
    const QRect line(contents.x() + kLineMarginH, top, contents.width() - 2 * kLineMarginH, lineHeight);

    QPainter painter(this);
    painter.setClipRect(contents);
    painter.setPen(palette().placeholderText().color());
    // The direction comes from the placeholder's own text, so leading alignment puts a
    // right-to-left placeholder at the right edge.
    const Qt::LayoutDirection direction = m_placeholder.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    painter.setLayoutDirection(direction);
    m_shaped.drawElided(painter, line, QStyle::visualAlignment(direction, alignment()), m_placeholder);
}

} // namespace zelm
