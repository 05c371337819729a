/*
 * Formats a date in two ICU steps: the generator turns the skeleton into the locale's best
 * pattern, then a formatter applies that pattern in the system time zone. If either step fails,
 * Qt's short date for the locale is returned instead, so a valid date still yields text. An
 * invalid date gives an empty string.
 */
#include "ui/date_text.h"

#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <array>
#include <memory>

namespace zelm {

namespace {

// Borrows the string's buffer, so the QString must outlive every use of the pointer.
const UChar* utf16(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

} // namespace

QString localizedDate(const QDateTime& date, const QString& skeleton, const QLocale& locale)
{
    if (!date.isValid())
        return {};
    const QByteArray localeId = locale.name().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open(localeId.constData(), &status), &udatpg_close);
    // A pattern longer than 128 units sets an error status, which leads to the fallback below.
    std::array<UChar, 128> pattern {};
    const int32_t patternLength = U_SUCCESS(status)
        ? udatpg_getBestPattern(generator.get(), utf16(skeleton), int32_t(skeleton.size()), pattern.data(),
                                int32_t(pattern.size()), &status)
        : 0;
    // Without a pattern the locale's medium date still names the day.
    if (U_FAILURE(status) || patternLength <= 0)
        return QLocale(locale).toString(date.toLocalTime().date(), QLocale::ShortFormat);

    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // Clears any warning the generator left, such as one for a substituted locale.
    status = U_ZERO_ERROR;
    // UDAT_PATTERN makes ICU use the given pattern rather than a preset style; a null zone means
    // ICU's default.
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, localeId.constData(), zone.isEmpty() ? nullptr : utf16(zone),
                  zone.isEmpty() ? 0 : int32_t(zone.size()), pattern.data(), patternLength, &status),
        &udat_close);
    if (U_FAILURE(status))
        return QLocale(locale).toString(date.toLocalTime().date(), QLocale::ShortFormat);
    std::array<UChar, 128> text {};
    const int32_t length = udat_format(format.get(), UDate(date.toMSecsSinceEpoch()), text.data(),
                                       int32_t(text.size()), nullptr, &status);
    if (U_FAILURE(status) || length <= 0)
        return QLocale(locale).toString(date.toLocalTime().date(), QLocale::ShortFormat);
    return QString(reinterpret_cast<const QChar*>(text.data()), length);
}

} // namespace zelm
