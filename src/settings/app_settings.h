#pragma once

#include "platform/defaults/user_defaults.h"
#include "settings/settings_enums.h"
#include "settings/speech_language.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace zelm {

// The user's settings, read once from the standard user defaults at creation and written through
// to them on every assignment (also of an unchanged value); a change signal fires only on a real
// change. A few values are mirrored into the group suite for the product's other processes.
// Lives on the main thread.
class AppSettings : public QObject {
    Q_OBJECT
public:
    // Keys that cloud sync writes too.
    static constexpr const char* kDictationStyleKey = "dictationStyle";
    static constexpr const char* kGroupDictationStyleKey = "dictation.style";

    explicit AppSettings(DefaultsSuites& suites, QObject* parent = nullptr);

    // Built on the real user defaults at first use; never destroyed.
    static AppSettings& shared();

    // The compiled-in remote service, as published to the group suite.
    static QUrl serviceBaseUrl();
    static QString serviceToken();

    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    void setHasCompletedOnboarding(bool value);

    // One to three different languages after any write; the first is the primary one.
    const QList<SpeechLanguage>& dictationLanguages() const { return m_dictationLanguages; }
    void setDictationLanguages(const QList<SpeechLanguage>& value);

    ColorSchemePreference colorSchemePreference() const { return m_colorSchemePreference; }
    void setColorSchemePreference(ColorSchemePreference value);

    bool aiCleanupEnabled() const { return m_aiCleanupEnabled; }
    void setAiCleanupEnabled(bool value);

    DictationStyle dictationStyle() const { return m_dictationStyle; }
    void setDictationStyle(DictationStyle value);

    const QString& openAIAPIKey() const { return m_openAIAPIKey; }
    void setOpenAIAPIKey(const QString& value);

    // Translation language codes, in the user's order; stored under "translationLanguages".
    const QStringList& enabledTranslationLanguages() const { return m_enabledTranslationLanguages; }
    void setEnabledTranslationLanguages(const QStringList& value);

    // Seconds the microphone stays open between hand-off utterances.
    double warmSessionTimeout() const { return m_warmSessionTimeout; }
    void setWarmSessionTimeout(double value);

    MacDictationKey macDictationKey() const { return m_macDictationKey; }
    void setMacDictationKey(MacDictationKey value);

    bool macVoiceNoteShortcutEnabled() const { return m_macVoiceNoteShortcutEnabled; }
    void setMacVoiceNoteShortcutEnabled(bool value);

    bool macTranslationShortcutEnabled() const { return m_macTranslationShortcutEnabled; }
    void setMacTranslationShortcutEnabled(bool value);

    MacTranslationKey macTranslationKey() const { return m_macTranslationKey; }
    void setMacTranslationKey(MacTranslationKey value);

    // Puts language first; a fourth language pushes the last one out.
    void setPrimaryDictationLanguage(const SpeechLanguage& language);
    // Adds or removes language; false, with nothing changed, when that would leave no language
    // or more than three.
    bool toggleDictationLanguage(const SpeechLanguage& language);
    // "pl-PL, en-US"
    QString dictationLanguageCodes() const;

    // Reads the settings again after sync changed the standard user defaults. Absent values leave
    // the current ones alone; malformed or unknown ones are overwritten with the current ones.
    void reloadFromDefaults();

    // Publishes the known codes among these as "translate.languages" in the group suite.
    void publishTranslationLanguages(const QStringList& codes);

Q_SIGNALS:
    void hasCompletedOnboardingChanged();
    void dictationLanguagesChanged();
    void colorSchemePreferenceChanged();
    void aiCleanupEnabledChanged();
    void dictationStyleChanged();
    void openAIAPIKeyChanged();
    void enabledTranslationLanguagesChanged();
    void warmSessionTimeoutChanged();
    void macDictationKeyChanged();
    void macVoiceNoteShortcutEnabledChanged();
    void macTranslationShortcutEnabledChanged();
    void macTranslationKeyChanged();

private:
    void readAtCreation();
    void saveDictationLanguages();

    DefaultsSuites& m_suites;

    bool m_hasCompletedOnboarding = false;
    QList<SpeechLanguage> m_dictationLanguages{SpeechLanguage::fallback()};
    ColorSchemePreference m_colorSchemePreference = ColorSchemePreference::system;
    bool m_aiCleanupEnabled = true;
    DictationStyle m_dictationStyle = DictationStyle::casual;
    QString m_openAIAPIKey;
    QStringList m_enabledTranslationLanguages{QStringLiteral("en")};
    double m_warmSessionTimeout = 60.0;
    MacDictationKey m_macDictationKey = MacDictationKey::fn;
    bool m_macVoiceNoteShortcutEnabled = false;
    bool m_macTranslationShortcutEnabled = true;
    MacTranslationKey m_macTranslationKey = MacTranslationKey::optionT;
};

} // namespace zelm
