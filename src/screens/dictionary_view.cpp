#include "screens/dictionary_view.h"

#include "desktop/glass_card.h"
#include "desktop/theme.h"
#include "screens/form_text_field.h"
#include "screens/personal_list_parts.h"
#include "screens/personal_list_rows.h"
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
    : QWidget(parent)
    , m_store(&store)
    , m_appearance(&appearance)
    , m_frame(new ScreenFrame(appearance, this))
{
    setObjectName(QStringLiteral("dictionaryView"));
    setWindowTitle(tr("Dictionary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    m_frame->addCard(personal::headerCard(
        QStringLiteral("character.book.closed.fill"), tr("Zelm spells the way you do"),
        tr("Add your unique words and names so dictation stops guessing them phonetically. Add a replacement to "
           "expand what you say into what you mean."),
        examples(appearance), appearance));
    buildForm();
    buildList();
    connect(m_frame, &ScreenFrame::backgroundClicked, this, &DictionaryView::dismissFocus);
    connect(m_store, &PersonalizationStore::dictionaryEntriesChanged, this, &DictionaryView::refreshList);
    refreshForm();
    refreshList();
}

void DictionaryView::buildForm()
{
    Appearance& appearance = *m_appearance;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_formLabel = personal::sectionLabel(QString(), appearance);
    m_formLabel->setObjectName(QStringLiteral("formLabel"));
    column->addWidget(m_formLabel);

    m_wordField = new FormTextField(tr("Word or phrase — e.g. “SwiftUI” or “btw”"), appearance);
    m_wordField->setObjectName(QStringLiteral("wordField"));
    m_wordField->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(m_wordField);

    m_replacementField = new FormTextField(tr("Replace with… (optional) — e.g. “by the way”"), appearance);
    m_replacementField->setObjectName(QStringLiteral("replacementField"));
    column->addWidget(m_replacementField);

    AdaptiveLabel* hint = personal::textLabel(tr("Leave the second field empty to just protect the spelling."), 11.5,
                                              QFont::Normal, Theme::inkTertiary(), appearance, true);
    column->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_primary = new PrimaryCapsuleButton(QString());
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    m_clear = new PlainTextButton(tr("Clear"), Fonts::text(13, QFont::Medium), Theme::inkSecondary(), appearance);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    buttons->addWidget(m_primary);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    column->addLayout(buttons);

    auto* card = new GlassCard(body, 20);
    card->setObjectName(QStringLiteral("formCard"));
    card->setAppearance(&appearance);
    m_frame->addCard(card);

    connect(m_wordField, &FormTextField::textChanged, this, &DictionaryView::refreshForm);
    connect(m_primary, &QAbstractButton::clicked, this, &DictionaryView::save);
    connect(m_clear, &QAbstractButton::clicked, this, &DictionaryView::resetDraft);
}

void DictionaryView::buildList()
{
    Appearance& appearance = *m_appearance;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 6);
    header->addWidget(personal::sectionLabel(tr("YOUR DICTIONARY"), appearance));
    header->addStretch(1);
    m_counter = personal::textLabel(QString(), 11, QFont::Medium, Theme::inkTertiary(), appearance);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_counter);
    column->addLayout(header);

    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    column->addLayout(m_rowsLayout);
    column->addSpacing(6);

    m_listCard = new GlassCard(body, 0);
    m_listCard->setObjectName(QStringLiteral("listCard"));
    m_listCard->setAppearance(&appearance);
    m_frame->addCard(m_listCard);

    m_emptyCard = personal::emptyStateCard(QStringLiteral("text.magnifyingglass"), tr("No entries yet"),
                                           tr("Try adding a name Zelm keeps getting wrong."), appearance);
    m_emptyCard->setObjectName(QStringLiteral("emptyCard"));
    m_frame->addCard(m_emptyCard);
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
    m_formLabel->setText(isEditing() ? tr("EDIT ENTRY") : tr("NEW ENTRY"));
    m_primary->setText(isEditing() ? tr("Save changes") : tr("Add to dictionary"));
    m_primary->setEnabled(canSave());
    m_clear->setVisible(isEditing() || canSave());
}

void DictionaryView::refreshList()
{
    if (!m_store)
        return;
    const QList<DictionaryEntry>& entries = m_store->dictionaryEntries();

    // Rows are kept by entry id, so a row under the pointer keeps its highlight across changes.
    QHash<QUuid, DictionaryEntryRow*> existing;
    for (DictionaryEntryRow* row : std::as_const(m_rows))
        existing.insert(row->entry().id, row);
    for (QWidget* divider : std::as_const(m_dividers))
        delete divider;
    m_dividers.clear();
    while (QLayoutItem* item = m_rowsLayout->takeAt(0))
        delete item;

    QList<DictionaryEntryRow*> rows;
    for (const DictionaryEntry& entry : entries) {
        DictionaryEntryRow* row = existing.take(entry.id);
        if (row) {
            row->setEntry(entry);
        } else {
            row = new DictionaryEntryRow(entry, *m_appearance);
            connect(row, &DictionaryEntryRow::editRequested, this, &DictionaryView::edit);
            connect(row, &DictionaryEntryRow::removeRequested, this, &DictionaryView::remove);
        }
        if (!rows.isEmpty()) {
            auto* divider = new ListDivider(*m_appearance);
            m_dividers.append(divider);
            m_rowsLayout->addWidget(divider);
        }
        m_rowsLayout->addWidget(row);
        rows.append(row);
    }
    // Rows left over belong to entries the store no longer has.
    for (DictionaryEntryRow* row : std::as_const(existing)) {
        row->hide();
        row->deleteLater();
    }
    m_rows = rows;

    m_counter->setText(tr("%1/%2").arg(QString::number(entries.size()), QString::number(PersonalizationStore::kMaxDictionaryEntries)));
    m_listCard->setVisible(!entries.isEmpty());
    m_emptyCard->setVisible(entries.isEmpty());
}

QList<DictionaryEntryRow*> DictionaryView::rows() const
{
    return m_rows;
}

void DictionaryView::save()
{
    if (!canSave() || !m_store)
        return;
    DictionaryEntry entry;
    entry.id = m_draftId.value_or(QUuid::createUuid());
    entry.word = draftWord();
    const QString replacement = draftReplacement();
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
    refreshForm();
    m_wordField->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void DictionaryView::remove(const DictionaryEntry& entry)
{
    const QUuid id = entry.id;
    if (m_store)
        m_store->removeDictionaryEntry(id);
    if (m_draftId == id)
        resetDraft();
}

void DictionaryView::resetDraft()
{
    m_draftId.reset();
    m_wordField->setText(QString());
    m_replacementField->setText(QString());
    refreshForm();
    dismissFocus();
}

void DictionaryView::dismissFocus()
{
    m_wordField->lineEdit()->clearFocus();
    m_replacementField->lineEdit()->clearFocus();
}

} // namespace zelm
