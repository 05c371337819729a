/*
 * Exposes the items a widget paints to Qt's accessibility tree. install() registers a factory that
 * gives a PaintedItems widget a PaintedItemsAccessible, which creates a PaintedItemAccessible for
 * a key when one is asked for. Both query the widget for names, places, states and actions instead
 * of copying them. The notify functions send events only while accessibility is active.
 * visibleArea stands apart: it works out which part of a widget a scroll view shows.
 */
#include "ui/painted_items.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace zelm {

namespace {

// One item: it asks the widget for everything, so it never goes stale; once the item is gone
// it is invalid.
class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedItemAccessible(QWidget* widget, PaintedItems* items, qint64 key)
        : m_widget(widget)
        , m_items(items)
        , m_key(key)
    {
    }

    qint64 key() const { return m_key; }

    // m_items is a raw pointer to the same object as m_widget, so the null check has to come
    // before any use of it. The methods below that go through m_items call isValid() first.
    bool isValid() const override { return m_widget && m_items->hasPaintedItem(m_key); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_widget.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_items->paintedItemName(m_key);
        case QAccessible::Description:
            return m_items->paintedItemDescription(m_key);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // toAlignedRect grows a fractional rectangle outward to whole pixels: one from x 10.4 to
        // 30.6 becomes 10 to 31, 21 wide, so no edge of the item is cut off.
        const QRect local = m_items->paintedItemRect(m_key).toAlignedRect();
        return QRect(m_widget->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return isValid() ? m_items->paintedItemRole(m_key) : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state = m_items->paintedItemState(m_key);
        // Invisibility adds up: an item can be hidden inside a visible widget, but none is visible
        // in a hidden one. Focus is overwritten, whatever the item's own state said.
        state.invisible = state.invisible || !m_widget->isVisible();
        state.focused = m_widget->hasFocus() && m_items->focusedPaintedItem() == m_key;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is an untyped pointer, so it must be cast to the action base first; that base
        // lies at another address than the object's start.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return isValid() ? m_items->paintedItemActions(m_key) : QStringList(); }
    void doAction(const QString& name) override
    {
        if (isValid() && m_items->paintedItemActions(m_key).contains(name))
            m_items->doPaintedItemAction(m_key, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> m_widget;
    PaintedItems* m_items; // the widget itself, seen through m_widget
    qint64 m_key;
};

// The widget's own accessible object. Children are made on first request and remembered in
// m_children by key, so an item keeps its interface when its index shifts.
class PaintedItemsAccessible : public QAccessibleWidget {
public:
    PaintedItemsAccessible(QWidget* widget, PaintedItems* items)
        : QAccessibleWidget(widget, items->paintedItemsRole())
        , m_items(items)
    {
    }
    ~PaintedItemsAccessible() override
    {
        // Registered children live in Qt's accessibility cache, and m_children holds just their
        // ids; without this loop they would outlive their parent.
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(m_items->paintedItemKeys().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<qint64> keys = m_items->paintedItemKeys();
        return index >= 0 && index < keys.size() ? childFor(keys[index], keys) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Looks only among children already made, and makes none. A child whose key is no longer
        // listed also gives -1, from indexOf.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return int(m_items->paintedItemKeys().indexOf(it.key()));
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const std::optional<qint64> key = m_items->paintedItemAt(QPointF(widget()->mapFromGlobal(QPoint(x, y))));
        if (!key)
            return nullptr;
        const QList<qint64> keys = m_items->paintedItemKeys();
        return keys.contains(*key) ? childFor(*key, keys) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!widget()->hasFocus())
            return nullptr;
        const std::optional<qint64> key = m_items->focusedPaintedItem();
        return key ? childFor(*key, m_items->paintedItemKeys()) : nullptr;
    }

private:
    QAccessibleInterface* childFor(qint64 key, const QList<qint64>& keys) const
    {
        if (const auto it = m_children.constFind(key); it != m_children.cend())
            return QAccessible::accessibleInterface(*it);
        // Children of items long gone or scrolled far away are let go, so a long scroll through
        // thousands of notes keeps no more than a few screenfuls of them.
        if (m_children.size() > 4 * keys.size() + 64) {
            // With 10 keys listed the limit is 4 * 10 + 64 = 104, so the sweep starts once 105
            // children are held. It runs before the new child is inserted, and listed items keep
            // theirs.
            for (auto it = m_children.begin(); it != m_children.end();) {
                if (keys.contains(it.key())) {
                    ++it;
                } else {
                    QAccessible::deleteAccessibleInterface(it.value());
                    it = m_children.erase(it);
                }
            }
        }
        auto* item = new PaintedItemAccessible(widget(), m_items, key);
        m_children.insert(key, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    PaintedItems* m_items; // the widget itself
    mutable QHash<qint64, QAccessible::Id> m_children;
};

QAccessibleInterface* paintedItemsFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // A cross-cast: QWidget and PaintedItems are unrelated bases, so it takes dynamic_cast to get
    // from one to the other. Null leaves the widget to other factories.
    if (auto* items = dynamic_cast<PaintedItems*>(widget))
        return new PaintedItemsAccessible(widget, items);
    return nullptr;
}

int indexOfKey(QWidget* widget, qint64 key)
{
    auto* items = dynamic_cast<PaintedItems*>(widget);
    return items ? int(items->paintedItemKeys().indexOf(key)) : -1;
}

} // namespace

QAccessible::State PaintedItems::paintedItemState(qint64) const
{
    return {};
}

void PaintedItems::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(paintedItemsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void PaintedItems::notifyItemsChanged(QWidget* widget)
{
    if (!QAccessible::isActive() || !widget)
        return;
    QAccessibleEvent event(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void PaintedItems::notifyFocus(QWidget* widget, qint64 key)
{
    if (!QAccessible::isActive() || !widget)
        return;
    const int index = indexOfKey(widget, key);
    if (index < 0)
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    // The child number is the position in paintedItemKeys(), the same numbering child() uses; a
    // key that is not listed has none and was turned away above.
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

QRectF PaintedItems::visibleArea(const QWidget* widget, qreal fallbackHeight)
{
    for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(ancestor)) {
            const QWidget* viewport = scroll->viewport();
            // The viewport's corner is mapped into the widget: scrolled down by 300 in a viewport
            // 500 high, the area runs from y 300 to 800. It is not clipped to the widget, so it
            // may reach past its edges.
            return QRectF(QPointF(widget->mapFrom(viewport, QPoint(0, 0))), QSizeF(viewport->size()));
        }
    }
    return QRectF(0, 0, widget->width(), fallbackHeight);
}

} // namespace zelm
