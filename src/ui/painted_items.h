#pragma once

#include <QAccessible>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <optional>

class QWidget;

namespace zelm {

// What a widget that paints its items itself (cards, rows, days) tells assistive technologies
// about them, since they are no widgets of their own. Each item has a key that stays its own
// while the items around it change. A QWidget that also derives from PaintedItems, and calls
// install() once, is seen as one accessible object with a child per item it lists, each named,
// placed and with its actions.
class PaintedItems {
public:
    virtual ~PaintedItems() = default;

    // The role of the widget itself: a list unless said otherwise.
    virtual QAccessible::Role paintedItemsRole() const { return QAccessible::List; }
    // The items to expose, in reading order: those on screen, for a long list.
    virtual QList<qint64> paintedItemKeys() const = 0;
    // Whether an item is still there.
    virtual bool hasPaintedItem(qint64 key) const = 0;
    virtual QAccessible::Role paintedItemRole(qint64) const { return QAccessible::ListItem; }
    virtual QString paintedItemName(qint64 key) const = 0;
    virtual QString paintedItemDescription(qint64) const { return {}; }
    // In the widget's coordinates.
    virtual QRectF paintedItemRect(qint64 key) const = 0;
    virtual QAccessible::State paintedItemState(qint64 key) const;
    virtual QStringList paintedItemActions(qint64 key) const = 0;
    virtual void doPaintedItemAction(qint64 key, const QString& action) = 0;
    // The item under a point of the widget.
    virtual std::optional<qint64> paintedItemAt(QPointF point) const = 0;
    // The item that has the keyboard focus while the widget has it.
    virtual std::optional<qint64> focusedPaintedItem() const { return std::nullopt; }

    // Makes every widget that derives from PaintedItems accessible that way; call before such a
    // widget is first asked for (its constructor does). Safe to call again.
    static void install();
    // Tells assistive technologies that the items changed: added, gone, or scrolled in or out.
    static void notifyItemsChanged(QWidget* widget);
    // Tells them that the keyboard focus moved to an item.
    static void notifyFocus(QWidget* widget, qint64 key);

    // The part of a widget that the scroll view it sits in shows, in the widget's coordinates;
    // outside a scroll view, its top `fallbackHeight` pixels.
    static QRectF visibleArea(const QWidget* widget, qreal fallbackHeight);
};

} // namespace zelm
