#pragma once

#include "settings/speech_language.h"

#include <QList>
#include <QStringList>

namespace zelm {

class AppSettings;

// The dictation languages on offer are the locales the speech recogniser serves: on-device
// English and the languages only the remote service transcribes. These lists are computed where
// they are shown, never cached.

// The recogniser's supported locale identifiers, as it reports them.
QStringList supportedSpeechLocales();

// The languages the onboarding suggests, at most six: the current primary language, then the
// session's preferred languages, then a fixed list of common ones, each kept when the recogniser
// supports it ("_" and letter case do not matter for the match; the candidate keeps its own
// spelling) and listed once. When none is supported, the current language alone.
QList<SpeechLanguage> suggestedSpeechLanguages(const QList<SpeechLanguage>& dictationLanguages,
                                               const QStringList& preferredLanguages,
                                               const QStringList& supportedLocales);
// The same from the settings, the session's languages (QLocale::system().uiLanguages()) and the
// recogniser.
QList<SpeechLanguage> suggestedSpeechLanguages(const AppSettings& settings);

// Every supported locale, as reported, in English-name order.
QList<SpeechLanguage> speechLanguagesByEnglishName(const QStringList& supportedLocales);

// The rows of the dictation languages picker. An empty search lists the chosen languages first,
// in their order (also one the recogniser does not report), then the others by English name.
// Otherwise the supported languages whose English name contains `search` in any letter case,
// chosen ones in their alphabetical places; the text is used as typed.
QList<SpeechLanguage> dictationPickerLanguages(const QStringList& supportedLocales,
                                               const QList<SpeechLanguage>& chosen, const QString& search);

} // namespace zelm
