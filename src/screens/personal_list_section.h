#pragma once

#include "ui/spring.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelm {

class AdaptiveLabel;
class Appearance;
class GlassCard;
class PersonalizationStore;
class PlainTextButton;
class PrimaryCapsuleButton;
class ScreenFrame;

// Removing a row from a list closes its gap with this spring.
inline constexpr Spring kRowRemovalSpring {0.35, 0.8};

// The list half of the dictionary and snippets screens: a card with a titled header, a counter
// and one row per item, and the card that takes its place while there are none. Rows are kept by
// item id, so a row under the pointer keeps its highlight across changes.
class PersonalListSection : public QObject {
    Q_OBJECT
public:
    // Adds both cards to `frame`.
    PersonalListSection(const QString& title, GlassCard* emptyCard, ScreenFrame& frame, Appearance& appearance);

    GlassCard* listCard() const { return m_listCard; }
    GlassCard* emptyCard() const { return m_emptyCard; }
    AdaptiveLabel* counter() const { return m_counter; }
    // The rows of the items, in the order given to setItems().
    QList<QWidget*> rows() const { return m_rows; }

    // Shows one row per id, in this order: `make` builds the row of an id seen for the first time
    // (by its index), `update` refreshes a row that is kept. Rows of ids no longer given go, by
    // collapsing when a removal spring was set.
    void setItems(const QList<QUuid>& ids, const std::function<QWidget*(qsizetype index)>& make,
                  const std::function<void(QWidget* row, qsizetype index)>& update);
    // Rows that go during `change` collapse with `spring` instead of vanishing at once.
    void animateRemovals(Spring spring, const std::function<void()>& change);

private:
    void collapse(QWidget* row);

    QPointer<Appearance> m_appearance;
    GlassCard* m_listCard;
    GlassCard* m_emptyCard;
    AdaptiveLabel* m_counter;
    QVBoxLayout* m_rowsLayout;
    QList<QWidget*> m_rows;
    QHash<QWidget*, QUuid> m_ids;
    QList<QWidget*> m_dividers;
    std::optional<Spring> m_removalSpring;
};

// The form half of those screens: the card with the mode label, the fields the screen adds, and
// the primary and "Clear" buttons.
struct PersonalForm {
    AdaptiveLabel* label = nullptr;
    QVBoxLayout* fields = nullptr; // the fields go here, between the label and the buttons
    PrimaryCapsuleButton* primary = nullptr;
    PlainTextButton* clear = nullptr;

    // Adds the card to `frame`.
    static PersonalForm make(ScreenFrame& frame, Appearance& appearance);
    // The label and the primary button for the mode; "Clear" shows while there is anything to clear.
    void refresh(bool editing, bool canSave, const QString& newLabel, const QString& editLabel,
                 const QString& newAction, const QString& editAction) const;
};

// The dictionary or snippets tab: a header card, the form, and the list, on one scrolling frame.
// Every change goes straight to the store; the screen keeps only the form's draft, which is never
// saved. Each screen adds its form's fields and makes its rows.
class PersonalListView : public QWidget {
    Q_OBJECT
public:
    // The form's draft.
    std::optional<QUuid> draftId() const { return m_draftId; }
    bool isEditing() const { return m_draftId.has_value(); }

    // The actions of the form.
    virtual void save() = 0;
    virtual void resetDraft() = 0;
    virtual void dismissFocus() = 0;

    PrimaryCapsuleButton* primaryButton() const { return m_form.primary; }
    PlainTextButton* clearButton() const { return m_form.clear; }
    AdaptiveLabel* formLabel() const { return m_form.label; }
    AdaptiveLabel* counter() const { return m_list->counter(); }
    GlassCard* listCard() const { return m_list->listCard(); }
    GlassCard* emptyCard() const { return m_list->emptyCard(); }
    ScreenFrame* frame() const { return m_frame; }

protected:
    PersonalListView(PersonalizationStore& store, Appearance& appearance, QWidget* parent);

    // Adds the form's card, its buttons wired to save() and resetDraft(); the fields go into
    // m_form.fields.
    void addForm();
    // Adds the list's cards; a click on the frame's background then takes the focus from the form.
    void addList(const QString& title, GlassCard* emptyCard);
    // The rows in the order shown.
    template <typename Row>
    QList<Row*> rowsAs() const
    {
        QList<Row*> rows;
        for (QWidget* row : m_list->rows())
            rows.append(static_cast<Row*>(row));
        return rows;
    }
    // Takes the item out of the store, its row collapsing; the draft of it goes too. The id is a
    // copy: the row that asks may go with the item.
    void removeItem(QUuid id, void (PersonalizationStore::*remove)(const QUuid&));

    QPointer<PersonalizationStore> m_store;
    QPointer<Appearance> m_appearance;
    ScreenFrame* m_frame;
    std::optional<QUuid> m_draftId;
    PersonalForm m_form;
    PersonalListSection* m_list = nullptr;
};

} // namespace zelm
