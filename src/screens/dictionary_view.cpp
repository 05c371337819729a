/*
 * Ties a small form to the stored dictionary entries. The draft is the text of the two fields plus
 * m_draftId, which is set while an existing entry is being edited. edit() loads an entry into the
 * draft, save() hands the draft to the store, and resetDraft() empties it again. The list is never
 * changed directly by save(): the store's dictionaryEntriesChanged signal leads to refreshList(),
 * so changes made elsewhere show up the same way.
 */
#include "screens/dictionary_view.h"

#include "desktop/glass_card.h"
#include "desktop/theme.h"
#include "screens/form_text_field.h"
#include "screens/personal_list_parts.h"
#include "screens/personal_list_rows.h"
#include "screens/personal_list_section.h"
#include "screens/primary_capsule_button.h"
#include "screens/screen_frame.h"
#include "screens/text_trimming.h"
#include "settings/personalization_store.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelm {

namespace {
// The row has no parent yet; the layout it is added to gives it one. The stretch of 1 hands the
// text all the width the symbol leaves.
QWidget* exampleRow(const QString& symbolName, const QString& text, Appearance& appearance)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(personal::symbolLabel(symbolName, 12, Theme::accent(), appearance, 22));
    layout->addWidget(personal::textLabel(text, 12.5, QFont::Normal, Theme::inkSecondary(), appearance), 1);
    return row;
}

QWidget* examples(Appearance& appearance)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Examples are shown as written, in every language.
    layout->addWidget(exampleRow(QStringLiteral("textformat"), QStringLiteral(u"“SwiftUI” — keeps the exact spelling"), appearance));
    layout->addWidget(exampleRow(QStringLiteral("arrow.right"), QStringLiteral(u"“btw” → “by the way” — expands as you speak"), appearance));
    layout->addWidget(exampleRow(QStringLiteral("at"), QStringLiteral(u"“my email” → anna@… — say it, Zelm types it"), appearance));
    return box;
}
} // namespace

DictionaryView::DictionaryView(QWidget* parent)
    : DictionaryView(PersonalizationStore::shared(), Appearance::shared(), parent)
{
}

DictionaryView::DictionaryView(PersonalizationStore& store, Appearance& appearance, QWidget* parent)
    : PersonalListView(store, appearance, parent)
{
    setObjectName(QStringLiteral("dictionaryView"));
    setWindowTitle(tr("Dictionary"));
    m_frame->addTitle(windowTitle());

    m_frame->addCard(personal::headerCard(
        QStringLiteral("character.book.closed.fill"), tr("Zelm spells the way you do"),
        tr("Add your unique words and names so dictation stops guessing them phonetically. Add a replacement to "
           "expand what you say into what you mean."),
        examples(appearance), appearance));
    buildForm();
    addList(tr("YOUR DICTIONARY"),
            personal::emptyStateCard(QStringLiteral("text.magnifyingglass"), tr("No entries yet"),
                                     tr("Try adding a name Zelm keeps getting wrong."), appearance));
    connect(m_store, &PersonalizationStore::dictionaryEntriesChanged, this, &DictionaryView::refreshList);
    // refreshForm() goes through canSave() to m_wordField, so buildForm() must have run before
    // this.
    refreshForm();
    refreshList();
}

void DictionaryView::buildForm()
{
    Appearance& appearance = *m_appearance;
    addForm();

    m_wordField = new FormTextField(tr("Word or phrase — e.g. “SwiftUI” or “btw”"), appearance);
    m_wordField->setObjectName(QStringLiteral("wordField"));
    // The exact spelling is what gets saved, so the input method is asked neither to complete the
    // word nor to turn "btw" into "Btw".
    m_wordField->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_form.fields->addWidget(m_wordField);

    m_replacementField = new FormTextField(tr("Replace with… (optional) — e.g. “by the way”"), appearance);
    m_replacementField->setObjectName(QStringLiteral("replacementField"));
    m_form.fields->addWidget(m_replacementField);

    m_form.fields->addWidget(personal::textLabel(tr("Leave the second field empty to just protect the spelling."), 11.5,
                                                 QFont::Normal, Theme::inkTertiary(), appearance, true));

    // canSave() looks at the word alone, so typing a replacement needs no refresh of the form.
    connect(m_wordField, &FormTextField::textChanged, this, &DictionaryView::refreshForm);
}

QString DictionaryView::draftWord() const
{
    return m_wordField->text();
}

QString DictionaryView::draftReplacement() const
{
    return m_replacementField->text();
}

bool DictionaryView::canSave() const
{
    return !trimmedSpacesAndTabs(draftWord()).isEmpty();
}

// Asks the window for its focus widget instead of calling hasFocus(), so the answer stays true
// while the window is inactive but would give the focus back to this field.
bool DictionaryView::isWordFocused() const
{
    return window()->focusWidget() == m_wordField->lineEdit();
}

bool DictionaryView::isReplacementFocused() const
{
    return window()->focusWidget() == m_replacementField->lineEdit();
}

void DictionaryView::refreshForm()
{
    m_form.refresh(isEditing(), canSave(), tr("NEW ENTRY"), tr("EDIT ENTRY"), tr("Add to dictionary"), tr("Save changes"));
}

void DictionaryView::refreshList()
{
    if (!m_store)
        return;
    const QList<DictionaryEntry>& entries = m_store->dictionaryEntries();
    QList<QUuid> ids;
    for (const DictionaryEntry& entry : entries)
        ids.append(entry.id);
    // Both callbacks capture entries by reference and are valid only during this call. The ids run
    // parallel to entries, so index i means the same entry in both. The static_cast holds because
    // the first callback creates nothing but DictionaryEntryRow.
    m_list->setItems(
        ids,
        [&](qsizetype i) {
            auto* row = new DictionaryEntryRow(entries[i], *m_appearance);
            connect(row, &DictionaryEntryRow::editRequested, this, &DictionaryView::edit);
            connect(row, &DictionaryEntryRow::removeRequested, this, &DictionaryView::remove);
            return row;
        },
        [&](QWidget* row, qsizetype i) { static_cast<DictionaryEntryRow*>(row)->setEntry(entries[i]); });
    m_list->counter()->setText(
        tr("%1/%2").arg(QString::number(entries.size()), QString::number(PersonalizationStore::kMaxDictionaryEntries)));
}

void DictionaryView::save()
{
    // Checked here as well as in the form, because save() is public and can be called without the
    // button.
    if (!canSave() || !m_store)
        return;
    DictionaryEntry entry;
    // An edited entry keeps the id it was loaded with; a new one gets a fresh id.
    entry.id = m_draftId.value_or(QUuid::createUuid());
    entry.word = draftWord();
    const QString replacement = draftReplacement();
    // Trimming only decides whether there is a replacement. Two spaces leave it unset, while " by
    // the way" is handed to the store with its leading space.
    if (!trimmedSpacesAndTabs(replacement).isEmpty())
        entry.replacement = replacement;
    // A refused entry (the list is full, or the word is only line breaks) leaves the form as it is.
    if (m_store->upsertDictionaryEntry(entry))
        resetDraft();
}

void DictionaryView::edit(const DictionaryEntry& entry)
{
    m_draftId = entry.id;
    m_wordField->setText(entry.word);
    m_replacementField->setText(entry.replacement.value_or(QString()));
    // FormTextField::setText() does nothing when the text is the same, so loading "btw" over a
    // typed "btw" sends no textChanged. This call makes the form take up the new draft id even
    // then.
    refreshForm();
    m_wordField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void DictionaryView::remove(const DictionaryEntry& entry)
{
    removeItem(entry.id, &PersonalizationStore::removeDictionaryEntry);
}

void DictionaryView::resetDraft()
{
    // Dropped first, so the refreshes set off by clearing the fields no longer see an edit in
    // progress, and the next save() creates a new entry.
    m_draftId.reset();
    m_wordField->setText(QString());
    m_replacementField->setText(QString());
    refreshForm();
    dismissFocus();
}

// Either field may hold the focus; clearing it on the one that doesn't has no effect.
void DictionaryView::dismissFocus()
{
    m_wordField->lineEdit()->clearFocus();
    m_replacementField->lineEdit()->clearFocus();
}

} // namespace zelm
