/*
 * Runs a real SnippetsView against the fixture's store and compares what the form, cards and rows
 * show with what the store then holds. Most tests seed the store first, build the view on it and
 * show it, since visibility, focus and layout only mean something in a shown window. They then act
 * through simulated keys and clicks, or directly through setText, edit and save. The store keeps
 * its newest snippet at index 0, so row and store indexes run against the order of the add calls.
 */
#include "screens/snippets_view.h"

#include "desktop/glass_card.h"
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
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace zelm {
namespace {

class SnippetsViewTest : public test::ScreenFixture {
protected:
    // Writes to the store without touching the form. The returned copy carries the random id,
    // which lets a test recognise the snippet after its trigger or text has changed. Adding alpha
    // and then beta leaves beta at index 0 and alpha at index 1.
    Snippet add(const QString& trigger, const QString& text)
    {
        Snippet snippet{QUuid::createUuid(), trigger, text};
        store.upsertSnippet(snippet);
        return snippet;
    }

    static QStringList triggersOf(const QList<Snippet>& snippets)
    {
        return test::fieldList(snippets, &Snippet::trigger);
    }

    // Replaces both drafts without key events, so it exercises neither focus nor the Return key.
    // Nothing is stored until the caller saves or clicks the button.
    static void fill(SnippetsView& view, const QString& trigger, const QString& text)
    {
        view.triggerField()->setText(trigger);
        view.textEditor()->setText(text);
    }
};

TEST_F(SnippetsViewTest, FirstSnippetIsStoredTrimmedWithItsLineBreaks)
{
    SnippetsView view(store, appearance);
    showActive(view);
    EXPECT_TRUE(view.emptyCard()->isVisible());
    EXPECT_FALSE(view.listCard()->isVisible());
    EXPECT_EQ(view.formLabel()->text(), QStringLiteral("NEW SNIPPET"));
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Add snippet"));

    view.triggerField()->lineEdit()->setFocus();
    // The outer spaces are typed on purpose: the draft must keep them as entered, and only the
    // stored trigger loses them.
    QTest::keyClicks(view.triggerField()->lineEdit(), QStringLiteral("  sig "));
    QTest::keyClick(view.triggerField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(store.snippets().isEmpty()) << "Return in the trigger saves nothing";
    EXPECT_EQ(view.draftTrigger(), QStringLiteral("  sig "));

    view.textEditor()->editor()->setFocus();
    // This Return comes before any text, so the draft starts with a line break. Saving strips the
    // whitespace at both ends but not inside: "\n Best,\nAnna  \n" is stored as "Best,\nAnna".
    QTest::keyClick(view.textEditor()->editor(), Qt::Key_Return);
    QTest::keyClicks(view.textEditor()->editor(), QStringLiteral(" Best,"));
    QTest::keyClick(view.textEditor()->editor(), Qt::Key_Return);
    QTest::keyClicks(view.textEditor()->editor(), QStringLiteral("Anna  "));
    QTest::keyClick(view.textEditor()->editor(), Qt::Key_Return);
    EXPECT_EQ(view.draftReplacement(), QStringLiteral("\n Best,\nAnna  \n")) << "Return in the editor is a line break";
    EXPECT_TRUE(store.snippets().isEmpty());

    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    // An assertion rather than an expectation, because the lines below index element 0 and would
    // read past the end of an empty list.
    ASSERT_EQ(store.snippets().size(), 1);
    EXPECT_EQ(store.snippets()[0].trigger, QStringLiteral("sig"));
    EXPECT_EQ(store.snippets()[0].replacement, QStringLiteral("Best,\nAnna"));
    EXPECT_TRUE(view.listCard()->isVisible());
    EXPECT_FALSE(view.emptyCard()->isVisible());
    EXPECT_EQ(view.counter()->text(), QStringLiteral("1"));
    ASSERT_EQ(view.rows().size(), 1);
    // Lets posted layout work run first, as the lines a row shows depend on the width it is given.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.rows()[0]->editButton()->shownTextLines(), (QStringList{"Best,", "Anna"})) << "line breaks show";
    EXPECT_TRUE(view.draftTrigger().isEmpty());
    EXPECT_TRUE(view.draftReplacement().isEmpty());
    EXPECT_FALSE(view.isTriggerFocused());
    EXPECT_FALSE(view.isReplacementFocused());
}

TEST_F(SnippetsViewTest, ButtonAndClearFollowBothFields)
{
    const Snippet hello = add(QStringLiteral("hello"), QStringLiteral("Hello there"));
    SnippetsView view(store, appearance);
    showActive(view);
    // One draft and its expected controls: enabled is for the primary button, clear for the
    // visibility of the clear button.
    struct Case {
        const char* name;
        bool editing;
        QString trigger;
        QString text;
        bool enabled;
        bool clear;
    };
    // A blank trigger or a text of only spaces and tabs disables the button, while line breaks
    // alone enable it. In these cases the clear button shows when the draft could be saved or a
    // snippet is being edited, so a half-filled new draft has none. The editing case must stay
    // last, because the click after the loop relies on the state it leaves.
    const Case cases[] = {
        {"both empty", false, {}, {}, false, false},
        {"trigger without text", false, QStringLiteral("greet"), {}, false, false},
        {"text without trigger", false, {}, QStringLiteral("Hi"), false, false},
        {"text of spaces and tabs", false, QStringLiteral("greet"), QStringLiteral(" \t "), false, false},
        {"only line breaks count as text", false, QStringLiteral("greet"), QStringLiteral("\n\n"), true, true},
        {"both", false, QStringLiteral("greet"), QStringLiteral("Hi"), true, true},
        {"editing, text emptied", true, QStringLiteral("hello"), {}, false, true},
    };
    for (const Case& c : cases) {
        // Drops the editing state a previous case may have left. For the editing case, edit loads
        // the snippet's own values first and fill then overwrites them, which leaves the snippet
        // under edit with an empty text.
        view.resetDraft();
        if (c.editing)
            view.edit(hello);
        fill(view, c.trigger, c.text);
        EXPECT_EQ(view.primaryButton()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(view.primaryButton()->drawnOpacity(), c.enabled ? 1.0 : 0.4) << c.name;
        EXPECT_EQ(view.clearButton()->isVisible(), c.clear) << c.name;
    }
    // The view is still editing "hello" here, so clearing has to end the edit as well as empty the
    // fields.
    QTest::mouseClick(view.clearButton(), Qt::LeftButton);
    EXPECT_FALSE(view.isEditing());
    EXPECT_EQ(view.formLabel()->text(), QStringLiteral("NEW SNIPPET"));
}

TEST_F(SnippetsViewTest, TextOfLineBreaksStoresNothingAndClearsTheForm)
{
    add(QStringLiteral("hello"), QStringLiteral("Hello there"));
    SnippetsView view(store, appearance);
    showActive(view);
    fill(view, QStringLiteral("greet"), QStringLiteral("\n\n\n"));
    // Guards the click below: a disabled button would ignore it, and the store would stay
    // unchanged without the save path having run.
    ASSERT_TRUE(view.primaryButton()->isEnabled());
    QTest::mouseClick(view.primaryButton(), Qt::LeftButton);
    EXPECT_EQ(triggersOf(store.snippets()), QStringList{QStringLiteral("hello")});
    EXPECT_TRUE(view.draftTrigger().isEmpty());
    EXPECT_TRUE(view.draftReplacement().isEmpty());
}

TEST_F(SnippetsViewTest, TriggerMatchesUpdateInPlaceAndIdMatchesWin)
{
    const Snippet a = add(QStringLiteral("alpha"), QStringLiteral("first"));
    const Snippet b = add(QStringLiteral("beta"), QStringLiteral("second"));
    SnippetsView view(store, appearance);
    showActive(view);

    // The trigger match ignores case, so "ALPHA" finds "alpha" at index 1. The entry keeps its id
    // and position but takes the new spelling and text.
    fill(view, QStringLiteral("ALPHA"), QStringLiteral("changed"));
    view.save();
    ASSERT_EQ(store.snippets().size(), 2) << "no new row";
    EXPECT_EQ(store.snippets()[1].id, a.id) << "in place, with its own id";
    EXPECT_EQ(store.snippets()[1].trigger, QStringLiteral("ALPHA"));
    EXPECT_EQ(store.snippets()[1].replacement, QStringLiteral("changed"));
    EXPECT_TRUE(view.draftTrigger().isEmpty());

    // From here the draft carries the id of beta. Its new trigger "alpha" also matches the other
    // entry, "ALPHA", so two entries qualify. The id decides: beta is renamed at index 0, whereas
    // a trigger match would have overwritten the other snippet and left beta as it was.
    view.edit(b);
    EXPECT_TRUE(view.isTriggerFocused());
    EXPECT_EQ(view.draftReplacement(), QStringLiteral("second"));
    view.triggerField()->setText(QStringLiteral("alpha"));
    view.save();
    EXPECT_EQ(triggersOf(store.snippets()), (QStringList{"alpha", "ALPHA"})) << "both kept: the id match wins";
    EXPECT_EQ(store.snippets()[0].id, b.id);

    // A new snippet goes to the top.
    fill(view, QStringLiteral("gamma"), QStringLiteral("third"));
    // This also shows that the previous save ended the edit. With the id of beta still in the
    // draft, gamma would rename that entry and the counter would stay at 2.
    view.save();
    EXPECT_EQ(triggersOf(store.snippets()).first(), QStringLiteral("gamma"));
    EXPECT_EQ(view.counter()->text(), QStringLiteral("3"));
}

TEST_F(SnippetsViewTest, RemovingTheEditedSnippetResetsTheDraft)
{
    const Snippet a = add(QStringLiteral("alpha"), QStringLiteral("first"));
    const Snippet b = add(QStringLiteral("beta"), QStringLiteral("second"));
    const Snippet c = add(QStringLiteral("gamma"), QStringLiteral("third"));
    SnippetsView view(store, appearance);
    showActive(view);
    // Dividers sit between rows, so three rows have two, two have one and a single row has none.
    // findChildren returns hidden children too, so hiding a removed row's divider would not lower
    // the count.
    const auto dividers = [&] { return view.listCard()->findChildren<ListDivider*>().size(); };
    EXPECT_EQ(dividers(), 2);

    view.edit(b);
    view.textEditor()->setText(QStringLiteral("draft"));
    // rows() is asked again for each click because the list moves up: index 0 is gamma now and
    // beta after this removal.
    QTest::mouseClick(view.rows()[0]->removeButton(), Qt::LeftButton); // gamma
    EXPECT_EQ(view.draftId(), b.id) << "removing another snippet keeps the draft";
    EXPECT_EQ(view.draftReplacement(), QStringLiteral("draft"));
    EXPECT_EQ(dividers(), 1);

    QTest::mouseClick(view.rows()[0]->removeButton(), Qt::LeftButton); // beta, being edited
    EXPECT_EQ(triggersOf(store.snippets()), QStringList{QStringLiteral("alpha")});
    EXPECT_FALSE(view.isEditing());
    EXPECT_TRUE(view.draftReplacement().isEmpty());
    EXPECT_EQ(view.formLabel()->text(), QStringLiteral("NEW SNIPPET"));
    EXPECT_EQ(dividers(), 0);
    // The name includes the trigger, so assistive technology can tell the remove buttons of
    // different rows apart.
    EXPECT_EQ(view.rows()[0]->removeButton()->accessibleName(), QStringLiteral("Remove alpha"));
    Q_UNUSED(a);
    Q_UNUSED(c);
}

TEST_F(SnippetsViewTest, RowsTakeClicksOnlyOnTheirTextsAndCutLongTexts)
{
    // The text is 29 characters repeated 20 times, 580 in all, and the trigger 52 repeated 3
    // times, 156 in all, so both need more than one line in the row.
    const QString longText = QStringLiteral("Hi, thanks for reaching out! ").repeated(20);
    const QString longTrigger = QStringLiteral("a rather long trigger phrase that someone might say ").repeated(3);
    add(longTrigger, longText);
    add(QStringLiteral("hi"), QStringLiteral("Hello"));
    SnippetsView view(store, appearance);
    showActive(view);
    const QList<SnippetRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 2);

    SnippetButton* small = rows[0]->editButton();
    // The point is 5 pixels inside the right edge, within the button but beyond the short "hi" and
    // "Hello". This miss has to come before the hit at (4, 8), which starts an edit and would hide
    // a wrongly accepted click.
    QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(small->width() - 5, 5));
    EXPECT_FALSE(view.isEditing()) << "the space beside the texts takes no clicks";
    QTest::mouseClick(small, Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_TRUE(view.isEditing()) << "the trigger does";
    EXPECT_EQ(view.draftTrigger(), QStringLiteral("hi"));

    const QStringList lines = rows[1]->editButton()->shownTextLines();
    ASSERT_EQ(lines.size(), 2) << "at most two lines of text";
    // U+2026 is the ellipsis, which marks the second line as cut.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // The trigger has no line limit: the row is taller than a trigger line and two text lines.
    EXPECT_GT(rows[1]->editButton()->height(), QFontMetrics(Fonts::text(14, QFont::DemiBold)).height() * 3);
}

TEST_F(SnippetsViewTest, PlaceholderShowsOnlyWhileTheTextIsEmpty)
{
    SnippetsView view(store, appearance);
    showActive(view);
    QPlainTextEdit* editor = view.textEditor()->editor();
    // Counts the pixels whose red, green and blue each lie within 10 of the placeholder colour, in
    // the top 30 pixel rows or fewer if the image is shorter. Blended glyph edges may fall outside
    // that range, so the tests ask for more than 20 matches and not for an exact number.
    const auto placeholderPixels = [&] {
        const QImage image = editor->viewport()->grab().toImage();
        // The argument selects the dark variant, so false compares against the light colours the
        // view must be drawn in.
        const QColor tertiary = Theme::inkTertiary().resolved(false);
        int count = 0;
        for (int y = 0; y < std::min(image.height(), 30); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - tertiary.red()) < 10 && std::abs(c.green() - tertiary.green()) < 10
                    && std::abs(c.blue() - tertiary.blue()) < 10)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(placeholderPixels(), 20);
    // A single space or line break already hides the placeholder. This differs from the primary
    // button, which treats a text of spaces as empty.
    for (const QString& text : {QStringLiteral(" "), QStringLiteral("\n")}) {
        view.textEditor()->setText(text);
        EXPECT_EQ(placeholderPixels(), 0) << "hidden by " << text.toStdString();
    }
    view.textEditor()->setText(QString());
    EXPECT_GT(placeholderPixels(), 20);
}

TEST_F(SnippetsViewTest, EditorGrowsWithItsTextWithinItsBounds)
{
    SnippetsView view(store, appearance);
    showActive(view);
    FormTextEditor* editor = view.textEditor();
    EXPECT_EQ(editor->height(), FormTextEditor::kMinHeight);
    // Six repeats end in a line break and so make seven lines, the last one empty. That is enough
    // to pass the minimum height, while the 40 repeats below must stop exactly at the maximum.
    editor->setText(QStringLiteral("line\n").repeated(6));
    QCoreApplication::processEvents();
    EXPECT_GT(editor->height(), FormTextEditor::kMinHeight);
    editor->setText(QStringLiteral("line\n").repeated(40));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->height(), FormTextEditor::kMaxHeight);
}

TEST_F(SnippetsViewTest, TheScreenShowsItsTitleAndTheEditorASlimIndicator)
{
    SnippetsView view(store, appearance);
    showActive(view);
    // The title is looked up by its object name, so renaming that object makes the lookup return
    // null.
    const auto* title = view.frame()->findChild<AdaptiveLabel*>(QStringLiteral("screenTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Snippets");
    // The editor's scroll bar is the slim indicator, without arrow buttons.
    const QList<QPlainTextEdit*> editors = view.findChildren<QPlainTextEdit*>();
    ASSERT_FALSE(editors.isEmpty());
    for (QPlainTextEdit* editor : editors) {
        QScrollBar* bar = editor->verticalScrollBar();
        QStyleOptionSlider option;
        // initFrom also copies the widget's own rectangle, so the test's geometry has to be set
        // after it. The range of 100 with a page step of 10 describes a scrollable bar whatever
        // the editor holds.
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.maximum = 100;
        option.pageStep = 10;
        option.rect = QRect(0, 0, bar->sizeHint().width(), 200);
        // These two parts are the arrow buttons, and a height of 0 means that the style reserves
        // no room for them.
        for (const auto control : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
            EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar).height(), 0);
        EXPECT_LE(bar->sizeHint().width(), 11);
    }
}

TEST_F(SnippetsViewTest, Screenshots)
{
    // Declared before the store built on it, so it is destroyed after that store.
    MemoryDefaultsSuites own;
    PersonalizationStore filled(own);
    filled.upsertSnippet(Snippet{QUuid::createUuid(), QStringLiteral("my address"), QStringLiteral("Anna Kowalczyk\nul. Długa 12\n00-238 Warszawa")});
    filled.upsertSnippet(Snippet{QUuid::createUuid(), QStringLiteral("calendar link"), QStringLiteral("https://cal.example.com/anna/30min")});
    filled.upsertSnippet(Snippet{QUuid::createUuid(), QStringLiteral("paste greeting"),
                                 QStringLiteral("Hi, thanks for reaching out! I'm away until Monday and will answer your message as soon as I'm back.")});
    // Each row shows its trigger in the accent above its text.
    const auto checkRows = [](SnippetsView& view, const QImage& image, const QString& name, bool dark) {
        // Only rows inside the visible area can appear in the image. At least one is required, as
        // the loop below would otherwise check nothing.
        const QList<SnippetRow*> rows = rowsInView(view, view.rows());
        EXPECT_GE(rows.size(), 1) << name.toStdString();
        for (SnippetRow* row : rows) {
            const QRect place = test::placeIn(view, *row);
            test::expectDrawn(image, name,
                              {{place, Theme::accent().resolved(dark), "a trigger", 15},
                               {place, Theme::inkSecondary().resolved(dark), "a text", 15}});
        }
    };
    // The newest snippet comes first, so index 1 is "calendar link", the one opened for editing.
    savePersonalListScreenshots<SnippetsView>(
        QStringLiteral("snippets"), filled, [&](SnippetsView& view) { view.edit(filled.snippets()[1]); }, checkRows);
}

} // namespace
} // namespace zelm
