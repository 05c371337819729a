#pragma once

#include "screens/personal_list_section.h"
#include "settings/dictionary_entry.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zelm {

class AdaptiveLabel;
class Appearance;
class FormTextEditor;
class FormTextField;
class GlassCard;
class PersonalizationStore;
class PlainTextButton;
class PrimaryCapsuleButton;
class ScreenFrame;
class SnippetRow;

// The snippets tab: what snippets do, a form that adds and edits them, and the list. Every change
// goes straight to the store; the screen keeps only the form's draft, which is never saved.
class SnippetsView : public QWidget {
    Q_OBJECT
public:
    explicit SnippetsView(QWidget* parent = nullptr);
    SnippetsView(PersonalizationStore& store, Appearance& appearance, QWidget* parent = nullptr);

    std::optional<QUuid> draftId() const { return m_draftId; }
    bool isEditing() const { return m_draftId.has_value(); }
    QString draftTrigger() const;
    QString draftReplacement() const;
    // True while both texts, without spaces and tabs around them, are not empty.
    bool canSave() const;
    bool isTriggerFocused() const;
    bool isReplacementFocused() const;

    void save();
    void edit(const Snippet& snippet);
    void remove(const Snippet& snippet);
    void resetDraft();
    void dismissFocus();

    FormTextField* triggerField() const { return m_triggerField; }
    FormTextEditor* textEditor() const { return m_textEditor; }
    PrimaryCapsuleButton* primaryButton() const { return m_form.primary; }
    PlainTextButton* clearButton() const { return m_form.clear; }
    AdaptiveLabel* formLabel() const { return m_form.label; }
    AdaptiveLabel* counter() const;
    GlassCard* listCard() const;
    GlassCard* emptyCard() const;
    // The rows in the order shown.
    QList<SnippetRow*> rows() const;
    ScreenFrame* frame() const { return m_frame; }

private:
    void buildForm();
    void buildList();
    void refreshForm();
    void refreshList();

    QPointer<PersonalizationStore> m_store;
    QPointer<Appearance> m_appearance;
    ScreenFrame* m_frame = nullptr;
    std::optional<QUuid> m_draftId;

    PersonalForm m_form;
    FormTextField* m_triggerField = nullptr;
    FormTextEditor* m_textEditor = nullptr;
    PersonalListSection* m_list = nullptr;
};

} // namespace zelm
