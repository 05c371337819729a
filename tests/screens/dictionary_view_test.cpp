/*
 * Drives a DictionaryView with simulated mouse, keyboard and wheel input and with direct calls
 * such as edit, save and remove, then compares the form, the rows on show and the store's entries.
 * View and test share one store, so the tests can also change the list behind the view and check
 * that it follows. A new entry goes to the top of the list, and many expectations index rows and
 * entries by that order: index 0 is the one added last. Visibility, focus and layout are read only
 * after the view has been shown with showActive. The last test fills a store of its own and checks
 * pixels of the rendered rows.
 */
#include "screens/dictionary_view.h"

#include "desktop/glass_card.h"
#include "desktop/hover_row_highlight.h"
#include "desktop/theme.h"
#include "screens/form_text_field.h"
#include "screens/personal_list_parts.h"
#include "screens/personal_list_rows.h"
#include "screens/primary_capsule_button.h"
#include "screens/screen_frame.h"
#include "ui/symbol_button.h"

#include "common/field_list.h"
#include "screen_test_support.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace zelm {
namespace {

// The form as a person sees it.
struct Form {
    QString label;
    QString primary;
    bool primaryEnabled;
    // 0.4 while the button is disabled and 1.0 while it is enabled. The defaulted comparison is
    // exact, so a value caught halfway through a fade would not match.
    qreal opacity;
    // Follows the mode as well as the text: a blank word hides the clear button for a new entry,
    // but it stays while an entry is being edited.
    bool clearShown;
    bool operator==(const Form&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Form.
// Without it a failed comparison would not print these readable fields.
void PrintTo(const Form& f, std::ostream* os)
{
    *os << f.label.toStdString() << " / " << f.primary.toStdString() << " enabled=" << f.primaryEnabled
        << " opacity=" << f.opacity << " clear=" << f.clearShown;
}

class DictionaryViewTest : public test::ScreenFixture {
protected:
    // Returns the entry with its fresh id, so that a test can later match it against draftId or a
    // stored id. Successive calls stack upwards: adding gamma, beta, alpha lists alpha, beta,
    // gamma. The check is an EXPECT because the ASSERT macros only compile in functions that
    // return void.
    DictionaryEntry add(const QString& word, std::optional<QString> replacement = std::nullopt)
    {
        DictionaryEntry entry{QUuid::createUuid(), word, std::move(replacement)};
        EXPECT_TRUE(store.upsertDictionaryEntry(entry));
        return entry;
    }

    // Replaces the field's text with real key events. The old text goes only because it is
    // selected when the first key arrives, so an empty text would leave it in place; tests that
    // empty a field call setText instead. The field keeps the focus afterwards, which the focus
    // checks build on.
    static void type(FormTextField* field, const QString& text)
    {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }

    static QStringList wordsOf(const QList<DictionaryEntry>& entries)
    {
        return test::fieldList(entries, &DictionaryEntry::word);
    }

    // Reads the words from the row widgets in their order, not from the store, so a list that
    // failed to follow the store shows up.
    static QStringList shownWords(const DictionaryView& view)
    {
        QStringList words;
        for (DictionaryEntryRow* row : view.rows())
            words.append(row->entry().word);
        return words;
    }

    // The view must be on screen first: isVisible is false for a child of a hidden parent,
    // whatever the button's own state.
    static Form formOf(const DictionaryView& view)
    {
        return {view.formLabel()->text(), view.primaryButton()->text(), view.primaryButton()->isEnabled(),
                view.primaryButton()->drawnOpacity(), view.clearButton()->isVisible()};
    }
};

TEST_F(DictionaryViewTest, FirstEntryIsStoredTrimmedAndReplacesTheEmptyState)
{
    DictionaryView view(store, appearance);
    showActive(view);
    EXPECT_TRUE(view.emptyCard()->isVisible());
    EXPECT_FALSE(view.listCard()->isVisible());
    EXPECT_EQ(formOf(view), (Form{"NEW ENTRY", "Add to dictionary", false, 0.4, false}));

    // Stored after the view was built, so the list already has a row when the form saves. Only
    // with a second entry can "at the top" be told from "at the end".
    add(QStringLiteral("Kubernetes"));
    type(view.wordField(), QStringLiteral("  Swift "));
    EXPECT_EQ(formOf(view), (Form{"NEW ENTRY", "Add to dictionary", true, 1.0, true}));
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);

    // Stops the test here on a wrong size, since first() on an empty list is not allowed.
    ASSERT_EQ(store.dictionaryEntries().size(), 2);
    EXPECT_EQ(store.dictionaryEntries().first().word, QStringLiteral("Swift")) << "stored trimmed, at the top";
    EXPECT_EQ(store.dictionaryEntries().first().replacement, std::nullopt);
    EXPECT_EQ(shownWords(view), (QStringList{"Swift", "Kubernetes"}));
    EXPECT_TRUE(view.listCard()->isVisible());
    EXPECT_FALSE(view.emptyCard()->isVisible());
    EXPECT_EQ(view.counter()->text(), QStringLiteral("2/100"));
    // The form starts over, with no focus.
    EXPECT_EQ(formOf(view), (Form{"NEW ENTRY", "Add to dictionary", false, 0.4, false}));
    EXPECT_TRUE(view.draftWord().isEmpty());
    EXPECT_FALSE(view.isWordFocused());
    EXPECT_FALSE(view.isEditing());
}

TEST_F(DictionaryViewTest, FormFollowsTheDraftAndTheMode)
{
    const DictionaryEntry swift = add(QStringLiteral("SwiftUI"));
    DictionaryView view(store, appearance);
    showActive(view);

    struct Case {
        const char* name;
        bool editing;
        QString word;
        Form form;
    };
    const Case cases[] = {
        {"spaces only, new", false, QStringLiteral("   "), {"NEW ENTRY", "Add to dictionary", false, 0.4, false}},
        {"tab only, new", false, QStringLiteral("\t"), {"NEW ENTRY", "Add to dictionary", false, 0.4, false}},
        {"a word, new", false, QStringLiteral(" a "), {"NEW ENTRY", "Add to dictionary", true, 1.0, true}},
        {"spaces only, editing", true, QStringLiteral("  "), {"EDIT ENTRY", "Save changes", false, 0.4, true}},
        {"a word, editing", true, QStringLiteral("Swift"), {"EDIT ENTRY", "Save changes", true, 1.0, true}},
    };
    // Each case starts from a reset draft, so neither the edit mode nor the text of the case
    // before it can leak in.
    for (const Case& c : cases) {
        view.resetDraft();
        if (c.editing)
            view.edit(swift);
        view.wordField()->setText(c.word);
        EXPECT_EQ(formOf(view), c.form) << c.name;
    }
    // Clicking the disabled button does nothing.
    view.resetDraft();
    view.wordField()->setText(QStringLiteral("  "));
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(store.dictionaryEntries().size(), 1);
}

TEST_F(DictionaryViewTest, ReplacementDecidesTheRowsLook)
{
    DictionaryView view(store, appearance);
    showActive(view);
    type(view.wordField(), QStringLiteral("btw "));
    type(view.replacementField(), QStringLiteral("  by the way  "));
    // Saves btw first and Zelm second, so below Zelm is index 0 and btw is index 1, in the store
    // and in the rows alike.
    view.save();
    type(view.wordField(), QStringLiteral("Zelm"));
    type(view.replacementField(), QStringLiteral("   "));
    view.save();

    ASSERT_EQ(store.dictionaryEntries().size(), 2);
    EXPECT_EQ(store.dictionaryEntries()[1].replacement, std::optional<QString>(QStringLiteral("by the way")));
    EXPECT_EQ(store.dictionaryEntries()[0].replacement, std::nullopt) << "a replacement of spaces is none";
    const QList<DictionaryEntryRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 2);
    // The argument of resolved chooses the dark variant, so false gives the light colour these
    // rows are drawn in.
    EXPECT_EQ(rows[0]->editButton()->wordColor(), Theme::ink().resolved(false));
    // Null is stricter than empty: an empty but non-null string would fail here.
    EXPECT_TRUE(rows[0]->editButton()->shownReplacement().isNull());
    EXPECT_EQ(rows[1]->editButton()->wordColor(), Theme::accent().resolved(false));
    EXPECT_EQ(rows[1]->editButton()->shownReplacement(), QStringLiteral("by the way"));

    // Emptying the replacement of an edited entry makes it a spelling-only entry.
    view.edit(store.dictionaryEntries()[1]);
    EXPECT_EQ(view.draftReplacement(), QStringLiteral("by the way"));
    // Goes through setText because typing an empty string sends no key and would keep the old
    // replacement.
    view.replacementField()->setText(QString());
    view.save();
    EXPECT_EQ(store.dictionaryEntries()[1].word, QStringLiteral("btw")) << "an edited entry keeps its place";
    EXPECT_EQ(store.dictionaryEntries()[1].replacement, std::nullopt);
    EXPECT_EQ(view.rows()[1]->editButton()->wordColor(), Theme::ink().resolved(false));

    // A long replacement stays on one line; the word is never cut.
    view.resetDraft();
    view.wordField()->setText(QStringLiteral("sig"));
    view.replacementField()->setText(QString(400, QLatin1Char('x')));
    view.save();
    // Lets pending layout work run first, as the shortened text and the height below depend on the
    // width the button ends up with.
    QCoreApplication::processEvents();
    DictionaryEntryButton* button = view.rows()[0]->editButton();
    // U+2026 is the ellipsis. Together with a length below the 400 characters entered, it shows
    // that the text was shortened; the height limit shows that it did not wrap instead.
    EXPECT_TRUE(button->shownReplacement().endsWith(QChar(0x2026)));
    EXPECT_LT(button->shownReplacement().size(), 400);
    EXPECT_LT(button->height(), 30);
}

TEST_F(DictionaryViewTest, FullListRefusesNewWordsButUpdatesExistingOnes)
{
    QList<DictionaryEntry> entries;
    // The words are distinct and the list is stored in this order, so word7 sits at index 7, where
    // the update below expects it.
    for (int i = 0; i < 100; ++i)
        entries.append(DictionaryEntry{QUuid::createUuid(), QStringLiteral("word%1").arg(i), std::nullopt});
    store.setDictionaryEntries(entries);
    DictionaryView view(store, appearance);
    showActive(view);
    EXPECT_EQ(view.counter()->text(), QStringLiteral("100/100"));

    type(view.wordField(), QStringLiteral("Brand new"));
    type(view.replacementField(), QStringLiteral("kept"));
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    // Compares whole entries in order, so a changed id, a moved entry or an evicted one would fail
    // as well as an added one.
    EXPECT_EQ(store.dictionaryEntries(), entries) << "nothing is added";
    EXPECT_EQ(view.draftWord(), QStringLiteral("Brand new")) << "the form stays filled";
    EXPECT_EQ(view.draftReplacement(), QStringLiteral("kept"));
    EXPECT_TRUE(view.isReplacementFocused()) << "and keeps its focus";
    EXPECT_FALSE(view.isEditing());

    // The same word in other letter case is an edit of that entry, not a new one.
    type(view.wordField(), QStringLiteral("WORD7"));
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    ASSERT_EQ(store.dictionaryEntries().size(), 100);
    // WORD7 matches word7 regardless of case, so the entry keeps its id and its place and the
    // count stays at 100, which is why the full list accepts it. It takes the new spelling, and
    // the replacement "kept" still in the form from the refused attempt.
    EXPECT_EQ(store.dictionaryEntries()[7].id, entries[7].id);
    EXPECT_EQ(store.dictionaryEntries()[7].word, QStringLiteral("WORD7"));
    EXPECT_EQ(store.dictionaryEntries()[7].replacement, std::optional<QString>(QStringLiteral("kept")));
    EXPECT_TRUE(view.draftWord().isEmpty());

    // More than the limit (a synced list) shows its true count.
    entries.append(DictionaryEntry{QUuid::createUuid(), QStringLiteral("extra"), std::nullopt});
    // The local list still holds the original word7, so this also undoes the update above. Setting
    // the list directly is not held to the limit of 100: all 101 entries get a row.
    store.setDictionaryEntries(entries);
    EXPECT_EQ(view.counter()->text(), QStringLiteral("101/100"));
    EXPECT_EQ(view.rows().size(), 101);
}

TEST_F(DictionaryViewTest, RowsEditOnAClickAcrossTheirWidthAndWearTheHighlight)
{
    // Named by place in the list, not by order of creation: the entry added last comes out on top,
    // so first is rows[0] and second is rows[1].
    const DictionaryEntry second = add(QStringLiteral("Anna"), QStringLiteral("Anna Kowalska"));
    const DictionaryEntry first = add(QStringLiteral("Zelm"));
    DictionaryView view(store, appearance);
    showActive(view);
    const QList<DictionaryEntryRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 2);

    // The empty space far right of the word, just before the remove button.
    DictionaryEntryButton* button = rows[0]->editButton();
    EXPECT_GT(button->width(), 400) << "the button spans the row";
    // Three pixels inside the right edge at half height, far from the text, so it only works if
    // the whole button takes clicks.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
    EXPECT_EQ(view.draftId(), first.id);
    EXPECT_EQ(view.draftWord(), QStringLiteral("Zelm"));
    EXPECT_TRUE(view.draftReplacement().isEmpty());
    EXPECT_TRUE(view.isWordFocused());
    EXPECT_EQ(view.formLabel()->text(), QStringLiteral("EDIT ENTRY"));

    // Another row drops the unsaved changes.
    view.wordField()->setText(QStringLiteral("unsaved"));
    // Uses a row pointer fetched before the first edit began, so starting an edit must leave the
    // existing row widgets alive.
    QTest::mouseClick(rows[1]->editButton(), Qt::LeftButton);
    EXPECT_EQ(view.draftId(), second.id);
    EXPECT_EQ(view.draftReplacement(), QStringLiteral("Anna Kowalska"));

    // The highlight is there and inset; it does not change the row's size.
    const QSize size = rows[1]->size();
    test::hoverOver(rows[1]);
    ASSERT_NE(rows[1]->highlight(), nullptr);
    EXPECT_TRUE(rows[1]->highlight()->isHovered());
    // Inset by 8 on the left and right and by 2 at the top and bottom: a row of 500 by 40 would
    // get a highlight of 484 by 36.
    EXPECT_EQ(rows[1]->highlight()->highlightRect(), rows[1]->rect().adjusted(8, 2, -8, -2));
    EXPECT_EQ(rows[1]->size(), size);
    EXPECT_EQ(rows[1]->removeButton()->accessibleName(), QStringLiteral("Remove Anna"));

    // A wheel scroll moves the row from under a pointer that stays put: its highlight goes.
    QWheelEvent wheel(QPointF(10, 10), rows[1]->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // One wheel notch downwards, sent straight to the row. No pointer movement goes with it, so
    // the highlight has to go because of the scroll itself.
    QCoreApplication::sendEvent(rows[1], &wheel);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rows[1]->highlight()->isHovered());
}

TEST_F(DictionaryViewTest, EditingIntoAnotherWordKeepsBoth)
{
    const DictionaryEntry a = add(QStringLiteral("alpha"));
    const DictionaryEntry b = add(QStringLiteral("beta"));
    DictionaryView view(store, appearance);
    showActive(view);
    view.edit(b);
    view.wordField()->setText(QStringLiteral("ALPHA"));
    // The draft carries the id of beta while its word equals alpha apart from case. The id
    // decides, so beta is renamed in its place at index 0 and alpha stays untouched; matching by
    // word first would have overwritten alpha.
    view.save();
    EXPECT_EQ(wordsOf(store.dictionaryEntries()), (QStringList{"ALPHA", "alpha"})) << "the id match wins";
    EXPECT_EQ(store.dictionaryEntries()[0].id, b.id);
    EXPECT_EQ(store.dictionaryEntries()[1].id, a.id);
}

TEST_F(DictionaryViewTest, RemovingClearsOnlyItsOwnDraftAndDividersFollow)
{
    // Added in reverse, so the rows read alpha, beta, gamma from the top.
    const DictionaryEntry c = add(QStringLiteral("gamma"));
    const DictionaryEntry b = add(QStringLiteral("beta"));
    const DictionaryEntry a = add(QStringLiteral("alpha"));
    DictionaryView view(store, appearance);
    showActive(view);
    // Searches afresh on each call and counts dividers by existence, not visibility. Three rows
    // have two, so a removal must take the spare divider out of the card at once, not merely hide
    // it.
    const auto dividers = [&] { return view.listCard()->findChildren<ListDivider*>().size(); };
    EXPECT_EQ(dividers(), 2);

    view.edit(a);
    view.wordField()->setText(QStringLiteral("alpha changed"));
    QTest::mouseClick(view.rows()[2]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(wordsOf(store.dictionaryEntries()), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(view.draftId(), a.id) << "removing another entry keeps the draft";
    EXPECT_EQ(view.draftWord(), QStringLiteral("alpha changed"));
    EXPECT_EQ(dividers(), 1) << "the new last row has no divider";

    // Row 0 is alpha, the entry being edited, so its draft, including the unsaved text, goes with
    // it.
    QTest::mouseClick(view.rows()[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(wordsOf(store.dictionaryEntries()), (QStringList{"beta"}));
    EXPECT_FALSE(view.isEditing());
    EXPECT_TRUE(view.draftWord().isEmpty());
    EXPECT_EQ(dividers(), 0);

    view.remove(b);
    // rows() drops a removed row immediately, while its widget may live on in the card until the
    // gap has closed. That is why the search for leftover row widgets further down has to wait.
    EXPECT_TRUE(view.rows().isEmpty());
    // The last row closes its gap before the empty state takes the list's place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.emptyCard()->isVisible(); }, 3000));
    EXPECT_FALSE(view.listCard()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.listCard()->findChildren<DictionaryEntryRow*>().isEmpty(); }, 3000));
    Q_UNUSED(c);
}

TEST_F(DictionaryViewTest, ReturnSavesNothingAndABackgroundClickTakesTheFocus)
{
    DictionaryView view(store, appearance);
    showActive(view);
    type(view.wordField(), QStringLiteral("Zelm"));
    QTest::keyClick(view.wordField()->lineEdit(), Qt::Key_Return);
    type(view.replacementField(), QStringLiteral("zelm"));
    QTest::keyClick(view.replacementField()->lineEdit(), Qt::Key_Return);
    // Checked after Return in both fields, with a valid word in the form, so a save from either
    // one would have left an entry.
    EXPECT_TRUE(store.dictionaryEntries().isEmpty());
    EXPECT_EQ(view.draftWord(), QStringLiteral("Zelm"));
    EXPECT_TRUE(view.isReplacementFocused());

    // A click on the background beside the column.
    QWidget* viewport = view.frame()->scrollArea()->viewport();
    // The column is centred, so a point 10 pixels from the left edge lies beside it and hits only
    // the background.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(10, 300));
    EXPECT_FALSE(view.isReplacementFocused());
    EXPECT_FALSE(view.isWordFocused());
    EXPECT_EQ(view.draftWord(), QStringLiteral("Zelm")) << "the draft stays";
}

TEST_F(DictionaryViewTest, ChangesFromElsewhereReachTheList)
{
    DictionaryView view(store, appearance);
    showActive(view);
    store.setDictionaryEntries({DictionaryEntry{QUuid::createUuid(), QStringLiteral("synced"), std::nullopt}});
    // Read straight after the store changed, with no event processing between, so the view has to
    // update its rows synchronously.
    EXPECT_EQ(shownWords(view), QStringList{QStringLiteral("synced")});
    EXPECT_EQ(view.counter()->text(), QStringLiteral("1/100"));
}

TEST_F(DictionaryViewTest, ColumnIsCentredAndSixHundredWideUnderItsTitle)
{
    add(QStringLiteral("Zelm"));
    DictionaryView view(store, appearance);
    showActive(view);
    const auto* title = view.frame()->findChild<AdaptiveLabel*>(QStringLiteral("screenTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Dictionary");
    EXPECT_TRUE(title->isVisible());
    // Direct children only, so a card nested inside another one is not measured against the
    // column.
    const QList<GlassCard*> cards = view.frame()->content()->findChildren<GlassCard*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(cards.isEmpty());
    const auto lefts = [&] {
        QList<int> result;
        for (GlassCard* card : cards) {
            if (card->isVisible())
                result.append(card->cardRect().translated(card->pos()).left());
        }
        return result;
    };
    const int viewport = view.frame()->scrollArea()->viewport()->width();
    EXPECT_EQ(viewport, view.width());
    for (GlassCard* card : cards) {
        if (!card->isVisible())
            continue;
        const QRect shape = card->cardRect().translated(card->pos());
        EXPECT_EQ(shape.width(), 600 - 32);
        // The card's shape starts 16 pixels inside the 600 wide column on each side. With a
        // viewport of 1000 the left edge is (1000 - 600) / 2 + 16 = 216; the tolerance of 1 covers
        // rounding when the spare width is odd.
        EXPECT_NEAR(shape.left(), (viewport - 600) / 2 + 16, 1);
    }
    // The indicator of a scrolling screen lies over the content: without it the column stays put.
    ASSERT_GT(view.frame()->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view.frame()->scrollIndicator()->isVisible());
    const QList<int> before = lefts();
    view.frame()->setShowsScrollIndicator(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.frame()->scrollIndicator()->isVisible());
    EXPECT_EQ(view.frame()->scrollArea()->viewport()->width(), viewport);
    EXPECT_EQ(lefts(), before);
}

TEST_F(DictionaryViewTest, Screenshots)
{
    // Declared before the store that is built on it, so it is destroyed after that store.
    MemoryDefaultsSuites own;
    PersonalizationStore filled(own);
    for (const auto& [word, replacement] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Kowalczyk", nullptr},
                                                                    {"my email", "anna.kowalczyk@example.com"},
                                                                    {"btw", "by the way"},
                                                                    {"Zelm", nullptr},
                                                                    {"sig", "Best regards, Anna — sent by voice, so forgive the occasional odd word"}}) {
        // A null pointer becomes no replacement at all, not an optional holding a null string.
        // Each entry goes to the top, so the list shows this table upside down: sig is index 0,
        // Zelm 1 and btw 2.
        filled.upsertDictionaryEntry(DictionaryEntry{QUuid::createUuid(), QString::fromUtf8(word),
                                                     replacement ? std::optional<QString>(QString::fromUtf8(replacement)) : std::nullopt});
    }
    // Each word in its colour: the accent when it has a replacement, the ink when kept as spoken;
    // the row under the pointer on the highlight.
    const auto checkRows = [](DictionaryView& view, const QImage& image, const QString& name, bool dark) {
        const QList<DictionaryEntryRow*> rows = rowsInView(view, view.rows());
        // Keeps the loop below from passing with nothing to check when few or no rows are in view.
        EXPECT_GE(rows.size(), 3) << name.toStdString();
        for (DictionaryEntryRow* row : rows) {
            test::expectDrawn(image, name, {{test::placeIn(view, *row), row->editButton()->wordColor(), "a word", 15}});
            if (row->highlight()->isHovered()) {
                // Moves the rectangle from the row's coordinates into those of the view, which the
                // image is sampled in.
                const QRect highlight = row->highlight()->highlightRect().translated(test::placeIn(view, *row).topLeft());
                // Samples just inside the left end of the highlight at half height. The highlight
                // colour is laid over the card colour, so the expected pixel is the blend of the
                // two for the given theme.
                test::expectPixels(image, name,
                                   {{{highlight.left() + 3, highlight.center().y()},
                                     test::over(Theme::hairlineSoft().resolved(dark), Theme::card().resolved(dark)),
                                     "the hovered row",
                                     3}});
            }
        }
    };
    savePersonalListScreenshots<DictionaryView>(
        QStringLiteral("dictionary"), filled,
        [&](DictionaryView& view) {
            // Index 2 is btw, which has a replacement, so both fields of the form are filled; the
            // pointer rests on another row, Zelm at index 1.
            view.edit(filled.dictionaryEntries()[2]);
            test::hoverOver(view.rows()[1]);
        },
        checkRows);
}

} // namespace
} // namespace zelm
