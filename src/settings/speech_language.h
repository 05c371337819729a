#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace zelm {

// A dictation language held as a locale identifier such as "pl-PL"; the identifier is its
// identity (exact, case-sensitive).
struct SpeechLanguage {
    QString rawValue;

    SpeechLanguage() = default;
    explicit SpeechLanguage(QString identifier)
        : rawValue(std::move(identifier))
    {
    }

    // The language used wherever a list of dictation languages would otherwise be empty.
    static SpeechLanguage fallback() { return SpeechLanguage(QStringLiteral("pl-PL")); }

    // The flag emoji of the identifier's region as ICU parses it (no guessed likely region), or
    // the globe "🌐" when there is no two-letter region.
    static QString flag(const QString& identifier);
    QString flag() const { return flag(rawValue); }

    // The English (en_US) display name, such as "Polish (Poland)", or the identifier itself.
    static QString displayName(const QString& identifier);
    QString displayName() const { return displayName(rawValue); }

    // Whether a's display name sorts before b's in plain Unicode order (not a collation).
    static bool precedesByDisplayName(const SpeechLanguage& a, const SpeechLanguage& b);

    bool operator==(const SpeechLanguage&) const = default;
};

inline size_t qHash(const SpeechLanguage& language, size_t seed = 0)
{
    return qHash(language.rawValue, seed);
}

QStringList speechLanguageIdentifiers(const QList<SpeechLanguage>& languages);

// Sorts by English display name, comparing code points of the composed (NFC) names; stable.
void sortSpeechLanguagesByEnglishName(QList<SpeechLanguage>& languages);

// The flag, two spaces and the English name: "🇵🇱  Polish (Poland)".
QString speechLanguageDisplayName(const SpeechLanguage& language);

// What a one-line summary of the dictation languages shows: nothing for none, the display name
// of a single language, the flags joined by spaces for several.
QString speechLanguagesSummary(const QList<SpeechLanguage>& languages);

} // namespace zelm
