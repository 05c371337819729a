/*
 * Answers questions about languages from one constant table: finding a row by code or locale tag,
 * filtering by name, and turning a list of enabled codes into a published array, a line of flags
 * or an updated list. The table is built on first use and shared by reference. Codes the table
 * doesn't hold are dropped from the array and the flags but kept by the toggle.
 */
#include "settings/translation_language.h"

#include <QRegularExpression>

#include <algorithm>

namespace zelm {

namespace {

// Two region letters to their regional indicator symbols.
QString flagOf(const char (&region)[3])
{
    // Counts from the symbol for A, so both letters must be capitals A to Z: "PL" gives 0x1F1E6 +
    // 15 and 0x1F1E6 + 11, a pair that fonts can draw as one flag.
    const char32_t scalars[] = {char32_t(0x1F1E6 + (region[0] - 'A')), char32_t(0x1F1E6 + (region[1] - 'A'))};
    return QString::fromUcs4(scalars, 2);
}

QList<TranslationLanguage> makeBuiltIn()
{
    struct Row {
        const char* code;
        const char* name;
        char region[3];
    };
    // Row order is visible behaviour: searches return it and toggling sorts by it. Codes must stay
    // unique, because lookup stops at the first match.
    static const Row rows[] = {
        {"en", "English", "GB"},    {"pl", "Polish", "PL"},     {"de", "German", "DE"},
        {"es", "Spanish", "ES"},    {"fr", "French", "FR"},     {"it", "Italian", "IT"},
        {"pt", "Portuguese", "PT"}, {"nl", "Dutch", "NL"},      {"uk", "Ukrainian", "UA"},
        {"ru", "Russian", "RU"},    {"cs", "Czech", "CZ"},      {"sk", "Slovak", "SK"},
        {"ro", "Romanian", "RO"},   {"hu", "Hungarian", "HU"},  {"bg", "Bulgarian", "BG"},
        {"hr", "Croatian", "HR"},   {"sr", "Serbian", "RS"},    {"sl", "Slovenian", "SI"},
        {"lt", "Lithuanian", "LT"}, {"lv", "Latvian", "LV"},    {"et", "Estonian", "EE"},
        {"el", "Greek", "GR"},      {"tr", "Turkish", "TR"},    {"sv", "Swedish", "SE"},
        {"no", "Norwegian", "NO"},  {"da", "Danish", "DK"},     {"fi", "Finnish", "FI"},
        {"ar", "Arabic", "SA"},     {"he", "Hebrew", "IL"},     {"hi", "Hindi", "IN"},
        {"id", "Indonesian", "ID"}, {"vi", "Vietnamese", "VN"}, {"th", "Thai", "TH"},
        {"ko", "Korean", "KR"},     {"ja", "Japanese", "JP"},   {"zh", "Chinese", "CN"},
    };
    QList<TranslationLanguage> languages;
    languages.reserve(int(std::size(rows)));
    for (const Row& row : rows)
        languages.append({QString::fromLatin1(row.code), QString::fromLatin1(row.name), flagOf(row.region)});
    return languages;
}

} // namespace

const QList<TranslationLanguage>& TranslationLanguage::builtIn()
{
    static const QList<TranslationLanguage> table = makeBuiltIn();
    return table;
}

std::optional<TranslationLanguage> TranslationLanguage::lookup(const QString& code)
{
    for (const auto& language : builtIn()) {
        if (language.code == code)
            return language;
    }
    return std::nullopt;
}

std::optional<TranslationLanguage> TranslationLanguage::forLanguageTag(const QString& tag)
{
    // An exact table code needs no splitting; "PL" misses here and is found below, once
    // lowercased.
    if (auto exact = lookup(tag))
        return exact;
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    // Section 0 is the text before the first separator: "nb_NO" gives "nb", and a tag without a
    // separator is kept whole.
    const QString code = tag.section(separators, 0, 0).toLower();
    struct Alias {
        const char* code;
        const char* tableCode;
    };
    // Compared after lowercasing, so the left column must be lower case and the right one must
    // hold codes from the table.
    static const Alias aliases[] = {{"nb", "no"}, {"nn", "no"}, {"iw", "he"}, {"in", "id"}, {"cmn", "zh"}};
    for (const Alias& alias : aliases) {
        if (code == QLatin1String(alias.code))
            return lookup(QString::fromLatin1(alias.tableCode));
    }
    return lookup(code);
}

QVariantMap TranslationLanguage::toDictionary() const
{
    return QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("name"), name}, {QStringLiteral("flag"), flag}};
}

QVariantList translationLanguagesPayload(const QStringList& codes)
{
    QVariantList payload;
    for (const QString& code : codes) {
        // An unknown code is skipped, while a code listed twice is published twice.
        if (const auto language = TranslationLanguage::lookup(code))
            payload.append(language->toDictionary());
    }
    return payload;
}

QString translationLanguagesSummary(const QStringList& codes)
{
    constexpr qsizetype kShown = 5;
    QStringList flags;
    for (const QString& code : codes) {
        if (const auto language = TranslationLanguage::lookup(code))
            flags.append(language->flag);
    }
    if (flags.isEmpty())
        return QStringLiteral("None");
    if (flags.size() <= kShown)
        return flags.join(QLatin1Char(' '));
    // Only known codes are counted here, and there are at least six: seven flags show five and "
    // +2".
    return flags.first(kShown).join(QLatin1Char(' ')) + QStringLiteral(" +%1").arg(flags.size() - kShown);
}

QList<TranslationLanguage> translationLanguagesMatching(const QString& search)
{
    if (search.isEmpty())
        return TranslationLanguage::builtIn();
    QList<TranslationLanguage> matching;
    for (const auto& language : TranslationLanguage::builtIn()) {
        if (language.name.contains(search, Qt::CaseInsensitive))
            matching.append(language);
    }
    return matching;
}

QStringList toggledTranslationLanguages(const QStringList& enabled, const QString& code)
{
    if (enabled.contains(code)) {
        QStringList remaining = enabled;
        remaining.removeAll(code);
        return remaining;
    }
    // An unknown code gets 0, the same as "en", so the stable sort leaves those two in the order
    // it finds them.
    const auto position = [](const QString& c) {
        const auto& table = TranslationLanguage::builtIn();
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto& l) { return l.code == c; });
        return it == table.end() ? qsizetype(0) : qsizetype(it - table.begin());
    };
    QStringList added = enabled;
    added.append(code);
    // Adding "de" to "pl", "fr" sorts positions 1, 4, 2 into "pl", "de", "fr".
    std::stable_sort(added.begin(), added.end(),
                     [&](const QString& a, const QString& b) { return position(a) < position(b); });
    return added;
}

} // namespace zelm
