/*
 * Imitates a defaults suite in a map, with a log of keys written and a busy switch that makes the
 * two UnlessBusy methods turn writes away. set() and remove() do the logging and queue the changed
 * signal; the UnlessBusy methods go through set() or setValues() when the switch is off.
 * MemoryDefaultsSuites pairs two such suites and can withhold the group one.
 */
#include "platform/defaults/memory_defaults.h"

#include <QMetaObject>

namespace zelm {

QVariant MemoryDefaults::object(const QString& key) const
{
    return m_values.value(key);
}

void MemoryDefaults::set(const QString& key, const QVariant& value)
{
    const QVariant stored = normalized(value);
    ++m_writes;
    m_writtenKeys.append(key);
    if (!stored.isValid()) {
        qWarning("MemoryDefaults: value of key %s has no storable kind", qPrintable(key));
        return;
    }
    m_values.insert(key, stored);
    QMetaObject::invokeMethod(this, &UserDefaults::changed, Qt::QueuedConnection);
}

void MemoryDefaults::remove(const QString& key)
{
    ++m_writes;
    m_writtenKeys.append(key);
    // Removing an absent key is logged but sends no signal, while set() signals even when the
    // value stays the same.
    if (m_values.remove(key) > 0)
        QMetaObject::invokeMethod(this, &UserDefaults::changed, Qt::QueuedConnection);
}

QVariantMap MemoryDefaults::dictionaryRepresentation() const
{
    return m_values;
}

bool MemoryDefaults::setUnlessBusy(const QString& key, const QVariant& value)
{
    if (m_busy)
        return false;
    set(key, value);
    return true;
}

UserDefaults::WriteResult MemoryDefaults::setValuesUnlessBusy(const QList<std::pair<QString, QVariant>>& values)
{
    if (m_busy)
        return WriteResult::busy;
    // One value is a plain write, as it is in a file.
    if (values.size() == 1) {
        set(values.front().first, values.front().second);
        return WriteResult::written;
    }
    return setValues(values) ? WriteResult::written : WriteResult::failed;
}

void MemoryDefaults::clearWriteLog()
{
    m_writes = 0;
    m_writtenKeys.clear();
}

MemoryDefaultsSuites::MemoryDefaultsSuites()
    : m_standard(std::make_unique<MemoryDefaults>())
    , m_group(std::make_shared<MemoryDefaults>())
{
}

std::shared_ptr<UserDefaults> MemoryDefaultsSuites::group()
{
    if (!m_groupAvailable)
        return nullptr;
    return m_group;
}

} // namespace zelm
