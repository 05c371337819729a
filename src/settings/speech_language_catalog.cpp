/*
 * Builds the language lists offered for dictation: a short row of suggestions and the rows of the
 * picker. The work is done on lists passed in; one overload collects them from the settings, the
 * system and the speech recogniser. Suggestions are matched regardless of case and of underscore
 * or dash, and the picker rows start from the list sorted by English name.
 */
#include "settings/speech_language_catalog.h"

#include "platform/speech/speech_recognizer.h"
#include "settings/app_settings.h"

#include <QLocale>
#include <QSet>

namespace zelm {

namespace {

constexpr qsizetype kMaxSuggestions = 6;

// Taken by value, so the replacement does not touch the caller's string.
QString dashed(QString identifier)
{
    return identifier.replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace

QStringList supportedSpeechLocales()
{
    return SpeechRecognizer::supportedLocales();
}

QList<SpeechLanguage> suggestedSpeechLanguages(const QList<SpeechLanguage>& dictationLanguages,
                                               const QStringList& preferredLanguages,
                                               const QStringList& supportedLocales)
{
    static const QStringList common = {
        QStringLiteral("en-US"), QStringLiteral("en-GB"), QStringLiteral("pl-PL"), QStringLiteral("de-DE"),
        QStringLiteral("es-ES"), QStringLiteral("fr-FR"), QStringLiteral("uk-UA"),
    };
    QSet<QString> supported;
    for (const QString& locale : supportedLocales)
        supported.insert(dashed(locale).toLower());

    const SpeechLanguage current = dictationLanguages.isEmpty() ? SpeechLanguage::fallback() : dictationLanguages.first();
    // The order is the priority, since the loop stops at six: the current language, then the
    // system's, then the common ones.
    const QStringList candidates = QStringList{current.rawValue} + preferredLanguages + common;

    QList<SpeechLanguage> suggestions;
    QSet<QString> taken;
    for (const QString& candidate : candidates) {
        const QString identifier = dashed(candidate);
        const QString key = identifier.toLower();
        // The whole identifier must match: a bare "en" is dropped when only "en-US" is supported.
        if (identifier.isEmpty() || taken.contains(key) || !supported.contains(key))
            continue;
        taken.insert(key);
        // Keeps the candidate's own letter case; the lower-case key serves only for comparing.
        suggestions.append(SpeechLanguage(identifier));
        if (suggestions.size() == kMaxSuggestions)
            break;
    }
    // With no supported candidate the current language is offered anyway, so the result is never
    // empty.
    if (suggestions.isEmpty())
        suggestions.append(current);
    return suggestions;
}

QList<SpeechLanguage> suggestedSpeechLanguages(const AppSettings& settings)
{
    return suggestedSpeechLanguages(settings.dictationLanguages(), QLocale::system().uiLanguages(),
                                    supportedSpeechLocales());
}

QList<SpeechLanguage> speechLanguagesByEnglishName(const QStringList& supportedLocales)
{
    QList<SpeechLanguage> languages;
    languages.reserve(supportedLocales.size());
    for (const QString& locale : supportedLocales)
        languages.append(SpeechLanguage(locale));
    sortSpeechLanguagesByEnglishName(languages);
    return languages;
}

QList<SpeechLanguage> dictationPickerLanguages(const QStringList& supportedLocales,
                                               const QList<SpeechLanguage>& chosen, const QString& search)
{
    const QList<SpeechLanguage> sorted = speechLanguagesByEnglishName(supportedLocales);
    QList<SpeechLanguage> rows;
    // A search covers supported languages only, in name order, with no precedence for the chosen
    // ones.
    if (!search.isEmpty()) {
        for (const auto& language : sorted) {
            if (language.displayName().contains(search, Qt::CaseInsensitive))
                rows.append(language);
        }
        return rows;
    }
    // Chosen languages come first in their own order, even those not supported; the others follow
    // by name.
    rows = chosen;
    for (const auto& language : sorted) {
        if (!chosen.contains(language))
            rows.append(language);
    }
    return rows;
}

} // namespace zelm
