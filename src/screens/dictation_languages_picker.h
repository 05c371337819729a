#pragma once

#include "screens/language_picker_parts.h"
#include "settings/speech_language.h"

#include <QStringList>

namespace zelm {

class AdaptiveLabel;
class AppSettings;

// Where the user chooses up to three dictation languages among those the recogniser serves. A
// tap adds or removes a language through the settings store, which refuses to leave none or to
// take a fourth (the tap then changes nothing); the first chosen language is the primary one and
// carries a "PRIMARY" badge. With an empty search the chosen languages head the list.
class DictationLanguagesPicker : public LanguagePicker {
    Q_OBJECT
public:
    static constexpr int kMaxLanguages = 3;

    // Offers supportedSpeechLocales().
    DictationLanguagesPicker(AppSettings& settings, Appearance& appearance, QWidget* parent = nullptr);

    void setSupportedLocales(const QStringList& locales);
    // The languages shown, in order, for the current search.
    QList<SpeechLanguage> filteredLanguages() const;
    // The row action.
    void toggle(const SpeechLanguage& language);

    AdaptiveLabel* explanation() const { return m_explanation; }
    AdaptiveLabel* counter() const { return m_counter; }

Q_SIGNALS:
    // A tap changed the dictation languages.
    void languagesChanged();

protected:
    void refresh() override;

private:
    AppSettings& m_settings;
    QStringList m_supported;
    AdaptiveLabel* m_explanation;
    AdaptiveLabel* m_counter;
};

} // namespace zelm
