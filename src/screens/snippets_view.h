#pragma once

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
    PrimaryCapsuleButton* primaryButton() const { return m_primary; }
    PlainTextButton* clearButton() const { return m_clear; }
    AdaptiveLabel* formLabel() const { return m_formLabel; }
    AdaptiveLabel* counter() const { return m_counter; }
    GlassCard* listCard() const { return m_listCard; }
    GlassCard* emptyCard() const { return m_emptyCard; }
    QList<SnippetRow*> rows() const { return m_rows; }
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

    AdaptiveLabel* m_formLabel = nullptr;
    FormTextField* m_triggerField = nullptr;
    FormTextEditor* m_textEditor = nullptr;
    PrimaryCapsuleButton* m_primary = nullptr;
    PlainTextButton* m_clear = nullptr;
    GlassCard* m_listCard = nullptr;
    GlassCard* m_emptyCard = nullptr;
    AdaptiveLabel* m_counter = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<SnippetRow*> m_rows;
    QList<QWidget*> m_dividers;
};

} // namespace zelm
