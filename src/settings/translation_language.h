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

} // namespace zelm
