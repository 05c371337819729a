#pragma once

#include "screens/personal_list_rows.h"
#include "screens/personal_list_section.h"
#include "settings/dictionary_entry.h"

namespace zelm {

class FormTextEditor;
class FormTextField;

// The snippets tab: what snippets do, a form that adds and edits them, and the list.
class SnippetsView : public PersonalListView {
    Q_OBJECT
public:
    explicit SnippetsView(QWidget* parent = nullptr);
    SnippetsView(PersonalizationStore& store, Appearance& appearance, QWidget* parent = nullptr);

    QString draftTrigger() const;
    QString draftReplacement() const;
    // True while both texts, without spaces and tabs around them, are not empty.
    bool canSave() const;
    bool isTriggerFocused() const;
    bool isReplacementFocused() const;

    void save() override;
    void edit(const Snippet& snippet);
    void remove(const Snippet& snippet);
    void resetDraft() override;
    void dismissFocus() override;

    FormTextField* triggerField() const { return m_triggerField; }
    FormTextEditor* textEditor() const { return m_textEditor; }
    // The rows in the order shown.
    QList<SnippetRow*> rows() const { return rowsAs<SnippetRow>(); }

private:
    void buildForm();
    void refreshForm();
    void refreshList();

    FormTextField* m_triggerField = nullptr;
    FormTextEditor* m_textEditor = nullptr;
};

} // namespace zelm
