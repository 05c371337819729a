/*
 * Stacks a screen's items in a centred column, spacing and aligning them by their visible shapes
 * rather than by their widget rectangles. One routine, layout(), does the arithmetic for both
 * measuring and placing: heightForWidth() runs it without moving anything, setGeometry() runs it
 * and applies the result, so the two agree on heights. Items belong to the layout from the moment
 * they are added until takeAt() hands them back. Changes to the settings or the list call
 * invalidate(), so that cached sizes are asked for again.
 */
#include "desktop/card_column_layout.h"

#include "desktop/glass_card.h"
#include "desktop/mac_search_field.h"

#include <QWidget>

namespace zelm {

CardColumnLayout::CardColumnLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

CardColumnLayout::~CardColumnLayout()
{
    // Deletes the layout items only; the widgets they wrap belong to their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void CardColumnLayout::setMaxColumnWidth(int width)
{
    m_maxWidth = std::max(0, width);
    invalidate();
}

void CardColumnLayout::setPadding(int horizontal, int top, int bottom)
{
    m_paddingH = horizontal;
    m_paddingTop = top;
    m_paddingBottom = bottom;
    invalidate();
}

void CardColumnLayout::setSpacing(int spacing)
{
    m_spacing = spacing;
    invalidate();
}

void CardColumnLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

void CardColumnLayout::insertWidget(int index, QWidget* widget)
{
    // Gives the widget the layout's parent and takes it out of any layout it was in before, so it
    // must come before the new item is made.
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    if (index < 0 || index > m_items.size())
        m_items.append(item);
    else
        m_items.insert(index, item);
    invalidate();
}

QLayoutItem* CardColumnLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* CardColumnLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QMargins CardColumnLayout::visualMargins(const QLayoutItem* item)
{
    if (item && qobject_cast<GlassCard*>(item->widget()))
        return GlassCard::shadowMargins();
    if (item && qobject_cast<MacSearchField*>(item->widget()))
        return MacSearchField::shadowMargins();
    return {};
}

QSize CardColumnLayout::sizeHint() const
{
    return {m_maxWidth, heightForWidth(m_maxWidth)};
}

QSize CardColumnLayout::minimumSize() const
{
    int width = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QMargins m = visualMargins(item);
        // Shadow margins are taken off, so the minimum is that of the widest shape: 300 with a
        // padding of 16 gives 332.
        width = std::max(width, item->minimumSize().width() - m.left() - m.right());
    }
    return {width + 2 * m_paddingH, heightForWidth(width + 2 * m_paddingH)};
}

int CardColumnLayout::heightForWidth(int width) const
{
    return layout(QRect(0, 0, width, 0), false);
}

void CardColumnLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    layout(rect, true);
}

int CardColumnLayout::layout(const QRect& rect, bool apply) const
{
    // In a rect 1000 wide at x 0, with a maximum of 600 and a padding of 16, the shapes start at
    // 216 and are 568 wide.
    const int columnWidth = std::min(rect.width(), m_maxWidth);
    const int left = rect.left() + (rect.width() - columnWidth) / 2 + m_paddingH;
    const int innerWidth = std::max(0, columnWidth - 2 * m_paddingH);
    int y = rect.top() + m_paddingTop; // top of the next visible shape
    bool first = true;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        if (!first)
            y += m_spacing;
        first = false;
        const QMargins m = visualMargins(item);
        // The widget is wider than its shape by its margins and is moved out by the same amount
        // below, so the shape's edges land on the column's.
        const int width = innerWidth + m.left() + m.right();
        // Asked of the widget itself: the item's cached answer can lag behind a card whose
        // content changed its height for the same width.
        QWidget* widget = item->widget();
        int height = item->sizeHint().height();
        if (widget && widget->hasHeightForWidth())
            height = widget->heightForWidth(width);
        else if (item->hasHeightForWidth())
            height = item->heightForWidth(width);
        // The upper bound is raised to the minimum where needed, because std::clamp requires
        // ordered bounds.
        const int clamped = std::clamp(height, item->minimumSize().height(), std::max(item->minimumSize().height(), item->maximumSize().height()));
        if (apply) {
            const QRect geometry(left - m.left(), y - m.top(), width, clamped);
            if (widget)
                widget->setGeometry(geometry); // the item would cut it to its cached height
            else
                item->setGeometry(geometry);
        }
        // Advances by the shape's height alone, so neighbouring widgets may overlap within their
        // shadow margins.
        y += clamped - m.top() - m.bottom();
    }
    return y + m_paddingBottom - rect.top();
}

} // namespace zelm
