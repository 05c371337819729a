/*
 * Builds the snippets tab: a header card with an example, a form for a trigger and its text, and
 * the list of stored snippets. The form holds a draft that save() hands to the store; the store's
 * snippetsChanged signal then runs refreshList(), so saving does not touch the rows directly. A
 * row's edit request loads its snippet back into the form, and m_draftId decides whether the next
 * save reuses that snippet's id or makes a new one. Each change in either field runs
 * refreshForm(), which passes on the results of isEditing() and canSave().
 */
#include "screens/snippets_view.h"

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
#include "ui/cached_shape.h"
#include "ui/color.h"
#include "ui/fonts.h"
#include "ui/symbol_button.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zelm {

namespace {
// The example of the header card on its faintly tinted box.
class ExampleBox : public QWidget {
public:
    explicit ExampleBox(Appearance& appearance)
        : m_appearance(&appearance)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // The example is shown as written, in every language.
        row->addWidget(personal::textLabel(QStringLiteral(u"“paste greeting”"), 12.5, QFont::DemiBold, Theme::accent(), appearance));
        row->addWidget(personal::symbolLabel(QStringLiteral("arrow.right"), 10, Theme::inkTertiary(), appearance));
        // The stretch of 1 gives this label the spare width, so the trigger and the arrow stay
        // close together beside it.
        row->addWidget(personal::textLabel(QStringLiteral(u"Hi, thanks for reaching out! …"), 12.5, QFont::Normal,
                                           Theme::inkSecondary(), appearance),
                       1);
        column->addLayout(row);
        column->addWidget(personal::textLabel(QCoreApplication::translate("zelm::SnippetsView", "Great for templates, e-mail addresses, links, signatures."), 12,
                                              QFont::Normal, Theme::inkTertiary(), appearance, true));
        // The fill is resolved for light or dark while painting, so a change of appearance needs a
        // repaint.
        connect(m_appearance, &Appearance::appearanceChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool dark = m_appearance && m_appearance->isDark();
        // The dark flag belongs in the key because the fill differs by mode: "exampleBox|0" is the
        // light box, "exampleBox|1" the dark one. Without it, a box cached in one mode could be
        // drawn in the other.
        drawCachedShape(painter, {}, size(), QStringLiteral("exampleBox|%1").arg(dark), [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 12, 12);
            p.fillPath(path, Theme::accent().withOpacity(0.07).resolved(dark));
        });
    }

private:
    // Becomes null when the appearance is destroyed; paintEvent() then uses the light colour.
    QPointer<Appearance> m_appearance;
};
} // namespace

SnippetsView::SnippetsView(QWidget* parent)
    : SnippetsView(PersonalizationStore::shared(), Appearance::shared(), parent)
{
}

SnippetsView::SnippetsView(PersonalizationStore& store, Appearance& appearance, QWidget* parent)
    : PersonalListView(store, appearance, parent)
{
    setObjectName(QStringLiteral("snippetsView"));
    setWindowTitle(tr("Snippets"));
    m_frame->addTitle(windowTitle());

    m_frame->addCard(personal::headerCard(
        QStringLiteral("text.insert"), tr("Say a word, paste a block"),
        tr("Pair a trigger word with a longer text. When you say the trigger while dictating, Zelm swaps it for the "
           "full content."),
        new ExampleBox(appearance), appearance));
    buildForm();
    addList(tr("YOUR SNIPPETS"),
            personal::emptyStateCard(QStringLiteral("text.badge.plus"), tr("No snippets yet"),
                                     tr("Start with your e-mail signature or a greeting."), appearance));
    connect(m_store, &PersonalizationStore::snippetsChanged, this, &SnippetsView::refreshList);
    // Both refreshes run once by hand, because the connected signals report later changes only.
    // They must follow buildForm(), since refreshForm() reads the two fields made there.
    refreshForm();
    refreshList();
}

void SnippetsView::buildForm()
{
    Appearance& appearance = *m_appearance;
    addForm();

    m_triggerField = new FormTextField(tr("Trigger — e.g. “paste greeting”"), appearance);
    m_triggerField->setObjectName(QStringLiteral("triggerField"));
    // Asks the input method not to suggest words or capitalise on its own, so the trigger stays as
    // the user types it.
    m_triggerField->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_form.fields->addWidget(m_triggerField);

    m_textEditor = new FormTextEditor(tr("Text to insert when you say the trigger…"), appearance);
    m_textEditor->setObjectName(QStringLiteral("textEditor"));
    m_form.fields->addWidget(m_textEditor);

    m_form.fields->addWidget(
        personal::textLabel(tr("Return starts a new line — line breaks are kept when the snippet is inserted."), 11.5,
                            QFont::Normal, Theme::inkTertiary(), appearance, true));

    // Both fields lead to the same refresh because canSave() depends on the two together: a
    // trigger alone is not enough.
    connect(m_triggerField, &FormTextField::textChanged, this, &SnippetsView::refreshForm);
    connect(m_textEditor, &FormTextEditor::textChanged, this, &SnippetsView::refreshForm);
}

QString SnippetsView::draftTrigger() const
{
    return m_triggerField->text();
}

QString SnippetsView::draftReplacement() const
{
    return m_textEditor->text();
}

// Line breaks are not trimmed here, so a replacement of just "\n" counts as text, while " \t" does
// not.
bool SnippetsView::canSave() const
{
    return !trimmedSpacesAndTabs(draftTrigger()).isEmpty() && !trimmedSpacesAndTabs(draftReplacement()).isEmpty();
}

// Asks the window for its focus widget, which it remembers even while inactive; hasFocus() would
// be false then.
bool SnippetsView::isTriggerFocused() const
{
    return window()->focusWidget() == m_triggerField->lineEdit();
}

// The inner editor takes the keyboard focus, not the FormTextEditor around it, so that is what
// gets compared.
bool SnippetsView::isReplacementFocused() const
{
    return window()->focusWidget() == m_textEditor->editor();
}

void SnippetsView::refreshForm()
{
    m_form.refresh(isEditing(), canSave(), tr("NEW SNIPPET"), tr("EDIT SNIPPET"), tr("Add snippet"), tr("Save changes"));
}

void SnippetsView::refreshList()
{
    if (!m_store)
        return;
    // Both callbacks below capture this local reference, so they are valid only until this
    // function returns.
    const QList<Snippet>& snippets = m_store->snippets();
    QList<QUuid> ids;
    for (const Snippet& snippet : snippets)
        ids.append(snippet.id);
    // The ids and the snippets share one order, so index i means the same snippet in both. The
    // first callback makes a row, the second puts new content into an existing one; its cast
    // relies on the first making nothing but SnippetRow objects.
    m_list->setItems(
        ids,
        [&](qsizetype i) {
            auto* row = new SnippetRow(snippets[i], *m_appearance);
            connect(row, &SnippetRow::editRequested, this, &SnippetsView::edit);
            connect(row, &SnippetRow::removeRequested, this, &SnippetsView::remove);
            return row;
        },
        [&](QWidget* row, qsizetype i) { static_cast<SnippetRow*>(row)->setSnippet(snippets[i]); });
    m_list->counter()->setText(QString::number(snippets.size()));
}

void SnippetsView::save()
{
    // Checked again here because save() is public and can be called whatever state the form's
    // button is in.
    if (!canSave() || !m_store)
        return;
    Snippet snippet;
    // An edit keeps its id, and a new draft gets a random one. The texts below are passed on
    // untrimmed, as canSave() trims only copies.
    snippet.id = m_draftId.value_or(QUuid::createUuid());
    snippet.trigger = draftTrigger();
    snippet.replacement = draftReplacement();
    // The store ignores a snippet that is blank once trimmed; the form is cleared all the same.
    m_store->upsertSnippet(snippet);
    resetDraft();
}

void SnippetsView::edit(const Snippet& snippet)
{
    // Set before the fields, so that a refresh triggered by setText() already sees an edit. Any
    // draft in the form is replaced, but the stored snippet stays as it is until save().
    m_draftId = snippet.id;
    m_triggerField->setText(snippet.trigger);
    m_textEditor->setText(snippet.replacement);
    // Called directly rather than left to textChanged, since the id can change while both texts
    // stay the same.
    refreshForm();
    m_triggerField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void SnippetsView::remove(const Snippet& snippet)
{
    removeItem(snippet.id, &PersonalizationStore::removeSnippet);
}

void SnippetsView::resetDraft()
{
    // The id goes first, so refreshes triggered by clearing the fields no longer see an edit.
    m_draftId.reset();
    m_triggerField->setText(QString());
    m_textEditor->setText(QString());
    refreshForm();
    dismissFocus();
}

void SnippetsView::dismissFocus()
{
    // clearFocus() has no effect on a widget without focus, so there is no need to ask which field
    // had it.
    m_triggerField->lineEdit()->clearFocus();
    m_textEditor->editor()->clearFocus();
}

} // namespace zelm
