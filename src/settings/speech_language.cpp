/*
 * Turns locale identifiers into flags, English names and short summaries. ICU parses the region
 * and supplies the name; the globe and the bare identifier stand in when it cannot. Sorting and
 * pairwise comparison share one key, so they give the same order.
 */
#include "settings/speech_language.h"

#include <unicode/uloc.h>

#include <algorithm>

namespace zelm {

namespace {

const QString& globe()
{
    static const QString value = QString::fromUcs4(U"\U0001F310");
    return value;
}

// What English names are ordered by: the code points of the composed name (QString's own <
// compares UTF-16 units).
QList<uint> englishNameKey(const QString& identifier)
{
    // As UTF-16, a character above U+FFFF starts with a surrogate and would sort before U+E000 to
    // U+FFFF; as a code point it sorts after them.
    return SpeechLanguage::displayName(identifier).normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

QString SpeechLanguage::flag(const QString& identifier)
{
    const QByteArray id = identifier.toUtf8();
    char region[ULOC_COUNTRY_CAPACITY + 1] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getCountry(id.constData(), region, ULOC_COUNTRY_CAPACITY, &status);
    // A region that fills the buffer exactly yields only a warning, which U_FAILURE does not
    // catch.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
        return globe();
    const QString regionId = QString::fromUtf8(region, length).toUpper();
    // Numeric regions have three digits, so "es-419" gets the globe.
    if (regionId.size() != 2)
        return globe();
    std::u32string scalars;
    for (const char32_t scalar : regionId.toUcs4()) {
        // Moves A to Z onto the regional indicator symbols: P (0x50) becomes 0x1F1F5 and L (0x4C)
        // becomes 0x1F1F1, which together show the Polish flag.
        const char32_t shifted = scalar + 0x1F1A5;
        if ((shifted >= 0xD800 && shifted <= 0xDFFF) || shifted > 0x10FFFF)
            return globe();
        scalars.push_back(shifted);
    }
    return QString::fromStdU32String(scalars);
}

QString SpeechLanguage::displayName(const QString& identifier)
{
    if (identifier.isEmpty())
        return identifier;
    const QByteArray id = identifier.toUtf8();
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayName(id.constData(), "en_US", buffer, int32_t(std::size(buffer)), &status);
    // A name too long for the buffer is reported as a failure, so it is never shown cut off.
    if (U_FAILURE(status) || length <= 0 || length > int32_t(std::size(buffer)))
        return identifier;
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

bool SpeechLanguage::precedesByDisplayName(const SpeechLanguage& a, const SpeechLanguage& b)
{
    return englishNameKey(a.rawValue) < englishNameKey(b.rawValue);
}

void sortSpeechLanguagesByEnglishName(QList<SpeechLanguage>& languages)
{
    // Each name is composed once, not once per comparison.
    QList<std::pair<QList<uint>, SpeechLanguage>> keyed;
    keyed.reserve(languages.size());
    // Braces evaluate left to right, so the key is computed before the language is moved away.
    for (auto& language : languages)
        keyed.append({englishNameKey(language.rawValue), std::move(language)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        languages[i] = std::move(keyed[i].second);
}

QString speechLanguageDisplayName(const SpeechLanguage& language)
{
    return language.flag() + QStringLiteral("  ") + language.displayName();
}

QString speechLanguagesSummary(const QList<SpeechLanguage>& languages)
{
    if (languages.isEmpty())
        return {};
    if (languages.size() == 1)
        return speechLanguageDisplayName(languages.first());
    QStringList flags;
    for (const auto& language : languages)
        flags.append(language.flag());
    return flags.join(QLatin1Char(' '));
}

QStringList speechLanguageIdentifiers(const QList<SpeechLanguage>& languages)
{
    QStringList identifiers;
    identifiers.reserve(languages.size());
    for (const auto& language : languages)
        identifiers.append(language.rawValue);
    return identifiers;
}

} // namespace zelm
