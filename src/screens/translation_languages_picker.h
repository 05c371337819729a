#pragma once

#include "screens/language_picker_parts.h"
#include "settings/translation_language.h"

namespace zelm {

class AppSettings;

// Where the user enables the target languages of selection translation: the 36 built-in
// languages in table order, a mark on each enabled one. A tap removes an enabled language
// wherever it occurs, or adds one and puts the enabled languages in table order.
class TranslationLanguagesPicker : public LanguagePicker {
    Q_OBJECT
public:
    TranslationLanguagesPicker(AppSettings& settings, Appearance& appearance, QWidget* parent = nullptr);

    // The languages shown, in order, for the current search.
    QList<TranslationLanguage> filteredLanguages() const;
    // The row action.
    void toggle(const QString& code);

Q_SIGNALS:
    // A tap changed the enabled languages.
    void languagesChanged();

protected:
    void refresh() override;

private:
    AppSettings& m_settings;
};

} // namespace zelm
