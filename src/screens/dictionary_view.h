#pragma once

#include "screens/personal_list_section.h"
#include "settings/dictionary_entry.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace zelm {

class AdaptiveLabel;
class Appearance;
class DictionaryEntryRow;
class FormTextField;
class GlassCard;
class PersonalizationStore;
class PlainTextButton;
class PrimaryCapsuleButton;
class ScreenFrame;

// The personal dictionary tab: what the dictionary does, a form that adds and edits entries, and
// the list of entries. Every change goes straight to the store; the screen keeps only the form's
// draft, which is never saved.
class DictionaryView : public QWidget {
    Q_OBJECT
public:
    explicit DictionaryView(QWidget* parent = nullptr);
    DictionaryView(PersonalizationStore& store, Appearance& appearance, QWidget* parent = nullptr);

    // The form's draft.
    std::optional<QUuid> draftId() const { return m_draftId; }
    bool isEditing() const { return m_draftId.has_value(); }
    QString draftWord() const;
    QString draftReplacement() const;
    // True while the word, without spaces and tabs around it, is not empty.
    bool canSave() const;
    bool isWordFocused() const;
    bool isReplacementFocused() const;

    // The actions of the form and the rows.
    void save();
    void edit(const DictionaryEntry& entry);
    void remove(const DictionaryEntry& entry);
    void resetDraft();
    void dismissFocus();

    FormTextField* wordField() const { return m_wordField; }
    FormTextField* replacementField() const { return m_replacementField; }
    PrimaryCapsuleButton* primaryButton() const { return m_form.primary; }
    PlainTextButton* clearButton() const { return m_form.clear; }
    AdaptiveLabel* formLabel() const { return m_form.label; }
    AdaptiveLabel* counter() const;
    GlassCard* listCard() const;
    GlassCard* emptyCard() const;
    // The rows in the order shown.
    QList<DictionaryEntryRow*> rows() const;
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
    FormTextField* m_wordField = nullptr;
    FormTextField* m_replacementField = nullptr;
    PersonalListSection* m_list = nullptr;
};

} // namespace zelm
