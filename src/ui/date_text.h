#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace zelm {

// A date written the way a locale writes the fields of an ICU skeleton ("dMMMM": the day and the
// full month name, "dMMM": the day and the short month), in local time; the order of the fields
// and the words around them are the locale's.
QString localizedDate(const QDateTime& date, const QString& skeleton, const QLocale& locale = QLocale());

} // namespace zelm
