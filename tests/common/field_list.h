#pragma once

#include <QList>
#include <QStringList>

namespace zelm::test {

// The `field` of each item, in order: a list a test compares in one expectation.
template <typename Item>
QStringList fieldList(const QList<Item>& items, QString Item::*field)
{
    QStringList values;
    values.reserve(items.size());
    for (const Item& item : items)
        values.append(item.*field);
    return values;
}

} // namespace zelm::test
