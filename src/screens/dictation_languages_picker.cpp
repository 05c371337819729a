/*
 * Fills the shared language picker with the dictation languages and puts an explanation and a
 * counter above its list. A row click reaches toggle(), which asks the settings for the change;
 * the rows are rebuilt only when the settings announce it, not by the click itself. Search input
 * from the base class ends in the same refresh(), so rows, marks, badge and counter are derived
 * afresh from the supported locales, the chosen languages and the search text.
 */
#include "screens/dictation_languages_picker.h"

#include "desktop/theme.h"
#include "settings/app_settings.h"
#include "settings/speech_language_catalog.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace zelm {

namespace {

LanguagePickerRow::Look dictationLook()
{
    LanguagePickerRow::Look look;
    look.hoverHighlight = true;
    look.animatesSelection = true;
    look.unmarkedOpacity = 0.4;
    return look;
}

} // namespace

DictationLanguagesPicker::DictationLanguagesPicker(AppSettings& settings, Appearance& appearance, QWidget* parent)
    : LanguagePicker(dictationLook(), appearance, parent)
    , m_settings(settings)
    , m_supported(supportedSpeechLocales())
    , m_explanation(new AdaptiveLabel(
          QCoreApplication::translate("LanguagePicker",
                                      "Pick up to %1 languages and speak them interchangeably — Zelm detects which "
                                      "one you're using.")
              .arg(kMaxLanguages),
          Fonts::text(12.5), Theme::inkTertiary()))
    , m_counter(new AdaptiveLabel({}, Fonts::text(12, QFont::DemiBold), Theme::inkTertiary()))
{
    setObjectName(QStringLiteral("dictationLanguagesPicker"));
    setWindowTitle(QCoreApplication::translate("LanguagePicker", "Languages"));
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setLineSpacing(2);
    m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_explanation->setAppearance(&appearance);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_counter->setAppearance(&appearance);

    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("explanationLine"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(8);
    layout->addWidget(m_explanation, 1, Qt::AlignTop);
    layout->addWidget(m_counter, 0, Qt::AlignTop);
    addAboveList(line);

    // The key is the rawValue that refresh() put into the entry, so the language can be rebuilt
    // from it.
    connect(list(), &LanguagePickerList::rowClicked, this, [this](const QString& key) { toggle(SpeechLanguage(key)); });
    connect(&m_settings, &AppSettings::dictationLanguagesChanged, this, &DictationLanguagesPicker::refresh);
    // The base constructor connects the search field to refresh() but does not call it, so the
    // first fill happens here, once both labels exist.
    refresh();
}

void DictationLanguagesPicker::setSupportedLocales(const QStringList& locales)
{
    m_supported = locales;
    refresh();
}

QList<SpeechLanguage> DictationLanguagesPicker::filteredLanguages() const
{
    return dictationPickerLanguages(m_supported, m_settings.dictationLanguages(), searchText());
}

// A tap the store turns down returns false and stays silent, so listeners hear of real changes
// only.
void DictationLanguagesPicker::toggle(const SpeechLanguage& language)
{
    if (m_settings.toggleDictationLanguage(language))
        Q_EMIT languagesChanged();
}

void DictationLanguagesPicker::refresh()
{
    const QList<SpeechLanguage>& chosen = m_settings.dictationLanguages();
    const SpeechLanguage primary = chosen.isEmpty() ? SpeechLanguage::fallback() : chosen.first();
    QList<LanguagePickerList::Entry> entries;
    for (const SpeechLanguage& language : filteredLanguages()) {
        const bool selected = chosen.contains(language);
        // With nothing chosen, primary is the fallback language; testing selected as well keeps
        // the badge off it.
        entries.append({language.rawValue, language.flag(), language.displayName(), selected,
                        selected && language == primary});
    }
    list()->setRows(entries);
    // Counts the chosen languages, not the rows shown: two chosen give "2/3" whatever the search
    // hides.
    m_counter->setText(QStringLiteral("%1/%2").arg(chosen.size()).arg(kMaxLanguages));
}

} // namespace zelm
