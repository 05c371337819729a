/*
 * Keeps a card of row widgets in step with a list of ids, shows another card when the list is
 * empty, and builds the form and the view around them. The view owns a frame, to which addForm()
 * and addList() add their cards; addList() must have run before removeItem(), which uses the
 * section. Rows are matched by id in setItems(), so surviving items keep their widgets. A removal
 * runs inside animateRemovals(), and rows dropped by setItems() during that call shrink and fade
 * instead of vanishing at once.
 */
#include "screens/personal_list_section.h"

#include "desktop/glass_card.h"
#include "desktop/theme.h"
#include "screens/personal_list_parts.h"
#include "screens/primary_capsule_button.h"
#include "screens/screen_frame.h"
#include "settings/personalization_store.h"
#include "ui/animations.h"
#include "ui/fonts.h"
#include "ui/spring_animation.h"
#include "ui/symbol_button.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zelm {

PersonalListSection::PersonalListSection(const QString& title, GlassCard* emptyCard, ScreenFrame& frame,
                                         Appearance& appearance)
    : QObject(&frame)
    , m_appearance(&appearance)
    , m_emptyCard(emptyCard)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 6);
    header->addWidget(personal::sectionLabel(title, appearance));
    header->addStretch(1);
    m_counter = personal::textLabel(QString(), 11, QFont::Medium, Theme::inkTertiary(), appearance);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_counter);
    column->addLayout(header);

    // The rows have a layout of their own, so setItems() can empty, count and index it without
    // meeting the header or the space at the bottom.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    column->addSpacing(6);

    m_listCard = new GlassCard(body, 0);
    m_listCard->setObjectName(QStringLiteral("listCard"));
    m_listCard->setAppearance(&appearance);
    frame.addCard(m_listCard);

    m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
    frame.addCard(m_emptyCard);
}

// Makes the rows follow `ids` in their order: a known id keeps its row, which goes through
// `update`, and a new one gets a row from `make`. Rows are looked up by id, so the ids have to be
// unique.
void PersonalListSection::setItems(const QList<QUuid>& ids, const std::function<QWidget*(qsizetype)>& make,
                                   const std::function<void(QWidget*, qsizetype)>& update)
{
    QHash<QUuid, QWidget*> existing;
    QHash<QWidget*, qsizetype> oldIndex;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        existing.insert(m_ids.value(m_rows[i]), m_rows[i]);
        // The old position is noted now, because `m_rows` is replaced before the removed rows are
        // put back.
        oldIndex.insert(m_rows[i], i);
    }
    // Deleting a divider also takes it out of the layout, which leaves only rows for the loop
    // below.
    qDeleteAll(m_dividers);
    m_dividers.clear();
    // Collapsing rows stay in the layout; only the items' rows are placed anew.
    for (int i = m_rowsLayout->count() - 1; i >= 0; --i) {
        // Runs backwards, since taking an item shifts the ones after it. Only the layout item is
        // deleted, not the row. A collapsing row is recognised by having no entry in `m_ids`.
        QWidget* widget = m_rowsLayout->itemAt(i)->widget();
        if (!widget || m_ids.contains(widget))
            delete m_rowsLayout->takeAt(i);
    }

    QList<QWidget*> rows;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Taking the row out of `existing` means that whatever remains there afterwards has no
        // item any more.
        QWidget* row = existing.take(ids[i]);
        if (row) {
            update(row, i);
        } else {
            row = make(i);
            m_ids.insert(row, ids[i]);
        }
        rows.append(row);
    }
    // Rows left over belong to items that are gone.
    QList<QWidget*> gone = existing.values();
    for (QWidget* row : gone)
        m_ids.remove(row);
    m_rows = rows;

    int position = 0;
    // Steps over rows still collapsing from an earlier call, so they hold their place. With X
    // collapsing and the items A and B, the order becomes A, X, divider, B.
    const auto skipCollapsing = [&] {
        while (position < m_rowsLayout->count() && !m_ids.contains(m_rowsLayout->itemAt(position)->widget()))
            ++position;
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* divider = new ListDivider(*m_appearance);
            m_dividers.append(divider);
            m_rowsLayout->insertWidget(position++, divider);
        }
        m_rowsLayout->insertWidget(position++, rows[i]);
        skipCollapsing();
    }
    for (QWidget* row : gone) {
        // With a divider between rows, row i stood at layout index 2i. Removing the third of four
        // rows leaves five entries, and it goes back in at 4, before the last row; removing the
        // third of three leaves three, so the index is held to 3, the end.
        if (m_removalSpring && row->isVisible() && Animations::enabled()) {
            // Where it stood, so the rows below close the gap as it shrinks.
            m_rowsLayout->insertWidget(std::min<int>(int(oldIndex.value(row)) * 2, m_rowsLayout->count()), row);
            collapse(row);
        } else {
            row->hide();
            // Deferred, because this call may be running inside a signal sent by the row itself.
            row->deleteLater();
        }
    }

    // A last row that is still collapsing counts here, so the list card stays until collapse()
    // swaps the cards.
    m_listCard->setVisible(!rows.isEmpty() || m_rowsLayout->count() > 0);
    m_emptyCard->setVisible(rows.isEmpty() && !m_listCard->isVisible());
}

// The spring is set only while `change` runs, so `change` has to lead to setItems() before it
// returns; a later update removes its rows without animation.
void PersonalListSection::animateRemovals(Spring spring, const std::function<void()>& change)
{
    m_removalSpring = spring;
    change();
    m_removalSpring.reset();
}

void PersonalListSection::collapse(QWidget* row)
{
    // A row on its way out must not take another click.
    row->setEnabled(false);
    auto* fade = new QGraphicsOpacityEffect(row);
    row->setGraphicsEffect(fade);
    // The starting height is fixed here, because the row's own height shrinks with each step: from
    // 44, a value of 0.5 gives 22.
    const int from = row->height();
    auto* spring = new SpringAnimation(1.0, *m_removalSpring, row);
    connect(spring, &SpringAnimation::valueChanged, row, [row, fade, from](double value) {
        // A spring can swing past its target; clamping keeps the height and the opacity in range.
        value = std::clamp(value, 0.0, 1.0);
        row->setMaximumHeight(int(from * value));
        fade->setOpacity(value);
    });
    connect(spring, &SpringAnimation::finished, this, [this, row] {
        row->hide();
        row->deleteLater();
        // Checked when the spring ends, because an item added in the meantime needs the list card
        // to stay.
        if (m_rows.isEmpty()) {
            m_listCard->setVisible(false);
            m_emptyCard->setVisible(true);
        }
    });
    // Set last, when both handlers are connected.
    spring->setTarget(0.0);
}

// The returned struct only points to widgets that belong to the card. The label and the primary
// button have no text until refresh() is called, and `fields` is left empty for the caller to
// fill.
PersonalForm PersonalForm::make(ScreenFrame& frame, Appearance& appearance)
{
    PersonalForm form;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    form.label = personal::sectionLabel(QString(), appearance);
    form.label->setObjectName(QStringLiteral("formLabel"));
    column->addWidget(form.label);
    form.fields = new QVBoxLayout;
    form.fields->setSpacing(12);
    column->addLayout(form.fields);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    form.primary = new PrimaryCapsuleButton(QString());
    form.primary->setObjectName(QStringLiteral("primaryButton"));
    form.clear = new PlainTextButton(QObject::tr("Clear"), Fonts::text(13, QFont::Medium), Theme::inkSecondary(), appearance);
    form.clear->setObjectName(QStringLiteral("clearButton"));
    buttons->addWidget(form.primary);
    buttons->addWidget(form.clear);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* card = new GlassCard(body, 20);
    card->setObjectName(QStringLiteral("formCard"));
    card->setAppearance(&appearance);
    frame.addCard(card);
    return form;
}

void PersonalForm::refresh(bool editing, bool canSave, const QString& newLabel, const QString& editLabel,
                           const QString& newAction, const QString& editAction) const
{
    label->setText(editing ? editLabel : newLabel);
    primary->setText(editing ? editAction : newAction);
    primary->setEnabled(canSave);
    // While editing, Clear stays available even if the draft cannot be saved, so the edit can be
    // abandoned. It is hidden only for a new draft that cannot be saved.
    clear->setVisible(editing || canSave);
}

// ---- PersonalListView ----

PersonalListView::PersonalListView(PersonalizationStore& store, Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
    , m_appearance(&appearance)
    , m_frame(new ScreenFrame(appearance, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

void PersonalListView::addForm()
{
    m_form = PersonalForm::make(*m_frame, *m_appearance);
    connect(m_form.primary, &QAbstractButton::clicked, this, [this] { save(); });
    connect(m_form.clear, &QAbstractButton::clicked, this, [this] { resetDraft(); });
}

void PersonalListView::addList(const QString& title, GlassCard* emptyCard)
{
    m_list = new PersonalListSection(title, emptyCard, *m_frame, *m_appearance);
    connect(m_frame, &ScreenFrame::backgroundClicked, this, [this] { dismissFocus(); });
}

void PersonalListView::removeItem(QUuid id, void (PersonalizationStore::*remove)(const QUuid&))
{
    // Capturing by reference works because animateRemovals() calls the lambda before it returns.
    m_list->animateRemovals(kRowRemovalSpring, [&] {
        if (m_store)
            (m_store->*remove)(id);
        // If the removed item is the one being edited, the draft is reset so that it no longer
        // refers to it.
        if (m_draftId == id)
            resetDraft();
    });
}

} // namespace zelm
