/*
 * Supplies the storage-independent part of a typed key-value store: kind checks, conversion of
 * values to the stored kinds, typed reads, and plain versions of the batch and member writes.
 * Reads go through the virtual object() and writes end in set(), so a subclass that provides those
 * can override the rest only where its store needs more. The readers compare kinds exactly and
 * rely on values having the kinds that normalized() yields; the writes here hand values to set()
 * as they were given.
 */
#include "platform/defaults/user_defaults.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace zelm {

namespace {
// A dictionary of normalised members; invalid when a member has no storable kind.
template <typename Dictionary>
QVariant normalizedDictionary(const Dictionary& source)
{
    // Serves maps and hashes alike, and nested members recurse through normalized(). An empty
    // source gives a valid empty map, which callers can tell from the invalid result of a refused
    // member.
    QVariantMap map;
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        QVariant member = UserDefaults::normalized(it.value());
        if (!member.isValid())
            return {};
        map.insert(it.key(), member);
    }
    return map;
}
} // namespace

bool UserDefaults::setValues(const QList<std::pair<QString, QVariant>>& values)
{
    // One process, one thread: nobody can read between these writes.
    for (const auto& [key, value] : values)
        set(key, value);
    return true;
}

bool UserDefaults::setUnlessBusy(const QString& key, const QVariant& value)
{
    set(key, value);
    return true;
}

UserDefaults::WriteResult UserDefaults::setValuesUnlessBusy(const QList<std::pair<QString, QVariant>>& values)
{
    // The base version never answers busy, because setValues() only tells success from failure.
    return setValues(values) ? WriteResult::written : WriteResult::failed;
}

bool UserDefaults::isBool(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool;
}

bool UserDefaults::isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool UserDefaults::isNumber(const QVariant& value)
{
    return isInteger(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

QVariant UserDefaults::normalized(const QVariant& value)
{
    const int type = value.typeId();
    if (isBool(value))
        return value;
    if (isInteger(value)) {
        // Only the 64-bit unsigned kinds can exceed qint64. For example 9223372036854775808 (2^63)
        // becomes the real 9.223372036854775808e18 instead of wrapping to a negative integer,
        // while 5 stays an integer.
        if (type == QMetaType::ULongLong || type == QMetaType::ULong) {
            const auto u = value.toULongLong();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return QVariant(double(u));
        }
        return QVariant(value.toLongLong());
    }
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return value;
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime:
        return QVariant(value.toDateTime().toUTC());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& s : value.toStringList())
            list.append(s);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            // One element of no storable kind refuses the whole list, at whatever depth it sits,
            // so a stored array never has fewer elements than the one passed in.
            QVariant n = normalized(element);
            if (!n.isValid())
                return {};
            list.append(n);
        }
        return list;
    }
    case QMetaType::QVariantMap:
        return normalizedDictionary(value.toMap());
    case QMetaType::QVariantHash:
        return normalizedDictionary(value.toHash());
    default:
        return {};
    }
}

bool UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = object(key);
    if (isBool(v))
        return v.toBool();
    // Any non-zero number counts, so 0.5 and -1 are true; NaN is true as well, since it compares
    // unequal to 0.0.
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        // Case and outer white space don't matter: " Yes " is true. Other text must parse as a
        // whole integer, so "2" is true, while "0", "0.5" and "on" give 0 and are false.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return false;
}

qint64 UserDefaults::integer(const QString& key) const
{
    const QVariant v = object(key);
    if (isBool(v))
        return v.toBool() ? 1 : 0;
    if (isInteger(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        // Converting a double outside the qint64 range is undefined, so large values are clamped
        // first. The bound 9.2e18 lies just below the maximum of about 9.223e18, and values
        // between the two are clamped too.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Integer parsing comes first because a double would round large values. "12.9" fails
        // here, parses as a real below and gives 12; "1e19" is beyond the bound and gives 0,
        // unlike a stored real of that size, which is clamped.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d) && std::abs(d) < 9.2e18)
            return qint64(d);
    }
    return 0;
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList result;
    for (const QVariant& element : v.toList()) {
        // A single element of another kind rejects the whole array, whereas an empty array gives
        // an empty list rather than nothing.
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        result.append(element.toString());
    }
    return result;
}

QVariant UserDefaults::dictionaryMember(const QString& key, const QString& member) const
{
    if (const auto map = dictionary(key))
        return map->value(member);
    return {};
}

void UserDefaults::setDictionaryMember(const QString& key, const QString& member, const QVariant& value)
{
    // Works on a copy of the whole dictionary and stores it back with set(). An absent key or a
    // value of another kind starts from an empty map, so that value is replaced.
    QVariantMap map = dictionary(key).value_or(QVariantMap());
    map.insert(member, value);
    set(key, map);
}

std::optional<QVariantMap> UserDefaults::dictionary(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    return std::nullopt;
}

std::optional<QVariantList> UserDefaults::array(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QVariantList)
        return v.toList();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

} // namespace zelm
