/*
 * Exercises the note editor against a real store in a temporary SQLite file, with a fake dictation
 * engine, network path and clock. A test adds a note, opens an editor on it, drives it by its mode
 * methods or by key presses, and reads the note back after flushing pending writes. Dates can be
 * compared exactly because tests move the clock by hand. Much of the care goes into lifetimes: the
 * editor may be handed to a sheet overlay, or closed while the engine is still finishing a text.
 */
#include "common/run_task.h"
#include "desktop/fading_text_line.h"
#include "desktop/fake_dictation_engine.h"
#include "desktop/sheet_overlay.h"
#include "desktop/theme.h"
#include "platform/clock/clock.h"
#include "platform/clock/fake_clock.h"
#include "platform/network/fake_network_path_source.h"
#include "platform/network/network_path_source.h"
#include "screen_test_support.h"
#include "screens/note_editor_view.h"
#include "settings/network_monitor.h"
#include "settings/note_store.h"
#include "ui/animations.h"
#include "ui/symbol_button.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrlQuery>

namespace zelm {
namespace {

using test::FakeDictationEngine;
using Phase = DictationEngine::Phase;

// Six days before the fake clock's start, so a date stamped from the clock cannot be mistaken for
// the creation date.
const QDateTime kCreated(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

class NoteEditorTest : public test::ScreenFixture {
protected:
    // The network monitor takes the path source, which is declared above it and therefore already
    // exists. The store is opened in the body, once the temporary directory is there.
    NoteEditorTest()
        : network(path)
    {
        store = NoteStore::openLocal(dir.filePath(QStringLiteral("notes.sqlite")));
        EXPECT_TRUE(store);
    }
    // The editor goes first, while the store it may still write to is open. The engine's deleter
    // only queues the deletion, so the queue has to be run here by hand.
    ~NoteEditorTest() override
    {
        editor.reset();
        engine.reset();
        // The engine is let go on the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The content decides how the editor will open: blank text starts a dictation, anything else
    // opens in keyboard mode.
    qint64 addNote(const QString& content)
    {
        Note note = Note::create(kCreated);
        note.content = content;
        EXPECT_TRUE(store->insert(note));
        return note.recordId();
    }

    // Replaces the previous editor and engine, so a reference from an earlier call must not be
    // used afterwards. The new engine's counters and settings start afresh.
    NoteEditorView& open(qint64 recordId)
    {
        // Deletion is deferred because the last reference may be dropped inside one of the
        // engine's own calls, where deleting it at once would pull the object away from under the
        // running code.
        engine = std::shared_ptr<FakeDictationEngine>(new FakeDictationEngine,
                                                       [](FakeDictationEngine* e) { e->deleteLater(); });
        NoteEditorView::Services services;
        services.engine = engine;
        services.network = &network;
        services.appearance = &appearance;
        services.clock = &clock;
        // Records the address instead of starting a mail program, and reports success to the
        // editor.
        services.openUrl = [this](const QUrl& url) {
            openedUrls.append(url);
            return true;
        };
        editor = std::make_unique<NoteEditorView>(*store, recordId, services);
        editor->resize(editor->sizeHint());
        editor->show();
        editor->activateWindow();
        // Focus checks and key presses depend on the window being active, which the window system
        // may grant only after a delay.
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        return *editor;
    }

    // What the store holds, queued keystrokes included.
    std::optional<Note> stored(qint64 recordId)
    {
        // Edits wait in a queue before they reach the database, so reading without this could
        // return the text from before the last keystrokes.
        store->savePending();
        return store->note(recordId);
    }

    // Dictates one text into the open editor: the orb starts, the orb again finishes.
    void dictate(const QString& text)
    {
        // Set before the finishing toggle, since the fake hands the text over during that call
        // unless it is told to hold.
        engine->finalText = text;
        // A blank note is already listening once opened, and a toggle would then finish the
        // dictation instead of starting it.
        if (engine->phase() == Phase::idle)
            editor->toggleDictation();
        ASSERT_EQ(engine->phase(), Phase::listening);
        editor->toggleDictation();
        ASSERT_EQ(engine->phase(), Phase::idle);
    }

    // Members are destroyed from the bottom up, so the order matters: the editor goes before the
    // store, network and clock it was given, and the directory goes last, after the database in it
    // is closed.
    QTemporaryDir dir;
    std::unique_ptr<NoteStore> store;
    FakeNetworkPathSource path;
    NetworkMonitor network;
    FakeClock clock {QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC)};
    std::shared_ptr<FakeDictationEngine> engine;
    std::unique_ptr<NoteEditorView> editor;
    QList<QUrl> openedUrls;
};

TEST_F(NoteEditorTest, ABlankNoteStartsDictatingAtOnceAndANoteWithTextNever)
{
    // Whitespace only counts as blank.
    NoteEditorView& blank = open(addNote(QStringLiteral("  \n ")));
    EXPECT_EQ(engine->starts, 1);
    EXPECT_EQ(engine->phase(), Phase::listening);
    EXPECT_FALSE(blank.isTyping());
    EXPECT_FALSE(blank.shareButton()->isEnabled());
    EXPECT_EQ(blank.hintText(), "Listening… click to stop");
    EXPECT_EQ(blank.orbButton()->accessibleName(), "Stop dictation");

    NoteEditorView& written = open(addNote(QStringLiteral("hello")));
    // This counts only the second editor's engine, as opening it created a new one.
    EXPECT_EQ(engine->starts, 0);
    EXPECT_TRUE(written.isTyping());
    // Keyboard mode on opening shows the text without taking the focus. Switching to it by the
    // button does take it.
    EXPECT_FALSE(written.textEditor()->hasFocus());
    EXPECT_EQ(written.textEditor()->toPlainText(), "hello");
    EXPECT_TRUE(written.shareButton()->isEnabled());
    EXPECT_EQ(written.hintText(), "Click the orb to switch back to voice");
}

TEST_F(NoteEditorTest, DictationsAreAppendedWithOneBlankLineBetween)
{
    const qint64 id = addNote(QString());
    NoteEditorView& view = open(id);
    const QDateTime before = stored(id)->updatedAt;

    engine->setLiveTranscript(QStringLiteral("heard so far"));
    EXPECT_EQ(view.transcriptText(), "heard so far");
    // Moves time on so that the date written by the dictation differs from the one read before.
    clock.advanceMs(60'000);
    dictate(QStringLiteral("a"));
    EXPECT_EQ(stored(id)->content, "a");
    EXPECT_EQ(engine->lastPreceding, "");
    EXPECT_EQ(engine->lastContext, HostAppContext::generic);
    EXPECT_EQ(stored(id)->updatedAt, clock.now());
    EXPECT_NE(stored(id)->updatedAt, before);

    dictate(QStringLiteral("b"));
    EXPECT_EQ(engine->lastPreceding, "a");
    // The separator is two newlines, placed only between texts: the first dictation into the empty
    // note got none, and the second gives "a", a blank line, then "b".
    EXPECT_EQ(stored(id)->content, "a\n\nb");
    EXPECT_EQ(view.note().content, "a\n\nb");
    EXPECT_EQ(view.transcriptView()->toPlainText(), "a\n\nb");

    // Nothing heard: the note stays as it was, its date too.
    clock.advanceMs(60'000);
    const QDateTime dated = stored(id)->updatedAt;
    dictate(QString());
    EXPECT_EQ(stored(id)->content, "a\n\nb");
    EXPECT_EQ(stored(id)->updatedAt, dated);
}

TEST_F(NoteEditorTest, WhitespaceIsKeptBeforeTheAppendedText)
{
    const qint64 id = addNote(QStringLiteral(" \n"));
    open(id);
    dictate(QStringLiteral("x"));
    // Whitespace is blank enough to start dictating but is not empty for appending, so the
    // separator is still added: " \n" plus "\n\n" plus "x".
    EXPECT_EQ(stored(id)->content, " \n\n\nx");
}

TEST_F(NoteEditorTest, PinColourTrashAndRestoreKeepTheDate)
{
    const qint64 id = addNote(QStringLiteral("keep my date"));
    NoteEditorView& view = open(id);
    const QDateTime updated = stored(id)->updatedAt;
    // An hour passes, so an action that wrongly restamped the note would show up in the
    // comparisons below.
    clock.advanceMs(3'600'000);

    // Pinned, the pin fills in on the same neutral circle.
    const QImage unpinned = view.pinButton()->grab().toImage();
    view.togglePin();
    const QImage pinned = view.pinButton()->grab().toImage();
    // Taken 4 pixels from the left edge at mid height, on the circle and clear of the pin. The
    // circle must match while the images as a whole differ.
    EXPECT_EQ(pinned.pixelColor(4, pinned.height() / 2), unpinned.pixelColor(4, unpinned.height() / 2));
    EXPECT_NE(pinned, unpinned);
    EXPECT_TRUE(stored(id)->isPinned);
    EXPECT_EQ(view.pinButton()->accessibleName(), "Unpin");
    view.setColor(NoteColor::Sky);
    EXPECT_EQ(stored(id)->colorName, "sky");
    QSignalSpy closing(&view, &NoteEditorView::closeRequested);
    view.moveToTrash();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(stored(id)->deletedAt, clock.now());

    // Restores through the store alone, by clearing the deletion date. Saving must write the note
    // as given, without stamping a new date.
    Note restored = *stored(id);
    restored.deletedAt.reset();
    ASSERT_TRUE(store->save(restored));
    EXPECT_EQ(stored(id)->updatedAt, updated);
    // Trashed from keyboard mode: closing the sheet does not date it either.
    editor.reset();
    EXPECT_EQ(stored(id)->updatedAt, updated);
}

TEST_F(NoteEditorTest, KeyboardEditsAreWrittenAtOnceAndDatedWhenTheSheetCloses)
{
    const qint64 id = addNote(QStringLiteral("draft"));
    NoteEditorView& view = open(id);
    const QDateTime updated = stored(id)->updatedAt;
    clock.advanceMs(120'000);

    // The new text has to land after "draft" for the expected content to come out.
    view.textEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(view.textEditor(), QStringLiteral(" two"));
    EXPECT_EQ(stored(id)->content, "draft two");
    EXPECT_EQ(stored(id)->updatedAt, updated) << "typing alone does not date the note";

    // The sheet goes without Done (Escape, a window closing): the edits are still dated.
    editor.reset();
    EXPECT_EQ(stored(id)->content, "draft two");
    EXPECT_EQ(stored(id)->updatedAt, clock.now());
}

TEST_F(NoteEditorTest, EscapeWithoutEditingLeavesTheDateAlone)
{
    QWidget host;
    host.resize(960, 720);
    host.show();
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "only looked at");
        const qint64 id = addNote(QStringLiteral("read me"));
        // Read before the editor opens, so a date changed merely by opening the note would be
        // noticed as well.
        const QDateTime updated = stored(id)->updatedAt;
        NoteEditorView* view = &open(id);
        ASSERT_TRUE(view->isTyping());
        clock.advanceMs(60'000);
        if (edit) {
            view->textEditor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(view->textEditor(), QStringLiteral("!"));
        }
        editor.release(); // the overlay owns it now
        SheetOverlay* overlay = SheetOverlay::present(&host, view, {}, &appearance);
        // The overlay only asks to be dismissed, so the test answers the request itself.
        QObject::connect(overlay, &SheetOverlay::dismissRequested, overlay, &SheetOverlay::dismissNow);
        // Turns null when the editor is destroyed, which is the moment to wait for: the date of
        // edited text is written as the editor goes. The raw pointer must not be used after that.
        const QPointer<NoteEditorView> alive(view);
        QTest::keyClick(view->textEditor(), Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] {
            // Qt holds deferred deletes back when events are processed outside the loop level that
            // queued them, so they are sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return alive.isNull();
        }));
        EXPECT_EQ(stored(id)->updatedAt, edit ? clock.now() : updated);
    }
}

TEST_F(NoteEditorTest, DoneWaitsForTheDictationAndLeavesKeyboardModeDated)
{
    const qint64 id = addNote(QString());
    NoteEditorView& view = open(id);
    // Keeps the engine in the polishing phase until it is released, so the state in between can be
    // examined.
    engine->holdFinish = true;
    engine->finalText = QStringLiteral("spoken");
    QSignalSpy closing(&view, &NoteEditorView::closeRequested);

    view.done();
    EXPECT_EQ(engine->phase(), Phase::polishing);
    EXPECT_EQ(view.statusKind(), "polishing");
    EXPECT_FALSE(view.orbButton()->isEnabled());
    // Closing now would be too early, since the text has not reached the note yet.
    EXPECT_EQ(closing.count(), 0);
    engine->releaseFinish();
    ASSERT_TRUE(test::waitUntil([&] { return closing.count() == 1; }));
    EXPECT_EQ(stored(id)->content, "spoken");

    // In keyboard mode Done dates the note even with nothing typed.
    const qint64 other = addNote(QStringLiteral("text"));
    // The first editor and its held engine are replaced here, so Done has no dictation to wait for
    // and closes within the call.
    NoteEditorView& typed = open(other);
    clock.advanceMs(5'000);
    QSignalSpy typedClosing(&typed, &NoteEditorView::closeRequested);
    typed.done();
    EXPECT_EQ(typedClosing.count(), 1);
    EXPECT_FALSE(typed.isTyping());
    EXPECT_EQ(stored(other)->updatedAt, clock.now());
}

TEST_F(NoteEditorTest, ModesFollowTheOrbTheKeyboardButtonAndTaps)
{
    const qint64 id = addNote(QString());
    NoteEditorView& view = open(id);
    ASSERT_EQ(engine->phase(), Phase::listening);

    view.handleTranscriptTap(); // ignored while listening
    EXPECT_FALSE(view.isTyping());

    // The keyboard button finishes the dictation first, then types after its text.
    engine->finalText = QStringLiteral("first");
    view.toggleKeyboard();
    EXPECT_TRUE(view.isTyping());
    // Focus is taken along with the mode, so the user can type on directly after the dictated
    // text.
    EXPECT_TRUE(view.textEditor()->hasFocus());
    EXPECT_EQ(view.textEditor()->toPlainText(), "first");
    EXPECT_EQ(view.keyboardButton()->accessibleName(), "Hide keyboard");

    // The orb from keyboard mode leaves it and starts listening.
    view.toggleDictation();
    EXPECT_FALSE(view.isTyping());
    EXPECT_EQ(engine->phase(), Phase::listening);

    // Move to Trash while listening throws the dictation away.
    engine->finalText = QStringLiteral("never");
    view.moveToTrash();
    EXPECT_EQ(engine->phase(), Phase::idle);
    // Had the dictation been finished instead of cancelled, the note would read "first", a blank
    // line, then "never".
    EXPECT_EQ(stored(id)->content, "first");
    EXPECT_TRUE(stored(id)->isTrashed());
}

TEST_F(NoteEditorTest, TheStatusLineShowsTheOfflineBannerOnlyInVoiceMode)
{
    // Set before the editor exists, so the banner has to come from the state found on opening and
    // not from a change signal.
    network.setIsConnected(false);
    NoteEditorView& view = open(addNote(QString()));
    EXPECT_EQ(view.statusKind(), "offline");
    // The wording depends on the engine: while it is listening the banner explains what will not
    // work, and once idle it only states the lack of a connection.
    EXPECT_EQ(view.offlineText(), "No internet — Zelm can't polish without it");
    engine->cancel();
    EXPECT_EQ(view.offlineText(), "No internet connection");
    view.toggleKeyboard();
    // Still offline here, but typing needs no network, so keyboard mode shows its hint instead of
    // the banner.
    EXPECT_EQ(view.statusKind(), "hint");
    network.setIsConnected(true);
    view.toggleKeyboard();
    EXPECT_EQ(view.statusKind(), "hint");
    EXPECT_EQ(view.hintText(), "Click the orb to dictate");

    engine->setError(QStringLiteral("Speech recognition is unavailable"));
    // The error is shown at the end of the transcript area, after whatever text is already there.
    EXPECT_TRUE(view.transcriptView()->toPlainText().endsWith("Speech recognition is unavailable"));
}

TEST_F(NoteEditorTest, TheStatusLineCrossFadesToItsNewText)
{
    NoteEditorView& view = open(addNote(QStringLiteral("written")));
    auto* hint = view.findChild<FadingTextLine*>(QStringLiteral("noteEditorHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "Click the orb to switch back to voice");
    // The first text is put in place without a fade. Only a later change of text fades.
    EXPECT_FALSE(hint->isFading());
    Animations::setEnabled(true);
    view.toggleKeyboard();
    // The line reports its new text as soon as the change begins, while the drawing is still
    // fading.
    EXPECT_EQ(hint->text(), "Click the orb to dictate");
    EXPECT_TRUE(hint->isFading());
    EXPECT_TRUE(QTest::qWaitFor([hint] { return !hint->isFading(); }, 5000));
    // The switch is static and not tied to this view, so it is put back for whatever runs next.
    Animations::setEnabled(false);
}

// The sheet closes while the text is being polished; the text arrives afterwards.
struct LateTextCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    QString initial;
    QString arriving;
    std::optional<QString> kept; // none: the note is deleted, being blank with its editor closed
};

// Adds the parameter to the editor fixture, so each case gets its own store, clock and helpers.
class LateText : public NoteEditorTest, public ::testing::WithParamInterface<LateTextCase> {};

TEST_P(LateText, ArrivesAfterTheEditorClosed)
{
    const LateTextCase& c = GetParam();
    const qint64 id = addNote(c.initial);
    NoteEditorView& view = open(id);
    // Only a note with text needs this start, because a blank one is listening already. Either way
    // the next toggle is the finishing one.
    if (engine->phase() == Phase::idle)
        view.toggleDictation();
    engine->holdFinish = true;
    engine->finalText = c.arriving;
    view.toggleDictation();
    ASSERT_EQ(engine->phase(), Phase::polishing);
    // The mark is kept by note id outside the editor, so it can still be asked about once the
    // editor is gone.
    EXPECT_TRUE(noteDictationInFlight(id));

    // The list closes the sheet and sweeps blank notes, skipping one whose text is on the way.
    const std::weak_ptr<FakeDictationEngine> alive = engine;
    editor.reset();
    engine.reset();
    for (const Note& note : store->fetch({NoteTrashFilter::All}))
        if (note.content.trimmed().isEmpty() && !noteDictationInFlight(note.recordId()))
            store->remove(note);
    ASSERT_TRUE(store->note(id));

    ASSERT_FALSE(alive.expired()) << "the finish keeps its engine";
    // The temporary from lock() lasts until the end of the statement, so the engine survives the
    // call even if the finish drops its own reference during it.
    alive.lock()->releaseFinish();
    ASSERT_TRUE(test::waitUntil([&] { return !noteDictationInFlight(id); }));
    const std::optional<Note> after = stored(id);
    if (c.kept) {
        ASSERT_TRUE(after);
        EXPECT_EQ(after->content, *c.kept);
    } else {
        EXPECT_FALSE(after);
    }
}

// The cases pair an empty or written note with an arriving text or none. Only empty plus none ends
// in deletion. An "a" joined by "b" becomes both with a blank line between, and an "a" with
// nothing heard stays "a".
INSTANTIATE_TEST_SUITE_P(
    NoteEditor, LateText,
    ::testing::Values(LateTextCase {"NewNoteKeepsTheText", QString(), QStringLiteral("b"), QStringLiteral("b")},
                      LateTextCase {"TextIsAppended", QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a\n\nb")},
                      LateTextCase {"NothingHeardOnANewNote", QString(), QString(), std::nullopt},
                      LateTextCase {"NothingHeardKeepsAWrittenNote", QStringLiteral("a"), QString(),
                                    QStringLiteral("a")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteEditorTest, EscapeClosesTheSheetExceptWhileListening)
{
    QWidget host;
    host.resize(960, 720);
    host.show();
    const qint64 id = addNote(QString());
    open(id);
    NoteEditorView* view = editor.release(); // the overlay owns it now
    SheetOverlay* overlay = SheetOverlay::present(&host, view, {}, &appearance);
    QSignalSpy dismissing(overlay, &SheetOverlay::dismissRequested);
    ASSERT_EQ(engine->phase(), Phase::listening);

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(dismissing.count(), 0);
    // Finishes the dictation and moves the focus into the text, so the same key now reaches an
    // editor that is no longer listening.
    view->toggleKeyboard();
    QTest::keyClick(view->textEditor(), Qt::Key_Escape);
    EXPECT_EQ(dismissing.count(), 1);
    // The request is only counted here, so the test closes the sheet itself and then runs the
    // queued deletes while the host and the store still exist.
    overlay->dismissNow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NoteEditorTest, SharingMailsTheTextOrSavesItAsAFile)
{
    // Chosen for its awkward characters: an unescaped ampersand would cut the mail body short, and
    // the newline and question mark have to survive as well.
    const QString content = QStringLiteral("Shopping: milk & eggs?\nsecond line");
    NoteEditorView& view = open(addNote(content));
    const QList<QAction*> actions = view.shareMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "E-mail…");
    EXPECT_EQ(actions[1]->text(), "Save as Text…");

    actions[0]->trigger();
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].scheme(), "mailto");
    EXPECT_EQ(QUrlQuery(openedUrls[0]).queryItemValue("body", QUrl::FullyDecoded), content);

    // The name comes from the first line with text in it. The colon and question mark are dropped
    // and the ampersand stays.
    EXPECT_EQ(NoteEditorView::suggestedFileName(content), "Shopping milk & eggs.txt");
    // The blank first line is skipped, and the dots and slash are stripped so that the name cannot
    // point to another folder.
    EXPECT_EQ(NoteEditorView::suggestedFileName(QStringLiteral(" \n../etc")), "etc.txt");
    EXPECT_EQ(NoteEditorView::suggestedFileName(QString()), "Note.txt");
    const QString file = dir.filePath(QStringLiteral("note.txt"));
    ASSERT_TRUE(NoteEditorView::writeTextFile(file, content, nullptr));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), content);
    QString error;
    // The folder does not exist and is not created: the call returns false and fills in the error.
    // The successful call above shows that a null error pointer is accepted.
    EXPECT_FALSE(NoteEditorView::writeTextFile(dir.filePath(QStringLiteral("missing/note.txt")), content, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The sheet as the user sees it over the window, in both appearances: listening into a new note,
// typing, and the share menu open.
TEST_F(NoteEditorTest, LooksRightInBothAppearances)
{
    for (const bool dark : {false, true}) {
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        appearance.setDark(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        // Gives the host the app's own background, so the picture shows the sheet over a realistic
        // window.
        palette.setColor(QPalette::Window, Theme::background().resolved(dark));
        host.setPalette(palette);
        host.resize(960, 720);
        host.show();

        open(addNote(QString()));
        NoteEditorView* view = editor.release();
        SheetOverlay* overlay = SheetOverlay::present(&host, view, {}, &appearance);
        QTest::qWait(300); // the scrim fades in
        engine->setLiveTranscript(QStringLiteral("Pick up the dry cleaning and call Anna about the"));
        // The picture is taken of the host, so the sheet's rectangle is moved into the host's
        // coordinates before sampling.
        const QRect sheet = view->contentsRect().translated(view->mapTo(&host, QPoint(0, 0)));
        const QColor fill = host.grab().toImage().pixelColor(sheet.left() + 8, sheet.top() + 60);
        const QColor mist = NoteColor(NoteColor::Mist).color().resolved(dark);
        // Adds up the differences of the three channels: being off by 2 in each gives 6 and
        // passes, by 3 gives 9 and fails. A new note is expected in the mist colour.
        EXPECT_LE(std::abs(fill.red() - mist.red()) + std::abs(fill.green() - mist.green())
                      + std::abs(fill.blue() - mist.blue()),
                  6)
            << fill.name().toStdString();
        test::saveScreenshot(host, QStringLiteral("note-editor-listening") + suffix);

        // Has to be set before the keyboard toggle, which finishes the dictation and writes this
        // text into the note.
        engine->finalText = QStringLiteral("Pick up the dry cleaning and call Anna about the weekend.");
        view->toggleKeyboard();
        QTest::keyClick(view->textEditor(), Qt::Key_Return);
        QTest::keyClicks(view->textEditor(), QStringLiteral("Bring the blue folder."));
        view->setColor(NoteColor::Butter);
        test::saveScreenshot(host, QStringLiteral("note-editor-keyboard") + suffix);

        view->showShareMenu();
        QMenu* menu = view->shareMenu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // The menu is a window of its own and does not appear in a grab of the host, so it is
        // drawn on top at its place on screen.
        QPixmap shot = host.grab();
        {
            // Lives in its own block so that painting has ended before the pixmap is saved.
            QPainter painter(&shot);
            painter.drawPixmap(host.mapFromGlobal(menu->pos()), menu->grab());
        }
        // With no screenshot folder set, the menu is still opened and drawn but no file is
        // written.
        if (const QString folder = test::screenshotFolder(); !folder.isEmpty())
            shot.save(folder + QStringLiteral("/note-editor-share") + suffix + QStringLiteral(".png"));
        menu->hide();

        overlay->dismissNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace zelm
