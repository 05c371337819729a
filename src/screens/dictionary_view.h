#pragma once

#include "screens/personal_list_rows.h"
#include "screens/personal_list_section.h"
#include "settings/dictionary_entry.h"

namespace zelm {

class FormTextField;

// The personal dictionary tab: what the dictionary does, a form that adds and edits entries, and
// the list of entries.
class DictionaryView : public PersonalListView {
    Q_OBJECT
public:
    explicit DictionaryView(QWidget* parent = nullptr);
    DictionaryView(PersonalizationStore& store, Appearance& appearance, QWidget* parent = nullptr);

    QString draftWord() const;
    QString draftReplacement() const;
    // True while the word, without spaces and tabs around it, is not empty.
    bool canSave() const;
    bool isWordFocused() const;
    bool isReplacementFocused() const;

    // The actions of the form and the rows.
    void save() override;
    void edit(const DictionaryEntry& entry);
    void remove(const DictionaryEntry& entry);
    void resetDraft() override;
    void dismissFocus() override;

    FormTextField* wordField() const { return m_wordField; }
    FormTextField* replacementField() const { return m_replacementField; }
    // The rows in the order shown.
    QList<DictionaryEntryRow*> rows() const { return rowsAs<DictionaryEntryRow>(); }

private:
    void buildForm();
    void refreshForm();
    void refreshList();

    FormTextField* m_wordField = nullptr;
    FormTextField* m_replacementField = nullptr;
};

} // namespace zelm
