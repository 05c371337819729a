/*
 * Drives the search field, the option rows and the hover highlight with synthetic input, then
 * checks their state and the pixels they paint. A component usually sits on a Canvas of known
 * colour, and a grabbed pixel is compared with a theme colour, which blend first lays over its
 * backdrop where it is translucent. Geometry and focus are read only after the window has been
 * shown and has processed events or become active, because layout and focus settle then. Each
 * Appearance is declared before the widgets that point to it, so it is destroyed after them.
 */
#include "desktop/hover_row_highlight.h"
#include "desktop/mac_search_field.h"
#include "desktop/popover_option_row.h"
#include "desktop/theme.h"
#include "ui/animations.h"
#include "ui/color.h"
#include "ui/fonts.h"

#include "common/scoped_switches.h"
#include "common/screenshot_folder.h"
#include "common/run_task.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace zelm {
namespace {

// A window with a plain background, so pixels of a component's translucent parts are decidable.
class Canvas : public QWidget {
public:
    // Canvas keeps its own copy of the dark flag and does not follow an Appearance, so a test must
    // give both the same value or the expected colours will not match.
    explicit Canvas(bool dark)
        : m_dark(dark)
    {
        // Passing this installs the layout on the widget, which is what lets add() reach it
        // through layout().
        auto* layout = new QVBoxLayout(this);
        // The margin of 20 leaves bare canvas around the components; the screenshot test probes
        // (4, 4) inside it.
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(4);
    }
    // Adding to the layout makes the canvas the widget's parent, so components created with new
    // are deleted together with the canvas.
    void add(QWidget* widget) { layout()->addWidget(widget); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The temporary painter ends with this statement, so painting is finished before the
        // handler returns.
        QPainter(this).fillRect(rect(), Theme::background().resolved(m_dark));
    }

private:
    bool m_dark;
};

// Lays a translucent colour over an opaque one, channel by channel, and returns an opaque result.
// White with alpha 0.25 over black gives 0.25 in each channel, about 64 of 255.
QColor blend(const QColor& over, const QColor& under)
{
    const qreal a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)), float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

// Compares red, green and blue separately and ignores alpha. The tolerance absorbs rounding in
// blending and painting: the tests pass 1 for flat fills and 3 for the thin border line.
void expectNear(const QColor& actual, const QColor& expected, int tolerance, const char* what)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

// A pixel of `widget` as the window shows it, its parents' background included.
QColor pixelIn(QWidget& widget, QPoint point)
{
    QWidget* window = widget.window();
    // Grabbing the whole window instead of the widget brings the canvas behind translucent parts
    // into the image. The mapped point indexes the image directly, which assumes one image pixel
    // per logical pixel.
    return window->grab().toImage().pixelColor(widget.mapTo(window, point));
}

// Delivers the enter or leave event straight to the widget, without moving the real pointer.
// sendEvent is synchronous, so the hover state can be checked as soon as this returns.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        // The event needs local, window and global positions. It may live on the stack because
        // sendEvent does not take ownership.
        QEnterEvent enter(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &leave);
    }
}

// Switches animations off for the lifetime of the object. Declare it at the top of a test, so that
// it is in force before the widgets are built and outlives them.
class AnimationsOff : public test::ScopedAnimations {
public:
    AnimationsOff()
        : ScopedAnimations(false)
    {
    }
};

// ---- search field ----

TEST(MacSearchField, ClearButtonFollowsTheTextUntrimmed)
{
    Appearance appearance;
    MacSearchField field(QStringLiteral("Search languages…"));
    field.setAppearance(&appearance);
    // No layout manages the field here, so it gets its size by hand: a fixed width and the height
    // it asks for itself.
    field.resize(300, field.sizeHint().height());
    // isVisible() is false for the child of a hidden window, so without this the clear button
    // could never be seen as visible.
    field.show();
    QSignalSpy edits(&field, &MacSearchField::textChanged);

    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("Search languages…"));
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_FALSE(field.clearButton()->isVisible());

    QTest::keyClicks(field.lineEdit(), QStringLiteral(" "));
    EXPECT_EQ(field.text(), QStringLiteral(" ")) << "the field never trims";
    EXPECT_TRUE(field.clearButton()->isVisible());
    QTest::keyClicks(field.lineEdit(), QStringLiteral("pl"));
    // One space and the two letters of "pl" make three edits. This is an ASSERT because last() on
    // the next line needs a non-empty spy.
    ASSERT_EQ(edits.size(), 3) << "every edit is written through at once";
    EXPECT_EQ(edits.last().first().toString(), QStringLiteral(" pl"));

    // Deleting the characters hides the button as well as clicking it does.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    // Three backspaces remove exactly the three characters of " pl", leaving the field empty.
    EXPECT_FALSE(field.clearButton()->isVisible());

    field.setText(QStringLiteral("de"));
    EXPECT_TRUE(field.clearButton()->isVisible());
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field.text(), QStringLiteral("de")) << "Return submits nothing";
}

TEST(MacSearchField, ClearEmptiesTheCallersTextAndKeepsTheFocus)
{
    Appearance appearance;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new MacSearchField(QStringLiteral("Search"));
    field->setAppearance(&appearance);
    layout->addWidget(field);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the focus checks at the
    // end depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The caller's list follows the bound text.
    QStringList all{QStringLiteral("English"), QStringLiteral("German"), QStringLiteral("Polish")};
    QStringList shown = all;
    // Filters the way a caller would: empty text shows every name, other text keeps the names that
    // contain it in any case. It rebuilds the list from scratch on each change, so clearing the
    // field brings back all three names.
    QObject::connect(field, &MacSearchField::textChanged, [&](const QString& text) {
        shown.clear();
        for (const QString& name : all)
            if (text.isEmpty() || name.contains(text, Qt::CaseInsensitive))
                shown.append(name);
    });
    field->lineEdit()->setFocus();
    // Of the three names only "German" contains "ger", so exactly one stays.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ger"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("German")});
    ASSERT_TRUE(field->clearButton()->isVisible());
    // Clicking must go through the same textChanged signal as typing, or the caller's list would
    // stay filtered while the field looks empty.
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(shown, all);
    EXPECT_FALSE(field->clearButton()->isVisible());
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(field->lineEdit()->hasFocus());
}

TEST(MacSearchField, BorderTurnsToTheAccentWhileFocused)
{
    for (bool dark : {false, true}) {
        Appearance appearance;
        appearance.setDark(dark);
        Canvas window(dark);
        auto* field = new MacSearchField(QStringLiteral("Search"));
        field->setAppearance(&appearance);
        auto* other = new QLineEdit;
        window.add(field);
        window.add(other);
        window.resize(360, 160);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Activating the window may have given the focus to the search field, so it is moved away
        // first to start from the unfocused state.
        other->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(field->isFocused());

        // The border's pixel in the middle of the top edge, and one inside the fill.
        const QRect shape = field->fieldRect();
        const QPoint edge(shape.center().x(), shape.top());
        // Four pixels below the top edge lies past the border line, so this point shows the plain
        // fill.
        const QPoint inside(shape.center().x(), shape.top() + 4);
        const QColor card = Theme::card().resolved(dark);
        expectNear(pixelIn(*field, inside), card, 1, "fill");
        // The translucent hairline is blended with the card colour, not with the canvas, because
        // the border is painted over the field's own fill.
        expectNear(pixelIn(*field, edge), blend(Theme::hairline().resolved(dark), card), 3, "hairline while unfocused");

        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(shape.left() + 6, shape.center().y()));
        EXPECT_TRUE(field->isFocused()) << "a click on the padding focuses the text";
        // At opacity 0.65 the border is 65% accent and 35% card.
        expectNear(pixelIn(*field, edge), blend(Theme::accent().withOpacity(0.65).resolved(dark), card), 3, "accent while focused");

        other->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(field->isFocused());
        expectNear(pixelIn(*field, edge), blend(Theme::hairline().resolved(dark), card), 3, "hairline again");
    }
}

// ---- option rows ----

TEST(PopoverOptionRow, CheckMarkOnlyOnTheSelectedRowAndClicksAnywhere)
{
    Appearance appearance;
    Canvas window(false);
    QStringList clicked;
    QList<PopoverOptionRow*> rows;
    // The last label is deliberately long: it must not push its row wider than the others, nor put
    // accent pixels into an unselected row.
    const QStringList labels{QStringLiteral("After 30 seconds"), QStringLiteral("After 1 minute"),
                             QStringLiteral("Never, keep the microphone warm for as long as Zelm runs")};
    for (const QString& label : labels) {
        // Only the second row is created selected. Each callback holds its own copy of the label
        // and appends it to clicked, which records both the row and the order of the clicks.
        auto* row = new PopoverOptionRow(label, label == labels[1], [&clicked, label] { clicked.append(label); });
        row->setAppearance(&appearance);
        rows.append(row);
        window.add(row);
    }
    window.resize(360, 160);
    window.show();
    QCoreApplication::processEvents();

    for (PopoverOptionRow* row : rows) {
        const QImage image = row->grab().toImage();
        // Accent pixels exist only where the check mark is drawn, at the trailing edge.
        int accentPixels = 0;
        // Starting at the image width, one past the last column, lets the first accent pixel found
        // replace it.
        int leftmostAccent = image.width();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Orange, as only the accent is among these colours; the glyph's edges are blended.
                if (c.red() - c.blue() > 60) {
                    ++accentPixels;
                    leftmostAccent = std::min(leftmostAccent, x);
                }
            }
        if (row->isSelected()) {
            // Asking for more than 5 pixels means a few stray blended ones cannot pass for a check
            // mark.
            EXPECT_GT(accentPixels, 5) << row->label().toStdString();
            // The mark must lie within 16 pixels of the trailing padding. For a row 320 wide, its
            // leftmost pixel has to be right of 304 minus kPaddingH.
            EXPECT_GT(leftmostAccent, row->width() - PopoverOptionRow::kPaddingH - 16);
        } else {
            EXPECT_EQ(accentPixels, 0) << row->label().toStdString();
        }
        EXPECT_EQ(row->width(), rows[0]->width()) << "every row fills the width";
    }

    // The empty middle of the selected row, between its text and its check mark.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() - 60, rows[1]->height() / 2));
    // A point just inside the corner shows that the clickable area reaches the row's edges.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(clicked, (QStringList{labels[1], labels[0]}));
    // A click only runs the callback; the row does not change its own selection.
    EXPECT_FALSE(rows[0]->isSelected()) << "the caller rebuilds the rows with the new choice";
}

TEST(PopoverOptionRow, HighlightSwitchesAtOnce)
{
    // Animations are not switched off here, so a highlight that faded would fail the pixel check
    // right after the enter event.
    Appearance appearance;
    Canvas window(false);
    auto* row = new PopoverOptionRow(QStringLiteral("After 1 minute"), false, [] {});
    row->setAppearance(&appearance);
    window.add(row);
    window.resize(300, 80);
    window.show();
    QCoreApplication::processEvents();

    // The probe has to hit a spot without text, since the expected colours are made only of the
    // background and the highlight.
    const QPoint probe(row->width() / 2, 3);
    const QColor background = Theme::background().resolved(false);
    expectNear(pixelIn(*row, probe), background, 1, "clear while not hovered");
    hover(row, true);
    EXPECT_TRUE(row->isHovered());
    // No fade: the very next frame shows the full highlight.
    expectNear(pixelIn(*row, probe), blend(Theme::hairlineSoft().resolved(false), background), 1, "highlight");
    hover(row, false);
    EXPECT_FALSE(row->isHovered());
    expectNear(pixelIn(*row, probe), background, 1, "clear again");
}

// ---- hover highlight ----

TEST(HoverRowHighlight, InsetHighlightThatLeavesTheRowAlone)
{
    AnimationsOff off;
    for (bool dark : {false, true}) {
        Appearance appearance;
        Canvas window(dark);
        auto* row = new QWidget;
        row->setFixedHeight(44);
        row->setAttribute(Qt::WA_TranslucentBackground);
        window.add(row);
        window.resize(300, 100);
        window.show();
        QCoreApplication::processEvents();
        // Geometry and size hint are recorded before the highlight is attached, so the later
        // comparison would reveal any space it took from the row.
        const QRect before = row->geometry();
        const QSize hint = row->sizeHint();

        // The highlight is attached to an existing row. Hover events are still sent to the row
        // itself, and the highlight has to pick them up from there.
        auto* highlight = HoverRowHighlight::apply(row);
        appearance.setDark(dark);
        highlight->setAppearance(&appearance);
        EXPECT_FALSE(highlight->isHovered());
        hover(row, true);
        EXPECT_TRUE(highlight->isHovered());
        // The inset is 8 at the sides and 2 at top and bottom. A row of 260 by 44 gets a highlight
        // of 244 by 40 starting at (8, 2).
        EXPECT_EQ(highlight->highlightRect(), row->rect().adjusted(8, 2, -8, -2));
        // Lets any pending layout request run, so a changed size would show up in the checks that
        // follow.
        QCoreApplication::processEvents();
        EXPECT_EQ(row->geometry(), before) << "the row keeps its size";
        EXPECT_EQ(row->sizeHint(), hint);

        const QImage image = window.grab().toImage();
        // The image covers the whole window, so every probe is offset by the row's position in it.
        const QPoint origin = row->geometry().topLeft();
        const QColor background = Theme::background().resolved(dark);
        const QColor lit = blend(Theme::hairlineSoft().resolved(dark), background);
        const int midY = origin.y() + 22;
        expectNear(image.pixelColor(origin.x() + 150, midY), lit, 1, "middle");
        expectNear(image.pixelColor(origin.x() + 9, midY), lit, 1, "just inside the left inset");
        expectNear(image.pixelColor(origin.x() + 7, midY), background, 1, "8 short of the left edge");
        // With a width of 260 the highlight covers columns 8 to 251, so column 252 is the first
        // one outside.
        expectNear(image.pixelColor(origin.x() + row->width() - 8, midY), background, 1, "8 short of the right edge");
        expectNear(image.pixelColor(origin.x() + 150, origin.y() + 1), background, 1, "2 short of the top");
        expectNear(image.pixelColor(origin.x() + 150, origin.y() + 2), lit, 1, "inside from the third row");
        expectNear(image.pixelColor(origin.x() + 150, origin.y() + 43), background, 1, "2 short of the bottom");

        hover(row, false);
        EXPECT_FALSE(highlight->isHovered());
        expectNear(window.grab().toImage().pixelColor(origin.x() + 150, midY), background, 1, "gone on leaving");
    }
}

TEST(HoverRowHighlight, FadesInAndOutOverAShortEaseOut)
{
    Canvas window(false);
    auto* row = new QWidget;
    row->setFixedHeight(40);
    window.add(row);
    window.show();
    auto* highlight = HoverRowHighlight::apply(row);

    QElapsedTimer clock;
    clock.start();
    hover(row, true);
    // Read before any events are processed, when a fade has barely begun but a plain switch would
    // already be at 1.
    EXPECT_LT(highlight->visibility(), 0.5) << "a fade, not a switch";
    ASSERT_TRUE(test::waitUntil([&] { return highlight->visibility() >= 1.0; }, std::chrono::seconds(5)));
    // The clock started before the enter event, so it covers the whole fade. Only a lower bound is
    // checked, which keeps a slow machine from failing the test.
    EXPECT_GE(clock.elapsed(), 100);

    // A reversal turns back from what is on screen: leaving and coming straight back never
    // drops the highlight to nothing first.
    hover(row, false);
    // No events run between leaving and returning, so the fade-out has had no time to lower the
    // visibility. A fade that restarted from zero would break the exact 1.0 expected next.
    hover(row, true);
    EXPECT_EQ(highlight->visibility(), 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(highlight->visibility(), 1.0);
    hover(row, false);
    // After the reversal a plain leave must still run the fade all the way down to nothing.
    ASSERT_TRUE(test::waitUntil([&] { return highlight->visibility() <= 0.0; }, std::chrono::seconds(5)));
}

TEST(RowComponents, Screenshots)
{
    AnimationsOff off;
    // Loads the fonts before any widget is created, so text is measured and drawn with them.
    Fonts::load();
    for (bool dark : {false, true}) {
        Appearance appearance;
        appearance.setDark(dark);
        Canvas window(dark);
        auto* empty = new MacSearchField(QStringLiteral("Search languages…"));
        empty->setAppearance(&appearance);
        auto* filled = new MacSearchField(QStringLiteral("Search languages…"));
        filled->setAppearance(&appearance);
        filled->setText(QStringLiteral("Engl"));
        window.add(empty);
        window.add(filled);
        // The three rows show the plain, the selected and the hovered state in one picture; the
        // last is hovered through a sent event.
        for (const auto& [label, selected] : {std::pair{"After 30 seconds", false}, {"After 1 minute", true}, {"Never", false}}) {
            auto* row = new PopoverOptionRow(QString::fromUtf8(label), selected, [] {});
            row->setAppearance(&appearance);
            window.add(row);
            if (QString::fromUtf8(label) == QStringLiteral("Never"))
                hover(row, true);
        }
        window.resize(380, 330);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus is set after activation, so the filled field is pictured with its focused border
        // beside the unfocused empty one.
        filled->lineEdit()->setFocus();
        QCoreApplication::processEvents();
        test::saveScreenshot(window, dark ? QStringLiteral("row_components-dark") : QStringLiteral("row_components-light"),
                             {{{4, 4}, Theme::background().resolved(dark), "the canvas"}});
    }
}

} // namespace
} // namespace zelm
