/*
 * Drives the notes screen and its trash sheet as real widgets over a note store kept in a
 * temporary directory, with a fake clock and an in-memory clipboard. The widget tests put notes in
 * the store, build a view, act on it by setters, clicks, keys or accessibility actions, and then
 * read the result from the view, the store or both. Store changes reach a view through the event
 * loop, so a test must call settle() or wait on a condition between a change and a check of what
 * the view shows. Painting is checked by comparing rendered images, and the last test walks the
 * main states of the screen in light and dark.
 */
#include "app/content_view.h"
#include "common/image_difference.h"
#include "common/run_task.h"
#include "common/scoped_time_zone.h"
#include "desktop/fake_dictation_engine.h"
#include "desktop/mac_search_field.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "platform/clipboard/memory_clipboard.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/network/fake_network_path_source.h"
#include "screen_test_support.h"
#include "screens/note_card.h"
#include "screens/note_editor_view.h"
#include "screens/notes_grid.h"
#include "screens/notes_trash_view.h"
#include "screens/notes_view.h"
#include "screens/screen_frame.h"
#include "settings/network_monitor.h"
#include "settings/note_store.h"
#include "ui/fonts.h"
#include "ui/rounded_shadow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace zelm {
namespace {

// A light stand-in for the editor: it shows the text and closes on "Done".
class PlaceholderEditor : public QWidget {
    Q_OBJECT
public:
    // The text is read from the store once, here. A record that is not in the store leaves the
    // editor empty, and later changes to the note do not show.
    PlaceholderEditor(NoteStore& store, qint64 recordId, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("noteEditorPlaceholder"));
        setFixedSize(560, 660);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 16, 18, 16);
        auto* text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setFont(Fonts::text(18));
        if (const std::optional<Note> note = store.note(recordId))
            text->setPlainText(note->content);
        auto* done = new NotesCapsuleButton(QStringLiteral("Done"), NotesCapsuleButton::Kind::done, Appearance::shared(), this);
        // The editor does not close itself: it only passes the click on, and whoever hosts it has
        // to take the sheet away.
        connect(done, &QAbstractButton::clicked, this, &PlaceholderEditor::closeRequested);
        layout->addWidget(done, 0, Qt::AlignRight);
        layout->addWidget(text, 1);
    }

Q_SIGNALS:
    // A signal declared in a .cpp file needs the generated .moc included at the end of that file,
    // or the link fails.
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Base is also the role a plain text edit fills its background with, so the frameless text
        // blends into the rounded panel.
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};



// Keeps the order of the list, so comparing the result checks the sorting as well as which notes
// are there.
QStringList contents(const QList<Note>& notes)
{
    QStringList list;
    for (const Note& n : notes)
        list.append(n.content);
    return list;
}

// Titles come in the order the grid holds its headers, so a test on them also fixes that PINNED
// stands before OTHERS.
QStringList headerTitles(const NotesGrid& grid)
{
    QStringList titles;
    for (const NotesGrid::Header& header : grid.headers())
        titles.append(header.title);
    return titles;
}

// Searches the whole tree under root and compares the full text, case included; the first match
// wins and no match gives null. Rewording a button therefore means changing the tests that look it
// up.
QAbstractButton* buttonNamed(QWidget* root, const QString& text)
{
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Fixture for tests that need a store, a clock and a clipboard; the appearance comes from the base
// class. gtest builds a new fixture for each test, so notes never carry over between tests, only
// between the cases looped over inside one.
class NotesViewTest : public test::ScreenFixture {
protected:
    // The clock starts at noon UTC and stands still until a test moves it, so times can be
    // compared for equality instead of within a margin.
    NotesViewTest()
        : notes(NoteStore::openLocal(dir.filePath(QStringLiteral("notes.sqlite"))))
        , clock(QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC))
    {
    }

    // A note last updated `minutesAgo` before the clock's now.
    Note add(const QString& content, int minutesAgo = 0, bool pinned = false)
    {
        // A larger minutesAgo makes an older note: 10 gives 11:50 when the clock says 12:00. Loops
        // pass their index here to give notes distinct times and so a fixed order, newest first.
        Note note = Note::create(clock.now().addSecs(-60 * minutesAgo));
        note.content = content;
        note.isPinned = pinned;
        // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used
        // in a function that returns one. The note handed back is the one given to insert, and
        // tests find it again by its recordId.
        EXPECT_TRUE(notes->insert(note));
        return note;
    }
    // Writes the deletion time straight to the store, without the view, so `when` may lie in the
    // past to make a note that is due for purging. Only deletedAt changes; the caller's own copy
    // stays as it was, since the note is taken by value.
    Note trash(Note note, const QDateTime& when)
    {
        note.deletedAt = when;
        EXPECT_TRUE(notes->save(note));
        return note;
    }
    // The view comes back hidden, because showing it starts the purge of old trash and some tests
    // need to set things up first. The fixed size keeps columns and the number of cards in view
    // the same from run to run.
    std::unique_ptr<NotesView> makeView()
    {
        auto view = std::make_unique<NotesView>(*notes, clock, appearance, clipboard);
        view->resize(744, 720);
        return view;
    }
    // Handles the events pending now and returns; it does not wait for timers or for work that has
    // yet to finish. Where a test depends on such work, it polls a condition instead.
    void settle() { QCoreApplication::processEvents(); }

    // Must stay declared before the store: members are built in this order, and the store's path
    // is taken from the directory. Destruction runs the other way, so the store goes before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<NoteStore> notes;
    FakeClock clock;
    MemoryClipboard clipboard;
};

// Checks how notes are dealt out to two columns by estimated size, and the bounds of that
// estimate: an empty note still weighs 60, and a very long one stops at 420.
TEST(NoteColumnsTest, SplitsByClampedWeightTiesToTheLeft)
{
    QList<Note> list;
    for (const int length : {10, 10, 500, 10, 10}) {
        Note note;
        note.content = QString(length, QLatin1Char('x'));
        note.colorName = QString::number(list.size() + 1); // a tag to tell them apart
        list.append(note);
    }
    const NoteColumns columns = splitIntoColumns(list);
    const auto tags = [](const QList<Note>& notes) {
        QStringList out;
        for (const Note& n : notes)
            out.append(n.colorName);
        return out;
    };
    // The notes weigh 60, 60, 420, 60 and 60. Note 1 goes left on the tie at zero, note 2 right,
    // and note 3 left on the tie at 60, which makes the left 480. Notes 4 and 5 then both go
    // right, ending at 180.
    EXPECT_EQ(tags(columns.left), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(tags(columns.right), (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5")}));

    // Weights are user-perceived characters: 70 flags are 140 code points but weigh 70.
    EXPECT_EQ(noteColumnWeight(QString()), 60);
    EXPECT_EQ(noteColumnWeight(QStringLiteral("🇵🇱").repeated(70)), 70);
    EXPECT_EQ(noteColumnWeight(QString(5000, QLatin1Char('a'))), 420);
}

// Headers exist only to set pinned notes apart: with nothing pinned there is no title at all, not
// even OTHERS, and with everything pinned only PINNED remains.
TEST_F(NotesViewTest, SectionHeadersFollowWhatIsPinned)
{
    struct Case {
        const char* name;
        QList<bool> pinned;
        QStringList headers;
    };
    const Case cases[] = {
        {"none pinned", {false, false}, {}},
        {"some pinned", {true, false}, {QStringLiteral("PINNED"), QStringLiteral("OTHERS")}},
        {"all pinned", {true, true}, {QStringLiteral("PINNED")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so it is emptied first, trash included; leftovers would
        // change both the headers and the card count.
        for (const Note& n : notes->fetch({NoteTrashFilter::All}))
            notes->remove(n);
        for (qsizetype i = 0; i < c.pinned.size(); ++i)
            add(QStringLiteral("note %1").arg(i), int(i), c.pinned[i]);
        auto view = makeView();
        view->show();
        EXPECT_EQ(headerTitles(*view->grid()), c.headers);
        EXPECT_EQ(view->grid()->cards().size(), c.pinned.size());
        EXPECT_FALSE(view->isShowingEmptyState());
    }
}

// Search ignores case and filters the pinned and the other notes separately. Finding nothing is
// not the same as having no notes: the header and the field must stay, or the user could not
// correct the search.
TEST_F(NotesViewTest, SearchNarrowsBothSectionsAndANoMatchKeepsHeaderAndField)
{
    add(QStringLiteral("Buy milk"), 1, true);
    add(QStringLiteral("Call Anna"), 2, true);
    add(QStringLiteral("milk for the cat"), 3);
    add(QStringLiteral("Garden"), 4);
    auto view = makeView();
    view->show();

    // This search goes in through the line edit as typing would; the later ones use setSearchText,
    // and the last check makes sure that text shows up in the field too.
    view->searchField()->lineEdit()->setText(QStringLiteral("MILK"));
    EXPECT_EQ(contents(view->pinnedNotes()), QStringList{QStringLiteral("Buy milk")});
    EXPECT_EQ(contents(view->otherNotes()), QStringList{QStringLiteral("milk for the cat")});
    EXPECT_EQ(headerTitles(*view->grid()), (QStringList{QStringLiteral("PINNED"), QStringLiteral("OTHERS")}));

    view->setSearchText(QStringLiteral("garden"));
    EXPECT_TRUE(view->pinnedNotes().isEmpty());
    // With no pinned match left, the grid is back to the case of nothing pinned, so OTHERS loses
    // its title as well although Garden is still listed.
    EXPECT_EQ(headerTitles(*view->grid()), QStringList{}); // the pinned section goes with its last match

    view->setSearchText(QStringLiteral("nothing like this"));
    EXPECT_TRUE(view->grid()->cards().isEmpty());
    EXPECT_FALSE(view->isShowingEmptyState());
    EXPECT_TRUE(view->headerRow()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->searchField()->isVisibleTo(view.get()));
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("nothing like this"));
}

// The empty state depends on there being no untrashed notes, whatever the search says. Its own
// trash button appears only once the trash holds something.
TEST_F(NotesViewTest, EmptyStateIgnoresTheSearchAndOffersTheTrash)
{
    auto view = makeView();
    view->setSearchText(QStringLiteral("x"));
    EXPECT_TRUE(view->isShowingEmptyState());
    // The view has not been shown yet, so isVisible() would be false for any child. isHidden()
    // tells whether the button itself was hidden, which is what matters here.
    EXPECT_TRUE(view->emptyTrashButton()->isHidden());
    EXPECT_EQ(view->trashButton()->labelText(), QStringLiteral("Trash"));

    trash(add(QStringLiteral("gone")), clock.now());
    settle();
    EXPECT_TRUE(view->isShowingEmptyState());
    EXPECT_FALSE(view->emptyTrashButton()->isHidden());
    EXPECT_EQ(view->emptyTrashButton()->labelText(), QStringLiteral("Trash · 1"));
    EXPECT_EQ(view->trashButton()->labelText(), QStringLiteral("Trash · 1"));

    view->show();
    add(QStringLiteral("here"));
    settle();
    EXPECT_FALSE(view->isShowingEmptyState()); // a note that does not match the search still counts
    EXPECT_TRUE(view->grid()->cards().isEmpty());
}

// The limit is 30 calendar days in local time: a note trashed exactly 30 days ago stays, and one a
// minute older goes. The zones and dates are picked so that counting in blocks of 24 hours would
// give a different answer.
TEST_F(NotesViewTest, ShowingTheListPurgesNotesTrashedMoreThan30DaysAgo)
{
    struct Case {
        const char* zone;
        // Built before the zone is switched, so only its date and time of day are used; the moment
        // itself is made again below.
        QDateTime now; // local time of the zone
    };
    const Case cases[] = {
        {"UTC", QDateTime(QDate(2025, 3, 7), QTime(12, 0))},
        // 29 and 31 days back lie before the spring change of 30 March (one day was 23 hours long).
        {"Europe/Warsaw", QDateTime(QDate(2025, 4, 20), QTime(0, 30))},
        // The autumn change of 26 October lies in between (one day was 25 hours long).
        {"Europe/Warsaw", QDateTime(QDate(2025, 11, 10), QTime(23, 30))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Has to be in force before any local time below is made, since the zone decides which
        // moment 00:30 stands for.
        test::ScopedTimeZone zone(c.zone);
        const QDateTime now(c.now.date(), c.now.time(), Qt::LocalTime);
        clock.setNow(now);
        const Note keep29 = trash(add(QStringLiteral("29 days")), now.addDays(-29));
        // From 20 April 00:30 in Warsaw, 30 days back is 21 March 00:30, only 719 hours earlier; a
        // 720-hour limit would wrongly keep the note trashed a minute before that. In the autumn
        // case the distance is 721 hours, and a 720-hour limit would wrongly purge this one.
        const Note keepExactly = trash(add(QStringLiteral("30 days")), now.addDays(-30));
        const Note gone31 = trash(add(QStringLiteral("31 days")), now.addDays(-31));
        const Note goneBarely = trash(add(QStringLiteral("30 days and a minute")), now.addDays(-30).addSecs(-60));
        EXPECT_EQ(notes->count(NoteTrashFilter::Trashed), 4);
        // The screen is built to be shown and starts its purge then, so its first read already
        // finds the expired notes gone; when that purge ends is not the test's to know.
        auto view = makeView();
        int changes = 0;
        const auto counted = QObject::connect(notes.get(), &NoteStore::notesChanged, [&] { ++changes; });
        view->show();
        // Wait for the purge to end first and run the event loop second; the other way round, a
        // notice posted at the end of the purge could be missed.
        notes->waitForPurges();
        QCoreApplication::processEvents();
        // The lambda refers to a counter local to this pass while the store lives on, so the
        // connection must end before the counter does. It also keeps the cleanup below out of the
        // count.
        QObject::disconnect(counted);
        EXPECT_EQ(changes, 1) << "one notice for the whole purge";
        EXPECT_TRUE(notes->note(keep29.recordId()));
        EXPECT_TRUE(notes->note(keepExactly.recordId()));
        EXPECT_FALSE(notes->note(gone31.recordId()));
        EXPECT_FALSE(notes->note(goneBarely.recordId()));
        // The view goes before the store is emptied for the next case, so it does not follow those
        // removals.
        view.reset();
        for (const Note& n : notes->fetch({NoteTrashFilter::All}))
            notes->remove(n);
    }
}

// Closing the editor removes notes without any visible text, in the trash or not, and not just the
// one that was open. A note still being dictated is empty as well, and survives only because the
// view is told about it.
TEST_F(NotesViewTest, ClosingTheEditorSweepsBlankNotesButNotOnesStillBeingDictated)
{
    const Note blank = add(QStringLiteral("  \n\t "));
    const Note blankTrashed = trash(add(QString()), clock.now());
    const Note dictating = add(QString());
    const Note kept = add(QStringLiteral(" words "));
    auto view = makeView();
    // Tells the view which records are still receiving text. Without it the dictated note would
    // look like any other blank one and be swept.
    view->setDictationInFlight([&](qint64 record) { return record == dictating.recordId(); });
    test::ScreenFixture::showActive(*view);

    int built = 0;
    view->setEditorFactory([&](qint64, QWidget* parent) {
        // Counts the calls, so that one click is shown to build one editor.
        ++built;
        return new PlaceholderEditor(*notes, kept.recordId(), parent);
    });
    // A click on the card (hit-tested) opens the editor.
    const auto rect = view->grid()->cardRect(kept.recordId());
    ASSERT_TRUE(rect);
    // The rectangle is in the grid's own coordinates, so the click is sent to the grid, which has
    // to work out the card from the position.
    QTest::mouseClick(view->grid(), Qt::LeftButton, {}, rect->center().toPoint());
    ASSERT_TRUE(view->editorSheet());
    EXPECT_EQ(view->editingRecordId(), kept.recordId());
    EXPECT_EQ(built, 1);
    // Escape closes it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The sheet takes a while to close and the sweep comes after it, so the two are waited for
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->editorSheet(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notes->note(blank.recordId()); }, 5000));
    // The blank note's disappearance, waited for above, marks the sweep as done; the remaining
    // checks rely on that and read the store at once.
    EXPECT_FALSE(notes->note(blankTrashed.recordId()));
    EXPECT_TRUE(notes->note(dictating.recordId()));
    EXPECT_TRUE(notes->note(kept.recordId()));
}

// The screen is kept when the user goes to another tab, but what it showed in a sheet is not:
// the editor closes, and its microphone with it.
TEST_F(NotesViewTest, LeavingTheTabClosesTheEditorAndStopsItsMicrophone)
{
    const Note blank = add(QString()); // a blank note starts dictating as the editor shows
    // The deleter posts the deletion instead of running it, so the engine is not destroyed in the
    // middle of one of its own calls when the last holder lets go. It needs an event loop pass to
    // be freed.
    auto engine = std::shared_ptr<test::FakeDictationEngine>(new test::FakeDictationEngine,
                                                             [](test::FakeDictationEngine* e) { e->deleteLater(); });
    FakeNetworkPathSource path;
    NetworkMonitor network(path);
    QPointer<NotesView> notesView;
    QHash<ContentView::Tab, ContentView::ScreenFactory> screens;
    // The view is remembered through a QPointer, which turns null if the view is destroyed. That
    // is how the end of the test can tell a kept screen from a rebuilt one.
    screens[ContentView::Tab::notes] = [&](QWidget* parent) {
        auto* view = new NotesView(*notes, clock, appearance, clipboard, parent);
        // Captures the engine, the network monitor and the clock by reference, so they have to
        // outlive any editor made here.
        view->setEditorFactory([&](qint64 record, QWidget* p) {
            NoteEditorView::Services services;
            services.engine = engine;
            services.network = &network;
            services.appearance = &appearance;
            services.clock = &clock;
            return new NoteEditorView(*notes, record, services, p);
        });
        notesView = view;
        return view;
    };
    // Declared after the engine, the network and the factories, so it is destroyed before them and
    // its screens never outlast what they use.
    ContentView content(screens, &appearance);
    test::ScreenFixture::showActive(content);
    content.selectTab(ContentView::Tab::notes);
    ASSERT_TRUE(notesView);
    notesView->openEditor(blank.recordId());
    ASSERT_TRUE(notesView->editorSheet());
    // The microphone must really be running before the tab changes, or the idle phase checked
    // below would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return engine->phase() == DictationEngine::Phase::listening; }));

    content.selectTab(ContentView::Tab::settings);
    EXPECT_TRUE(test::waitUntil([&] {
        // Deletions asked for with deleteLater can be held back while events are only pumped from
        // a test, so they are delivered by hand on each try.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !notesView->editorSheet() && engine->phase() == DictationEngine::Phase::idle;
    }));
    // Leaving the tab cancels the dictation, and does so once, even though both the tab change and
    // the closing editor could ask for it.
    EXPECT_EQ(engine->cancels, 1);
    EXPECT_TRUE(test::waitUntil([&] { return !notes->note(blank.recordId()); })) << "swept as after any close";

    content.selectTab(ContentView::Tab::notes);
    // The same view object comes back, without the sheet it had open when it was left.
    EXPECT_EQ(content.currentScreen(), notesView.data());
    EXPECT_FALSE(notesView->editorSheet());
}

// The orb button stores a new note first and then opens it, so the factory receives a real record.
// As nothing is written into it, closing the editor removes it again.
TEST_F(NotesViewTest, ANewVoiceNoteOpensInTheEditorAndGoesWhenClosedBlank)
{
    auto view = makeView();
    test::ScreenFixture::showActive(*view);
    EXPECT_TRUE(view->isShowingEmptyState());
    qint64 opened = 0;
    view->setEditorFactory([&](qint64 record, QWidget* parent) {
        opened = record;
        return new PlaceholderEditor(*notes, record, parent);
    });
    view->orbButton()->click();
    // Zero means that the factory was never called; the lookups below need a real id.
    ASSERT_NE(opened, 0);
    const std::optional<Note> created = notes->note(opened);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->colorName, QStringLiteral("mist"));
    EXPECT_EQ(created->createdAt, clock.now());
    EXPECT_FALSE(created->isPinned);
    ASSERT_TRUE(view->editorSheet());
    // The editor's own close button.
    buttonNamed(view->editorSheet(), QStringLiteral("Done"))->click();
    // The note goes through the same sweep as after any other close, some time after the click,
    // hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notes->note(opened); }, 5000));
}

// The orb button's glow is kept from frame to frame; over the notes it lies on, it must come out
// as the glow painted there directly, through every change of its look.
TEST_F(NotesViewTest, TheOrbButtonsKeptGlowIsTheGlowPaintedInPlace)
{
    QWidget window;
    auto* button = new NotesOrbButton(appearance, &window);
    // Only the button's own painting is compared. Its children are hidden, and render() is called
    // below without flags, so neither they nor a window background get into the image.
    for (QWidget* child : button->findChildren<QWidget*>())
        child->hide();
    test::ScreenFixture::showActive(window);
    QImage under(button->size(), QImage::Format_ARGB32_Premultiplied);
    // The backdrop changes from pixel to pixel, so a glow that is blended wrongly or lands a pixel
    // off cannot match by chance, as it might over a flat colour.
    for (int y = 0; y < under.height(); ++y)
        for (int x = 0; x < under.width(); ++x)
            under.setPixel(x, y, qRgb(40 + x, 250 - y, (x * y) % 256));
    struct Look {
        bool dark, down, focus;
    };
    // The order matters, because a kept glow can only be stale after a change. Single steps change
    // just the press, just the appearance or just the focus, and the last look repeats the first
    // to catch one that was not renewed.
    for (const Look look : {Look{false, false, false}, Look{false, true, false}, Look{true, true, false}, Look{true, false, true},
                            Look{false, false, true}, Look{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << look.dark << look.down << look.focus);
        appearance.setDark(look.dark);
        button->setDown(look.down);
        if (look.focus)
            button->setFocus(Qt::TabFocusReason);
        else
            button->clearFocus();
        ASSERT_EQ(button->hasFocus(), look.focus);
        QImage drawn = under.copy();
        button->render(&drawn, QPoint(), QRegion(), {});
        QImage expected = under.copy();
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the comparison reads it.
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            // Pressing the button weakens the glow from 0.35 to 0.22 opacity, and the accent
            // colour differs between light and dark, so a change in either needs a new glow.
            const QColor glow = Theme::accent().withOpacity(look.down ? 0.22 : 0.35).resolved(look.dark);
            RoundedShadow::paint(p, QRectF(button->orbRect()), NotesOrbButton::kOrbSize / 2.0, NotesOrbButton::kShadowRadius,
                                 QPointF(0, NotesOrbButton::kShadowOffsetY), glow);
            if (look.focus) {
                // The focus ring goes on after the glow and lies three pixels outside the orb; in
                // the other order the glow would tint it.
                p.setPen(QPen(Theme::accent().withOpacity(0.6).resolved(look.dark), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(button->orbRect()).adjusted(-3, -3, 3, 3));
            }
        }
        EXPECT_EQ(drawn, expected);
        // Two untouched images would be equal as well, so this makes sure that something was
        // painted.
        EXPECT_NE(drawn, under);
    }
}

// The card menu is drawn in the app's look: the card colour of the appearance, not the stock menu.
TEST_F(NotesViewTest, TheCardMenuTakesTheAppsLookInBothAppearances)
{
    const Note note = add(QStringLiteral("a note"), 10);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        appearance.setDark(dark);
        auto view = makeView();
        // Declared after the view so that it is destroyed first. A view that held the menu as a
        // child and went first would delete it too, and this pointer would then delete it a second
        // time.
        std::unique_ptr<QMenu> menu(view->makeContextMenu(note, view.get()));
        // popup() returns at once, whereas exec() would block the test until the menu was closed.
        menu->popup(view->mapToGlobal(QPoint(40, 40)));
        QCoreApplication::processEvents();
        const QImage image = menu->grab().toImage();
        ASSERT_FALSE(image.isNull());
        // Right of the entries' texts, halfway down the first one.
        const QColor sample = image.pixelColor(image.width() - 8, 20);
        const QColor card = Theme::card().resolved(dark);
        EXPECT_NEAR(sample.red(), card.red(), 12);
        EXPECT_NEAR(sample.green(), card.green(), 12);
        EXPECT_NEAR(sample.blue(), card.blue(), 12);
        test::saveScreenshot(*menu, dark ? QStringLiteral("notes_card_menu_dark") : QStringLiteral("notes_card_menu_light"));
        menu->hide();
    }
}

// Pinning and trashing are not edits: both must leave updatedAt alone, or the card would jump in
// the order and show a wrong date.
TEST_F(NotesViewTest, PinAndTrashKeepTheDateAndMoveTheCard)
{
    const Note older = add(QStringLiteral("older"), 10);
    const Note newer = add(QStringLiteral("newer"), 5);
    auto view = makeView();
    QPointer<QMenu> menu = view->makeContextMenu(older, view.get());
    QStringList entries;
    for (QAction* action : menu->actions())
        entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Pin"), QStringLiteral("Copy text"), QStringLiteral("Share"),
                                    QStringLiteral("-"), QStringLiteral("Move to Trash")}));
    // Triggers the first entry, which the list above has just shown to be Pin, without opening the
    // menu.
    menu->actions().constFirst()->trigger();
    delete menu;
    settle();
    EXPECT_EQ(contents(view->pinnedNotes()), QStringList{QStringLiteral("older")});
    EXPECT_EQ(notes->note(older.recordId())->updatedAt, older.updatedAt);
    // The note is read again from the store because the label follows the note passed in; the
    // local copy of `older` is still unpinned and would give Pin.
    EXPECT_EQ(view->makeContextMenu(*notes->note(older.recordId()), view.get())->actions().constFirst()->text(),
              QStringLiteral("Unpin"));

    view->copyText(newer);
    EXPECT_EQ(clipboard.text(), QStringLiteral("newer"));

    // Moves the clock to 12:01, so that a deletion time can be told apart from the time of
    // creation and from the note's updatedAt of 11:55.
    clock.advanceMs(60'000);
    view->moveToTrash(newer);
    settle();
    const std::optional<Note> trashed = notes->note(newer.recordId());
    ASSERT_TRUE(trashed && trashed->deletedAt);
    EXPECT_EQ(*trashed->deletedAt, clock.now());
    EXPECT_EQ(trashed->updatedAt, newer.updatedAt);
    EXPECT_TRUE(view->otherNotes().isEmpty());
    EXPECT_EQ(view->trashButton()->labelText(), QStringLiteral("Trash · 1"));
}

// Laying out text is costly, so the grid does it only for cards near the view and works with
// provisional places further down. Replacing those with real ones must never shift a card that is
// already in view.
TEST_F(NotesViewTest, OnlyCardsWithinReachAreLaidOutAndNothingInViewMovesWhileScrolling)
{
    // Lengths cycle through 1 to 40 repeats with up to two extra lines, and every seventh note is
    // pinned, so heights vary widely in both sections and a wrongly guessed height is likely to
    // show.
    for (int i = 0; i < 200; ++i)
        add(QStringLiteral("note %1 ").arg(i).repeated(i % 40 + 1) + QStringLiteral("\nlast line").repeated(i % 3), i,
            i % 7 == 0);
    auto view = makeView();
    view->show();
    settle();
    NotesGrid* grid = view->grid();
    QScrollBar* bar = view->frame()->scrollArea()->verticalScrollBar();
    // The rest of the library follows its first page.
    ASSERT_TRUE(test::waitUntil([&] { return grid->cards().size() == 200; }));
    // An ASSERT inside a lambda returns from the lambda only; after a failure here the test goes
    // on, though it is already marked as failed.
    const auto checkReach = [&] {
        // Every card from the top to a screenful below the view has its own height; none below.
        const qreal limit = grid->visibleArea().bottom() + NotesGrid::kScreenful;
        for (const NotesGrid::Card& card : grid->cards()) {
            if (card.rect.top() < limit) {
                ASSERT_TRUE(card.laidOut);
                // The height is worked out again from the note and the card's width, so a
                // provisional or outdated height does not pass.
                ASSERT_EQ(card.rect.height(), NoteCard::layout(card.note, card.rect.width()).height);
            }
            ASSERT_LE(card.rect.right(), grid->width());
        }
    };
    checkReach();
    const qsizetype laidOut = grid->cache().size();
    // Fewer than 60 of the 200 cards may have been laid out before any scrolling; more would mean
    // that work is done for cards far out of reach.
    EXPECT_LT(laidOut, 60);

    // Step by step to the bottom: the cards in view stay where they are as the next ones are laid out.
    int steps = 0;
    // The maximum can move while cards below get their real heights, so the loop reads it anew
    // each time, and the cap of 1000 steps keeps a bar that never arrives from hanging the test.
    while (bar->value() < bar->maximum() && steps++ < 1000) {
        // Rectangles are noted by record before the scroll. They are in grid coordinates, so
        // scrolling alone does not alter them and any difference afterwards is a real move.
        QHash<qint64, QRectF> inView;
        for (const NotesGrid::Card& card : grid->cards()) {
            if (card.rect.intersects(grid->visibleArea()))
                inView.insert(card.note.recordId(), card.rect);
        }
        bar->setValue(bar->value() + 90);
        settle();
        for (const NotesGrid::Card& card : grid->cards()) {
            if (inView.contains(card.note.recordId())) {
                ASSERT_EQ(card.rect, inView.value(card.note.recordId())) << "moved at step " << steps;
            }
        }
        checkReach();
    }
    // One entry per note: the walk to the bottom laid out the whole library and left no second
    // entry for any card.
    EXPECT_EQ(grid->cache().size(), 200);

    // Back at the top a search and its end lay nothing out again.
    bar->setValue(0);
    // The numbers of 111 of the 200 notes start with 1 (1, 10 to 19 and 100 to 199), so the search
    // drops part of the cards and clearing it has to bring them back.
    view->setSearchText(QStringLiteral("note 1"));
    EXPECT_LT(grid->cards().size(), 200);
    view->setSearchText(QString());
    settle();
    EXPECT_EQ(grid->cards().size(), 200);
    EXPECT_EQ(grid->cache().size(), 200);
    for (const NotesGrid::Card& card : grid->cards())
        EXPECT_LE(NoteCard::layout(card.note, card.rect.width()).lines.size(), NoteCard::kMaxLines);
}

// When only a strip is repainted, the grid may skip cards outside it, but not one whose shadow or
// edge reaches in. The strips are therefore compared with the same places in a picture of the
// whole grid.
TEST_F(NotesViewTest, APartOfTheGridPaintsWhatTheWholeGridPaintsThere)
{
    // Cards of unequal heights in two sections, so the columns' cards end at different heights.
    for (int i = 0; i < 80; ++i)
        add(QStringLiteral("card %1 ").arg(i).repeated(i % 9 + 1), i, i % 13 == 0);
    auto view = makeView();
    view->show();
    settle();
    NotesGrid* grid = view->grid();
    ASSERT_TRUE(test::waitUntil([&] { return grid->cards().size() == 80; }));
    // Both pictures use the same pixel format, so the comparison sees painting differences and not
    // conversion ones.
    const QImage whole = grid->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = whole.devicePixelRatio();
    // Strips across card edges, a shadow's reach below and above cards, a header, one column.
    const int w = grid->width();
    for (const QRect& part : {QRect(0, 0, w, 40), QRect(0, 95, w, 30), QRect(w / 2, 300, w / 2, 7), QRect(0, 611, w / 3, 90),
                              QRect(0, 900, w, 3)}) {
        SCOPED_TRACE(testing::Message() << "part " << part.x() << "," << part.y() << " " << part.width() << "x" << part.height());
        // The canvas is as large as the whole picture and starts out transparent, so the strip can
        // be drawn at its own place and anything left unpainted shows as a difference.
        QImage drawn(whole.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(dpr);
        drawn.fill(Qt::transparent);
        // Source region and target offset name the same spot; with an offset of zero the strip
        // would land in the top corner and the comparison would look at the wrong pixels.
        grid->render(&drawn, part.topLeft(), QRegion(part), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // Strips are given in logical pixels and images are cut in device pixels: at a ratio of 2,
        // a strip from y 95 with height 30 becomes one from y 190 with height 60.
        const QRect pixels((QRectF(part).topLeft() * dpr).toPoint(), (QSizeF(part.size()) * dpr).toSize());
        // Shadows stretched from a small blur may round a level apart where a clip cuts them.
        EXPECT_LE(test::largestDifference(drawn.copy(pixels), whole.copy(pixels)), 2);
    }
}

// Cards have to reach assistive tools as list items although only those in view are offered.
// Names, positions, actions, keyboard focus and the fate of an item whose card leaves are checked
// in turn on one view.
TEST_F(NotesViewTest, CardsInViewAreAccessibleListItemsThatOpen)
{
    for (int i = 0; i < 60; ++i)
        add(QStringLiteral("Note number %1\n\nwith   a second paragraph").arg(i), i, i == 0);
    auto view = makeView();
    qint64 opened = 0;
    // Returns no editor, as only the record that was asked for matters here; the view has to cope
    // with that.
    view->setEditorFactory([&opened](qint64 recordId, QWidget*) {
        opened = recordId;
        return nullptr;
    });
    view->show();
    settle();
    NotesGrid* grid = view->grid();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The cards in view, not the sixty.
    const int shown = list->childCount();
    EXPECT_GT(shown, 2);
    EXPECT_LT(shown, 30);

    QAccessibleInterface* first = list->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    // Line breaks and runs of spaces are folded into single spaces, so the name reads as one line.
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Note number 0 with a second paragraph"));
    EXPECT_EQ(first->text(QAccessible::Description), QStringLiteral("Pinned, ") + NoteCard::dateText(clock.now()));
    EXPECT_EQ(list->indexOfChild(first), 0);
    EXPECT_EQ(list->child(0), first); // one object per card
    // Accessible rectangles and childAt() both use screen coordinates, so the centre can be passed
    // on without mapping.
    const QRect rect = first->rect();
    EXPECT_EQ(list->childAt(rect.center().x(), rect.center().y()), first);
    ASSERT_NE(first->actionInterface(), nullptr);
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, grid->paintedItemKeys().constFirst());

    // The keyboard walks the cards, from the pinned one down into the others; the focused child
    // follows it.
    test::ScreenFixture::showActive(*view);
    // Arriving by Tab selects the first card by itself, which gives the arrow keys a place to
    // start from.
    grid->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(grid->selectedRecordId(), grid->paintedItemKeys().constFirst());
    // Note 0 is alone in the pinned section, so Down leads into the other notes at note 1, top of
    // the left column. Note 2 heads the right column, which is where Right goes next.
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("Note number 1 with a second paragraph"));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("Note number 2 with a second paragraph"));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(opened, grid->selectedRecordId());

    // Scrolled down, other cards are the children; the first is no longer among them.
    view->frame()->scrollArea()->verticalScrollBar()->setValue(1500);
    settle();
    EXPECT_EQ(list->indexOfChild(first), -1);
    // The item that was scrolled away is still asked for its name here: leaving the view takes it
    // off the list but does not end the object.
    EXPECT_NE(list->child(0)->text(QAccessible::Name), first->text(QAccessible::Name));

    // A note that goes leaves an object that says so.
    QAccessibleInterface* doomed = list->child(0);
    // The first painted key belongs to the list's first child, so this removes the very note whose
    // item is held above.
    notes->remove(*notes->note(grid->paintedItemKeys().constFirst()));
    settle();
    // Assistive tools may hold on to an item for longer than its note exists, so the item has to
    // stay callable and report itself as invalid.
    EXPECT_TRUE(doomed->state().invalid);
    EXPECT_EQ(list->indexOfChild(doomed), -1);
}

// Adds nothing to the fixture; the type of its own gives the trash tests a separate suite name to
// run or filter by.
class NotesTrashViewTest : public NotesViewTest {};

// The text and colour depend on the number of days alone: danger starts at 5 days, 1 takes the
// singular, and 0 has words of its own. A note trashed this moment has the full 30 days.
TEST_F(NotesTrashViewTest, DaysLeftTextsAndColours)
{
    struct Case {
        int days;
        const char* text;
        bool danger;
    };
    const Case cases[] = {{30, "30 days left", false}, {6, "6 days left", false}, {5, "5 days left", true},
                          {1, "1 day left", true},    {0, "Deleting soon", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(NotesTrashView::daysLeftText(c.days), QString::fromUtf8(c.text));
        // Danger is the same colour in light and dark, so it is paired with itself to compare with
        // an adaptive colour.
        const AdaptiveColor expected = c.danger ? AdaptiveColor{Theme::danger(), Theme::danger()} : Theme::inkTertiary();
        EXPECT_EQ(NotesTrashView::daysLeftColor(c.days), expected);
    }
    Note today = trash(add(QStringLiteral("today")), clock.now());
    EXPECT_EQ(today.daysUntilPurge(clock), 30);
}

// Emptying the trash goes through a question that names the count, in the singular for one note.
// Notes outside the trash must come through untouched.
TEST_F(NotesTrashViewTest, EmptyTrashAsksWithTheCountAndDeletesEveryTrashedNote)
{
    EXPECT_EQ(NotesTrashView::emptyConfirmationMessage(1), QStringLiteral("This permanently deletes 1 note. This cannot be undone."));
    EXPECT_EQ(NotesTrashView::emptyConfirmationMessage(3), QStringLiteral("This permanently deletes 3 notes. This cannot be undone."));

    const Note active = add(QStringLiteral("active"));
    for (int i = 0; i < 3; ++i)
        trash(add(QStringLiteral("trashed %1").arg(i), i), clock.now());
    QWidget window;
    window.resize(744, 720);
    NotesTrashView trashView(*notes, clock, appearance, &window);
    test::ScreenFixture::showActive(window);
    // Newest first by updatedAt.
    EXPECT_EQ(contents(trashView.trashedNotes()),
              (QStringList{QStringLiteral("trashed 0"), QStringLiteral("trashed 1"), QStringLiteral("trashed 2")}));
    EXPECT_FALSE(trashView.emptyTrashButton()->isHidden());

    // Cancel has to come first: the second round needs trashed notes to be there still, so that
    // the button can ask again.
    for (const char* answer : {"Cancel", "Delete All Forever"}) {
        trashView.emptyTrashButton()->click();
        // The QPointer turns null when the overlay is deleted, and the wait below uses that as the
        // sign that the question is really gone.
        QPointer<SheetOverlay> alert = trashView.confirmation();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->findChildren<QWidget*>().size() > 0);
        buttonNamed(alert, QString::fromUtf8(answer))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alert; }, 5000));
    }
    settle();
    EXPECT_EQ(notes->count(NoteTrashFilter::Trashed), 0);
    EXPECT_TRUE(notes->note(active.recordId()));
    EXPECT_TRUE(trashView.emptyTrashButton()->isHidden());
    EXPECT_FALSE(trashView.emptyState()->isHidden());
}

TEST_F(NotesTrashViewTest, RestoreKeepsTheDateAndDeleteForeverDeletes)
{
    const Note a = trash(add(QStringLiteral("a"), 3), clock.now());
    const Note b = trash(add(QStringLiteral("b"), 1), clock.now());
    QWidget window;
    window.resize(744, 720);
    NotesTrashView trashView(*notes, clock, appearance, &window);
    test::ScreenFixture::showActive(window);
    // A copy of the rows as first laid out, with `b` on top since it is the newer note. Both
    // clicks use these rectangles, which works because the lower row is taken away first and the
    // top one stays in place.
    const QList<NotesTrashList::Row> rows = trashView.list()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].note.content, QStringLiteral("b"));
    // Clicks land on the painted buttons.
    QTest::mouseClick(trashView.list(), Qt::LeftButton, {}, rows[1].restoreRect.center().toPoint());
    const std::optional<Note> restored = notes->note(a.recordId());
    ASSERT_TRUE(restored);
    // Restoring clears deletedAt and nothing about the date, so the note returns to its old place
    // in the list and not to the top.
    EXPECT_FALSE(restored->deletedAt);
    EXPECT_EQ(restored->updatedAt, a.updatedAt);
    QTest::mouseClick(trashView.list(), Qt::LeftButton, {}, rows[0].deleteRect.center().toPoint());
    EXPECT_FALSE(notes->note(b.recordId()));
    settle();
    EXPECT_FALSE(trashView.emptyState()->isHidden());
    EXPECT_TRUE(trashView.retentionText()->isHidden() || trashView.scrollArea()->isHidden());
}

// The buttons in a row are painted, so screen readers get them as named actions on the row. Using
// an action must change the store just as a click does.
TEST_F(NotesTrashViewTest, RowsAreAccessibleWithRestoreAndDeleteForever)
{
    // Trashed 26 days ago out of the 30 allowed, which gives the 4 days left expected below.
    const Note kept = trash(add(QStringLiteral("kept\nfor later"), 3), clock.now().addDays(-26));
    const Note dropped = trash(add(QStringLiteral("dropped"), 1), clock.now());
    QWidget window;
    window.resize(744, 720);
    NotesTrashView trashView(*notes, clock, appearance, &window);
    test::ScreenFixture::showActive(window);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(trashView.list());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* first = list->child(0);
    QAccessibleInterface* second = list->child(1);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("dropped"));
    EXPECT_EQ(first->text(QAccessible::Description), QStringLiteral("30 days left"));
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("kept for later"));
    EXPECT_EQ(second->text(QAccessible::Description), QStringLiteral("4 days left"));
    EXPECT_EQ(first->actionInterface()->actionNames(), (QStringList{QStringLiteral("Restore"), QStringLiteral("Delete forever")}));

    second->actionInterface()->doAction(QStringLiteral("Restore"));
    // Checked with ASSERT because the next line dereferences the note, which must not be attempted
    // if it was deleted instead of restored.
    ASSERT_TRUE(notes->note(kept.recordId()));
    EXPECT_FALSE(notes->note(kept.recordId())->deletedAt);
    first->actionInterface()->doAction(QStringLiteral("Delete forever"));
    EXPECT_FALSE(notes->note(dropped.recordId()));
    settle();
    EXPECT_EQ(list->childCount(), 0);
}

// Takes pictures of the list, a search, the trash, the empty screen and a long list halfway down,
// in light and dark. Each is also probed for colours that have to be there, so a blank or
// half-drawn screen fails instead of just being saved.
TEST_F(NotesViewTest, Screenshots)
{
    // Seven colours for seven texts, paired by index in the first loop; a text added below needs a
    // colour here as well.
    const QStringList colours{QStringLiteral("peach"), QStringLiteral("mist"), QStringLiteral("sky"), QStringLiteral("butter"),
                              QStringLiteral("mint"), QStringLiteral("lilac"), QStringLiteral("rose")};
    const QStringList texts{
        QStringLiteral("Groceries: oat milk, lemons, basil, the good bread from the corner bakery"),
        QStringLiteral("Call the dentist about Thursday"),
        QStringLiteral("Idea for the talk: start with the story about the lighthouse keeper who wrote every storm into a "
                       "ledger, then turn it into why we keep notes at all. Keep it under ten minutes, end on a question."),
        QStringLiteral("Book club — chapters 4 to 7"),
        QStringLiteral("Gift ideas\n• a plant for Mia\n• headphones\n• the blue scarf"),
        QStringLiteral("Flight lands 18:40, gate B"),
        QStringLiteral("Remember: water the garden"),
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Notes lie 90 minutes apart, from 12:00 back to 03:00 the same day, and the first and the
        // fourth are pinned so that both sections show.
        Note note = add(texts[i], int(i) * 90, i == 0 || i == 3);
        note.colorName = colours[i];
        notes->save(note);
    }
    trash(add(QStringLiteral("Old shopping list: eggs, flour"), 2000), clock.now().addDays(-3));
    // Has 4 days left, which puts its text in the danger colour that the trash picture is searched
    // for below.
    trash(add(QStringLiteral("Draft reply to the landlord"), 3000), clock.now().addDays(-26));
    // The screen's title, and each card wholly in view on its own colour with its text in the ink.
    const auto expectNotes = [](NotesView& view, const QImage& image, const QString& name, bool dark) {
        test::expectScreenBackground(image, name, view, *view.frame(), dark);
        // Only what lies wholly inside the viewport is checked. Halfway down the long list the
        // title has been scrolled away, and cut-off cards have no reliable centre to sample.
        const QRect viewport = test::placeIn(view, *view.frame()->scrollArea()->viewport());
        if (const QRect title = test::placeIn(view, *view.headerRow()); viewport.contains(title))
            test::expectDrawn(image, name, {{title, Theme::ink().resolved(dark), "the title", 60}});
        // Card rectangles are relative to the grid, which moves as the view scrolls, so they are
        // shifted by the grid's current place to find them in the picture.
        const QPoint grid = test::placeIn(view, *view.grid()).topLeft();
        int inView = 0;
        for (const NotesGrid::Card& card : view.grid()->cards()) {
            const QRect place = card.rect.toAlignedRect().translated(grid);
            if (!card.laidOut || !viewport.contains(place))
                continue;
            ++inView;
            const QColor fill = card.note.color().color().resolved(dark);
            // Samples six pixels in from the left edge at half height, a spot expected to show the
            // plain fill clear of the text.
            test::expectPixels(image, name, {{{place.left() + 6, place.center().y()}, fill, "a card's colour"}});
            test::expectDrawn(image, name,
                              {{place, test::over(Theme::ink().withOpacity(0.9).resolved(dark), fill), "a card's text", 15}});
        }
        // Without a lower limit, a picture with no cards in view would pass the loop unchecked.
        EXPECT_GE(inView, 2) << name.toStdString();
    };
    for (const bool dark : {false, true}) {
        appearance.setDark(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto view = makeView();
        view->show();
        settle();
        QString name = QStringLiteral("notes-list") + suffix;
        expectNotes(*view, test::saveScreenshot(*view, name), name, dark);
        view->setSearchText(QStringLiteral("the"));
        name = QStringLiteral("notes-search") + suffix;
        expectNotes(*view, test::saveScreenshot(*view, name), name, dark);
        view->setSearchText(QString());
        view->showTrash();
        // Leaves the sheet time to come to rest, so the picture does not catch it on its way in.
        QTest::qWait(400);
        // The sheet dims the screen; its Done button is on the accent, a note about to go counts
        // its days in the danger colour.
        name = QStringLiteral("notes-trash") + suffix;
        // Inside this loop the name hides the fixture's trash() method.
        const QImage trash = test::saveScreenshot(*view, name);
        EXPECT_LT(trash.pixelColor(4, 4).lightness(), Theme::backgroundGradient().start.resolved(dark).lightness())
            << name.toStdString();
        auto* trashView = qobject_cast<NotesTrashView*>(view->trashSheet()->content());
        ASSERT_TRUE(trashView);
        const QRect done = test::placeIn(*view, *trashView->doneButton());
        test::expectPixels(trash, name, {{{done.left() + 12, done.center().y()}, Theme::accent().resolved(dark), "Done", 24}});
        test::expectDrawn(trash, name, {{test::placeIn(*view, *trashView->list()), Theme::danger(), "the days left", 15, 30}});
        view.reset();
    }
    // Makes a new view for each appearance, and prepares it before the picture is taken; the
    // checks then run on the same view, so positions read from it match the picture.
    const auto shootBothAppearances = [&](const QString& name, const std::function<void(NotesView&)>& prepare,
                                          const std::function<void(NotesView&, const QImage&, const QString&, bool)>& expect) {
        for (const bool dark : {false, true}) {
            appearance.setDark(dark);
            auto view = makeView();
            view->show();
            settle();
            prepare(*view);
            const QString shot = name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
            expect(*view, test::saveScreenshot(*view, shot), shot, dark);
        }
    };
    // Only untrashed notes are removed. The two trashed ones stay, so the pictures show the empty
    // state as it looks with something in the trash.
    for (const Note& n : notes->fetch({NoteTrashFilter::NotTrashed}))
        notes->remove(n);
    shootBothAppearances(
        QStringLiteral("notes-empty"), [](NotesView&) {},
        [](NotesView& view, const QImage& image, const QString& name, bool dark) {
            test::expectScreenBackground(image, name, view, *view.frame(), dark);
            ASSERT_TRUE(view.emptyState()->isVisible());
            test::expectDrawn(image, name,
                              {{test::placeIn(view, *view.emptyState()), Theme::ink().resolved(dark), "the empty state's title", 15}});
        });
    // A long list, halfway down.
    for (int i = 0; i < 400; ++i) {
        // Texts come one to three times over and the times run back 7 minutes a note, nearly two
        // days in all; every 45th note is pinned, nine of the 400.
        Note note = add(texts[i % texts.size()].repeated(1 + i % 3), i * 7, i % 45 == 0);
        // Stepping by 3 through seven colours still reaches each of them, but neighbouring notes
        // no longer follow the palette's order.
        note.colorName = colours[(i * 3) % colours.size()];
        notes->save(note);
    }
    shootBothAppearances(
        QStringLiteral("notes-many-midscroll"),
        [this](NotesView& view) {
            QScrollBar* bar = view.frame()->scrollArea()->verticalScrollBar();
            // Goes 10,000 pixels down in 40 steps and settles after each, because a scroll bar
            // stops at its current maximum and the grid lays out new cards as they come within
            // reach.
            for (int step = 0; step < 40; ++step) {
                bar->setValue(bar->value() + 250);
                settle();
            }
        },
        expectNotes);
}

} // namespace
} // namespace zelm

#include "notes_view_test.moc"
