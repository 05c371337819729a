#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelm {

// A target language of selection translation.
struct TranslationLanguage {
    QString code; // two letters; the identity of the value
    QString name; // English name
    QString flag; // emoji

    // The 36 languages the system knows, in their fixed order.
    static const QList<TranslationLanguage>& builtIn();
    // The built-in language whose code equals code exactly (case-sensitive).
    static std::optional<TranslationLanguage> lookup(const QString& code);
    // The built-in language a language tag or locale identifier names ("zh-Hant", "nb_NO",
    // "pt-BR"): its language subtag, with the codes the table lists under another name (Bokmål
    // and Nynorsk as Norwegian, either Chinese script as Chinese, former codes such as "iw").
    static std::optional<TranslationLanguage> forLanguageTag(const QString& tag);

    // The form published in "translate.languages": {"code", "name", "flag"}, all strings.
    QVariantMap toDictionary() const;

    bool operator==(const TranslationLanguage&) const = default;
};

inline size_t qHash(const TranslationLanguage& language, size_t seed = 0)
{
    return qHashMulti(seed, language.code, language.name, language.flag);
}

// The published array for these enabled codes: one dictionary per known code, in order.
QVariantList translationLanguagesPayload(const QStringList& codes);

// The flags of the known codes among these, in order, joined by spaces; past five, the first five
// and " +N" for the rest ("🇬🇧 🇵🇱 🇩🇪 🇪🇸 🇫🇷 +2"); "None" when no code is known.
QString translationLanguagesSummary(const QStringList& codes);

// The built-in languages whose English name contains `search` in any letter case (accents
// count), in table order; all of them for an empty search. The text is used as typed.
QList<TranslationLanguage> translationLanguagesMatching(const QString& search);

// The enabled codes after a tap on `code`: an enabled code is removed wherever it occurs, the
// others keeping their order; a new one is added and the whole list put in table order (stable;
// codes outside the table count as the first position).
QStringList toggledTranslationLanguages(const QStringList& enabled, const QString& code);

} // namespace zelm
