/*
 * Shows the translation languages that match the search and marks the enabled ones. A tap does not
 * change the rows directly: toggle() writes the settings, whose change signal runs refresh() to
 * build the entries anew. Changes made elsewhere reach the rows the same way.
 */
#include "screens/translation_languages_picker.h"

#include "settings/app_settings.h"

#include <QCoreApplication>

namespace zelm {

namespace {

LanguagePickerRow::Look translationLook()
{
    LanguagePickerRow::Look look;
    look.wrapsName = true;
    look.unmarkedOpacity = 0.5;
    return look;
}

} // namespace

TranslationLanguagesPicker::TranslationLanguagesPicker(AppSettings& settings, Appearance& appearance, QWidget* parent)
    : LanguagePicker(translationLook(), appearance, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("translationLanguagesPicker"));
    setWindowTitle(QCoreApplication::translate("LanguagePicker", "Translate Languages"));
    connect(list(), &LanguagePickerList::rowClicked, this, &TranslationLanguagesPicker::toggle);
    connect(&m_settings, &AppSettings::enabledTranslationLanguagesChanged, this, &TranslationLanguagesPicker::refresh);
    // A base constructor cannot reach this class's override, so the first fill happens here.
    refresh();
}

QList<TranslationLanguage> TranslationLanguagesPicker::filteredLanguages() const
{
    return translationLanguagesMatching(searchText());
}

void TranslationLanguagesPicker::toggle(const QString& code)
{
    // A copy, because the write below may change the list that the settings hold.
    const QStringList before = m_settings.enabledTranslationLanguages();
    m_settings.setEnabledTranslationLanguages(toggledTranslationLanguages(before, code));
    // Compared with what the settings hold after the write, so an unchanged list sends no signal.
    if (m_settings.enabledTranslationLanguages() != before)
        Q_EMIT languagesChanged();
}

void TranslationLanguagesPicker::refresh()
{
    const QStringList& enabled = m_settings.enabledTranslationLanguages();
    QList<LanguagePickerList::Entry> entries;
    for (const TranslationLanguage& language : filteredLanguages())
        entries.append({language.code, language.flag, language.name, enabled.contains(language.code), false});
    list()->setRows(entries);
}

} // namespace zelm
