/*
 * Runs a SQLite-backed note store against real files in temporary folders and checks what reaches
 * the disk. Stores are opened through the fixture, through the container function with its
 * fallback, or through the variant that ends the process. Other tests go behind the store with raw
 * SQLite calls, file bytes or a forked child, then reopen the file to see how the store takes it.
 * A store is normally closed before its file is touched from outside, so blocks and resets that
 * look idle set the order. Change notices are counted with signal spies, attached after the setup
 * writes when those must not count.
 */
#include "common/field_list.h"
#include "common/temp_env.h"
#include "settings/note_store.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelm {
namespace {

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory of its
// own and no notes carry over from one test to the next.
class NoteStoreTest : public ::testing::Test {
protected:
    // The zelm subfolder does not exist at first. Opening the store has to create it, and the
    // tests on folder permissions and blocked folders build on that.
    QString path() const { return m_dir.filePath(QStringLiteral("zelm/notes.sqlite")); }
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns one. On failure the caller therefore gets a null pointer together with the recorded
    // error text. Calling it again in one test opens the same file, which is how reopening is
    // tested.
    std::unique_ptr<NoteStore> open()
    {
        QString error;
        std::unique_ptr<NoteStore> store = NoteStore::openLocal(path(), &error);
        EXPECT_TRUE(store) << error.toStdString();
        return store;
    }
    // Times are given in seconds so that expected orders can be read off the numbers. Leaving out
    // deletedSecs makes a live note; giving it puts the note in the trash at that second.
    static Note note(const QString& content, qint64 updatedSecs, bool pinned = false,
                     std::optional<qint64> deletedSecs = std::nullopt)
    {
        return test::testNote(content, updatedSecs, pinned, deletedSecs);
    }
    // Reduces notes to their texts in the order given, so one comparison checks both which notes
    // came back and how they were sorted.
    static QStringList contents(const QList<Note>& notes) { return test::fieldList(notes, &Note::content); }

    // Removes the directory with the database in it when the fixture is destroyed. Stores held in
    // a test's local variables are gone by then, since the test body ends first.
    QTemporaryDir m_dir;
};

// Asking for a container must yield a working local store when the cloud one does not start, with
// one critical line in the app's log category and one line to the callback. The cloud failure is
// not fatal, so the store is present and says it is not synced.
TEST_F(NoteStoreTest, ContainerFallsBackToTheLocalStoreWithItsLogLines)
{
    // Static because a Qt message handler is a plain function pointer: the lambda may capture
    // nothing and can reach only static data. A static list outlives the test, so it is cleared in
    // case the test runs again in the same process.
    static QStringList categoryLines;
    categoryLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // The category pointer is tested first because it can be null, and comparing through
        // QByteArray compares the text, not the addresses. Messages of other categories or levels
        // are dropped, so they cannot upset the exact list expected below.
        if (context.category && QByteArray(context.category) == "app.Zelm.sync" && type == QtCriticalMsg)
            categoryLines.append(message);
    });
    QStringList systemLines;
    NoteStore::Container container = NoteStore::makeContainer(path(), [&](const QString& line) { systemLines.append(line); });
    // The old handler goes back before the first assertion. ASSERT leaves the function at once,
    // and a later restore would then be skipped, leaving this handler in place for the following
    // tests.
    qInstallMessageHandler(previous);

    ASSERT_TRUE(container.store) << container.errorDescription.toStdString();
    EXPECT_FALSE(container.store->isCloudSynced());
    EXPECT_EQ(categoryLines, QStringList{"note container: cloudKit=true"});
    ASSERT_EQ(systemLines.size(), 1);
    EXPECT_TRUE(systemLines[0].startsWith("Zelm: kontener z CloudKit nie wystartował ("));
    EXPECT_TRUE(systemLines[0].endsWith(") — magazyn lokalny"));
    EXPECT_TRUE(QFile::exists(path()));
    // Masking keeps just the group and other bits, so the check holds whatever the owner's bits
    // are. For example, mode 0600 gives an empty set, while 0640 would leave ReadGroup.
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

// The notes' folder holds the user's own words: private whether it is made now or was left
// readable by an earlier version.
TEST_F(NoteStoreTest, TheNotesFolderIsPrivate)
{
    // The execute bits count here as well, because on a folder they allow passing through it to
    // the files inside, even where listing it is denied.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    const QString folder = QFileInfo(path()).path();
    // The returned store is a temporary and is destroyed within this statement, so the folder is
    // examined, and later loosened, with no store open.
    ASSERT_TRUE(open());
    EXPECT_EQ(QFile::permissions(folder) & others, QFile::Permissions()) << "made afresh";

    // Adds read and execute for group and others, turning 0700 into 0755. The second open finds an
    // existing folder and must tighten it, not just set the mode when creating one.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(open());
    EXPECT_EQ(QFile::permissions(folder) & others, QFile::Permissions()) << "left readable before";
}

// When even the local store cannot open, the container holds no store but an error description,
// and a file that was already there keeps its bytes.
TEST_F(NoteStoreTest, UnopenableStoresAreReportedAndLeftAlone)
{
    struct Case {
        const char* name;
        QByteArray contents; // of the file at the store's path; empty: the path is under a regular file
        const char* descriptionPart;
    };
    // The file comes to 8217 bytes, 8192 plus the 25 of the text in front. It is long enough to
    // hold a database header but starts with other bytes than SQLite's fixed signature, so it is
    // neither empty nor a short file.
    QByteArray garbage(8192, 'x');
    garbage.prepend("definitely not a database");
    const QList<Case> cases{
        {"folder cannot be made", {}, "cannot create the folder"},
        {"not a database", garbage, "not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a directory of its own, so the blocking file of one case cannot get in
        // the way of the next.
        QTemporaryDir dir;
        QString target = dir.filePath("notes.sqlite");
        if (c.contents.isEmpty()) {
            // A regular file takes the name the folder needs, so creating the folder fails
            // whatever rights the user running the tests has. Opening it for writing is enough to
            // create it.
            QFile blocker(dir.filePath("zelm"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            target = dir.filePath("zelm/notes.sqlite");
        } else {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The bytes reach the disk when file goes out of scope at the end of this block, which
            // is before the container is made.
            file.write(c.contents);
        }
        NoteStore::Container container = NoteStore::makeContainer(target, [](const QString&) {});
        EXPECT_FALSE(container.store);
        EXPECT_TRUE(container.errorDescription.contains(c.descriptionPart)) << container.errorDescription.toStdString();
        if (!c.contents.isEmpty()) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.contents);
        }
    }
    EXPECT_EQ(NoteStore::fatalMessage("boom"), "Zelm: nie udało się otworzyć magazynu notatek: boom");
}

// A store whose schema number is higher than the known one must not be opened, since its data may
// follow rules this code does not know.
TEST_F(NoteStoreTest, StoreFromANewerVersionIsRefused)
{
    {
        // The block exists to create the file and close the store again before the raw connection
        // below changes it.
        auto store = open();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    // The result needs no check of its own: if the number were not written, the store would open
    // and the expectation below would fail.
    sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QString error;
    EXPECT_FALSE(NoteStore::openLocal(path(), &error));
    EXPECT_TRUE(error.contains("newer")) << error.toStdString();
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike to the caller.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the database if the file is missing, and sqlite3_exec runs all statements in the string,
// separated by semicolons. The ASSERT inside leaves only this function, not the calling test.
// SQLite allocates the error text, so it is released with sqlite3_free, which accepts null when
// there was no error.
void runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A damaged file, or a database of another shape, would open and then lose what is written to
// it or hand back other rows: it is refused, through the fatal path, and not touched.
TEST_F(NoteStoreTest, DamagedOrForeignFilesAreRefusedAndLeftAsTheyWere)
{
    {
        auto store = open();
        // Sixty notes of 2000 characters make about 120,000 bytes of text, so the file is sure to
        // reach well past the block that is overwritten below.
        for (int i = 0; i < 60; ++i) {
            Note n = note(QString(2000, QChar(u'a' + i % 26)), i);
            ASSERT_TRUE(store->insert(n));
        }
    }
    QByteArray damaged = fileBytes(path());
    ASSERT_GT(damaged.size(), 8 * 4096);
    // Overwrites bytes 20480 to 24575, the sixth block of 4096. The header at the start of the
    // file stays intact, so the file still passes for a database and the damage shows only when
    // its contents are checked.
    damaged.replace(5 * 4096, 4096, QByteArray(4096, '\x55'));

    struct Case {
        const char* name;
        const char* sql; // makes the file from nothing; null: the damaged copy of a real store
        const char* descriptionPart;
    };
    // Each case comes closer to a real store. The first foreign table has the right column names
    // but other types, and a new database has user_version 0 unless it is set. The last has the
    // expected table exactly, but its trigger would empty the table after every insert, so looking
    // at the columns alone is not enough.
    const QList<Case> cases{
        {"damaged", nullptr, "damaged"},
        {"foreign table of the same columns, schema 0",
         "CREATE TABLE notes (record TEXT, id TEXT, content TEXT, color_name TEXT, is_pinned INT,"
         " created_at INT, updated_at INT, deleted_at INT); INSERT INTO notes VALUES ('x','y','z','mist',0,0,0,NULL)",
         "not a notes store"},
        {"another program's tables, schema 0", "CREATE TABLE people (name TEXT)", "not a notes store"},
        {"extra column, schema 1",
         "CREATE TABLE notes (record INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, content TEXT NOT NULL DEFAULT '',"
         " color_name TEXT NOT NULL DEFAULT 'mist', is_pinned INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,"
         " updated_at INTEGER NOT NULL, deleted_at INTEGER, owner TEXT); PRAGMA user_version = 1",
         "another shape"},
        {"a trigger beside the table, schema 1",
         "CREATE TABLE notes (record INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, content TEXT NOT NULL DEFAULT '',"
         " color_name TEXT NOT NULL DEFAULT 'mist', is_pinned INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL,"
         " updated_at INTEGER NOT NULL, deleted_at INTEGER);"
         " CREATE TRIGGER lose AFTER INSERT ON notes BEGIN DELETE FROM notes; END; PRAGMA user_version = 1",
         "not a notes store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("notes.sqlite");
        if (c.sql) {
            runSql(target, c.sql);
        } else {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        // Taken after the file is complete and before any store sees it, so both comparisons below
        // measure what opening does to it.
        const QByteArray before = fileBytes(target);
        NoteStore::Container container = NoteStore::makeContainer(target, [](const QString&) {});
        EXPECT_FALSE(container.store);
        EXPECT_TRUE(container.errorDescription.contains(c.descriptionPart)) << container.errorDescription.toStdString();
        EXPECT_TRUE(fileBytes(target) == before) << "the refused file was changed";
        // EXPECT_EXIT runs the call in a child process, so the exit ends only the child, and the
        // pattern is matched against what it wrote to stderr. The child works on the same file on
        // disk, which is why the bytes are compared once more afterwards.
        EXPECT_EXIT(NoteStore::makeContainerOrExit(target), ::testing::ExitedWithCode(1),
                    "Zelm: nie udało się otworzyć magazynu notatek: ");
        EXPECT_TRUE(fileBytes(target) == before) << "the refused file was changed";
    }

    // A store as this version makes it still opens, after ANALYZE too.
    runSql(path(), "ANALYZE");
    // ANALYZE adds SQLite's own table sqlite_stat1, so the shape check must accept that beside the
    // notes table. All 60 notes are still here because the damage went into a copy of the bytes,
    // not into this file.
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->count(), 60);
}

// Needs no fixture, as nothing is ever written. The failure has to end the process with status 1
// and the user-facing message, not return an empty container.
TEST(NoteStoreDeathTest, ApplicationStopsWhenNoStoreOpens)
{
    // /dev/null is no folder, so nothing can be created under it.
    EXPECT_EXIT(NoteStore::makeContainerOrExit(QStringLiteral("/dev/null/zelm/notes.sqlite")),
                ::testing::ExitedWithCode(1), "Zelm: nie udało się otworzyć magazynu notatek: ");
}

// A note keeps its record number through edits, saves and reopening, and every stored field comes
// back unchanged.
TEST_F(NoteStoreTest, EditsStayInOneRecordAndSurviveReopening)
{
    auto store = open();
    // Attached before the insert, so the three notices expected below are one for the insert and
    // one for each save, including the second save that changes nothing.
    QSignalSpy changed(store.get(), &NoteStore::notesChanged);
    // The 789 milliseconds matter: storage in whole seconds would fail the comparison of createdAt
    // below.
    Note n = Note::create(QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6, 789), Qt::UTC));
    // Mixes letters outside ASCII, quotes, a line break and an emoji that takes two UTF-16 units,
    // so faulty quoting or text conversion would show.
    n.content = QStringLiteral("Żółw said \"hi\"\nline two 😀");
    ASSERT_TRUE(store->insert(n));
    ASSERT_TRUE(n.isStored());
    const qint64 record = n.recordId();

    n.content += QStringLiteral(" more");
    n.setColor(NoteColor::Sky);
    n.isPinned = true;
    n.deletedAt = n.createdAt.addDays(1);
    // Saving twice shows that a note with a record is updated in place: the record number stays
    // and the count stays at 1.
    ASSERT_TRUE(store->save(n));
    ASSERT_TRUE(store->save(n));
    EXPECT_EQ(n.recordId(), record);
    EXPECT_EQ(store->count(), 1);
    EXPECT_EQ(changed.count(), 3);

    // Closes the first store before the file is opened again. Assigning directly would open the
    // second while the first still existed, and the read would not prove that the data survived
    // closing.
    store.reset();
    store = open();
    const std::optional<Note> back = store->note(record);
    ASSERT_TRUE(back);
    // Equality of notes looks at their identity and not at their fields, so this alone would pass
    // with the wrong content. That is why the fields are compared one by one below.
    EXPECT_EQ(*back, n);
    EXPECT_EQ(back->id, n.id);
    EXPECT_EQ(back->content, n.content);
    EXPECT_EQ(back->colorName, "sky");
    EXPECT_TRUE(back->isPinned);
    EXPECT_EQ(back->createdAt, n.createdAt);
    EXPECT_EQ(back->updatedAt, n.updatedAt);
    EXPECT_EQ(back->deletedAt, n.deletedAt);

    // A saved note without a record becomes a new one; equal fields do not make equal notes.
    Note twin = *back;
    Note fresh = Note::create(n.createdAt);
    fresh.content = twin.content;
    ASSERT_TRUE(store->save(fresh));
    EXPECT_NE(fresh.recordId(), record);
    EXPECT_NE(fresh, twin);
}

// Once a note is removed, saving a copy still held somewhere must fail, not insert it again.
TEST_F(NoteStoreTest, DeletedNotesAreNotBroughtBackByALateSave)
{
    auto store = open();
    Note n = note("gone", 0);
    ASSERT_TRUE(store->insert(n));
    QSignalSpy changed(store.get(), &NoteStore::notesChanged);
    // The first call deletes the row and the second finds none and returns false. Neither that nor
    // the refused save sends a notice, so the count below is 1.
    EXPECT_TRUE(store->remove(n));
    EXPECT_FALSE(store->remove(n));
    n.content = QStringLiteral("late edit");
    EXPECT_FALSE(store->save(n));
    EXPECT_EQ(store->count(), 0);
    EXPECT_EQ(changed.count(), 1);

    // Record numbers are never reused, so a stale note cannot alias a new one.
    Note next = note("next", 0);
    ASSERT_TRUE(store->insert(next));
    // The removed note still carries its old number. If the new note received the same one, saving
    // the stale copy would overwrite it.
    EXPECT_GT(next.recordId(), n.recordId());
}

// The purge deletes, in one statement off the main thread, only notes in the trash since before
// the cutoff; what it deletes is not brought back by a queued edit, and one notice says it.
TEST_F(NoteStoreTest, PurgeDeletesOnlyNotesTrashedBeforeTheCutoff)
{
    auto store = open();
    // The last number is the second of deletion, and the cutoff below is second 100. Second 10 is
    // before it and goes; 100 is equal and stays, as does 150. The first note was never trashed,
    // so its age does not matter.
    std::vector<Note> notes = {note("old but not trashed", 0), note("trashed long ago", 0, false, 10),
                               note("trashed at the cutoff", 0, false, 100), note("trashed lately", 0, true, 150)};
    for (Note& n : notes)
        ASSERT_TRUE(store->insert(n));
    // The copy has the same record as the note about to be purged, which leaves an edit waiting in
    // the queue for a row that will be gone.
    Note edited = notes[1];
    edited.content = QStringLiteral("queued edit");
    store->saveSoon(edited);
    QSignalSpy changed(store.get(), &NoteStore::notesChanged);
    const QDateTime cutoff = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(100);

    // A null date must purge nothing. Were it taken as a cutoff, the notes left and the single
    // notice expected below would not come out.
    store->purgeTrashedBefore(QDateTime());
    store->purgeTrashedBefore(cutoff);
    // Waiting first makes sure the deletion is finished; processing events then lets a notice
    // queued for this thread arrive. In the other order, the notice could come after the count is
    // read.
    store->waitForPurges();
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    // Writes out whatever is still queued after the purge. The purged note's edit must have no
    // effect, so "queued edit" is missing from the list below.
    store->savePending();
    QStringList left = contents(store->fetch({NoteTrashFilter::All}));
    // Sorted by text because this test is about which notes remain, not about their order.
    left.sort();
    EXPECT_EQ(left, (QStringList{"old but not trashed", "trashed at the cutoff", "trashed lately"}));

    store->purgeTrashedBefore(cutoff);
    store->waitForPurges();
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "nothing went, nothing to tell";
}

TEST_F(NoteStoreTest, FetchFiltersSearchesAndSorts)
{
    auto store = open();
    EXPECT_FALSE(store->hasNotes(NoteTrashFilter::All));
    // Looped by value, because insert writes the record number into the note and the elements of
    // an initializer list are const. The numbers are chosen so that order by update, by pin and by
    // deletion all differ.
    for (Note n : {note("old plain", 10), note("new plain", 30), note("pinned old", 5, true), note("Żółw pinned", 20, true),
                   note("trashed early", 40, false, 100), note("trashed late ŻÓŁW", 1, false, 200)})
        ASSERT_TRUE(store->insert(n));

    struct Case {
        const char* name;
        NoteQuery query;
        QStringList expected;
    };
    // By default the pinned notes of seconds 20 and 5 come before the plain ones of 30 and 10.
    // Sorting the trash by deletion puts 200 before 100, although those notes were updated at 1
    // and 40. The search for żółw must find ŻÓŁW, which SQLite's built-in case folding does not
    // do, since it covers ASCII only.
    const QList<Case> cases{
        {"default: live notes, pinned first, newest first", {}, {"Żółw pinned", "pinned old", "new plain", "old plain"}},
        {"by update only", {NoteTrashFilter::NotTrashed, {}, NoteSortOrder::Updated}, {"new plain", "Żółw pinned", "old plain", "pinned old"}},
        {"trash by deletion", {NoteTrashFilter::Trashed, {}, NoteSortOrder::Deleted}, {"trashed late ŻÓŁW", "trashed early"}},
        {"everything", {NoteTrashFilter::All, {}, NoteSortOrder::Updated},
         {"trashed early", "new plain", "Żółw pinned", "old plain", "pinned old", "trashed late ŻÓŁW"}},
        {"search ignores case, Latin", {NoteTrashFilter::NotTrashed, "PLAIN"}, {"new plain", "old plain"}},
        {"search ignores case, non-Latin", {NoteTrashFilter::All, "żółw"}, {"Żółw pinned", "trashed late ŻÓŁW"}},
        {"blank search is no filter", {NoteTrashFilter::Trashed, "  "}, {"trashed early", "trashed late ŻÓŁW"}},
        {"search with SQL wildcards is literal", {NoteTrashFilter::All, "%"}, {}},
        {"no match", {NoteTrashFilter::All, "absent"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a limit the whole list comes back, while a limit of 0 means an empty page and
        // not "no limit". A limit above the number of matches gives what there is: 3 on the two
        // trashed notes gives 2.
        EXPECT_EQ(contents(store->fetch(c.query)), c.expected);
        // A page is the head of the whole list, in its order and under its search.
        for (int limit : {0, 1, 3})
            EXPECT_EQ(contents(store->fetch(c.query, limit)), c.expected.first(std::min<qsizetype>(limit, c.expected.size())))
                << "page of " << limit;
    }
    EXPECT_EQ(store->count(NoteTrashFilter::NotTrashed), 4);
    EXPECT_EQ(store->count(NoteTrashFilter::Trashed), 2);
    for (NoteTrashFilter filter : {NoteTrashFilter::NotTrashed, NoteTrashFilter::Trashed, NoteTrashFilter::All})
        EXPECT_TRUE(store->hasNotes(filter));
    // Each statement fetches again, so at(0) is the remaining trashed note the second time. With
    // both gone the trash must report empty while the live notes still count.
    ASSERT_TRUE(store->remove(store->fetch({NoteTrashFilter::Trashed}).at(0)));
    ASSERT_TRUE(store->remove(store->fetch({NoteTrashFilter::Trashed}).at(0)));
    EXPECT_FALSE(store->hasNotes(NoteTrashFilter::Trashed));
    EXPECT_TRUE(store->hasNotes(NoteTrashFilter::NotTrashed));
}

// A row with an unusable id and an unknown colour is still shown, and saving it does not wipe the
// colour name.
TEST_F(NoteStoreTest, DamagedRowsAreReadWithoutLosingThem)
{
    {
        auto store = open();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    // Written past the store, because its own insert takes a Note and not raw column text.
    // deleted_at is left out and becomes NULL, so the row is live and a default fetch returns it.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO notes (id, content, color_name, is_pinned, created_at, updated_at)"
                           " VALUES ('not-a-uuid', 'kept', 'lime', 1, 0, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto store = open();
    const QList<Note> first = store->fetch();
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].color(), NoteColor::Mist);
    EXPECT_EQ(first[0].colorName, "lime");
    // The stored id text is no UUID, so the store has to supply one. It must be the same at each
    // read, or the same note would seem to be a new one after every fetch.
    EXPECT_FALSE(first[0].id.isNull());
    EXPECT_EQ(store->fetch()[0].id, first[0].id); // stable across reads

    Note edited = first[0];
    edited.content = QStringLiteral("edited");
    // The save has to write the colour name as stored, not the Mist shown in its place, or editing
    // the text would lose "lime".
    ASSERT_TRUE(store->save(edited));
    EXPECT_EQ(store->fetch()[0].colorName, "lime");
}

// An insert that has returned true must be on file even if the process ends straight after it,
// without closing the store.
TEST_F(NoteStoreTest, AChangeSurvivesTheProcessEndingAtOnce)
{
    QDir().mkpath(QFileInfo(path()).path());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, since a failed expectation recorded here would
    // not reach the parent's results. _Exit also skips the fixture's destructor, which would
    // otherwise delete the directory the parent still has to read.
    if (child == 0) {
        std::unique_ptr<NoteStore> store = NoteStore::openLocal(path());
        Note n = Note::create(QDateTime::currentDateTimeUtc());
        n.content = QStringLiteral("typed just before quitting");
        const bool ok = store && store->insert(n);
        std::_Exit(ok ? 0 : 3); // no destructors, no flush
    }
    int status = 0;
    // The parent opens the file only after the child has ended. WIFEXITED then tells a normal exit
    // from a crash, and status 3 would mean that the open or the insert failed.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto store = open();
    EXPECT_EQ(contents(store->fetch()), QStringList{"typed just before quitting"});
}

// Edits typed in quick succession are held in memory and written together after a delay, with a
// single notice.
TEST_F(NoteStoreTest, SaveSoonWritesOnceForAllQueuedEdits)
{
    auto store = open();
    Note n = note(QString(), 0);
    store->saveSoon(n); // no record yet: inserted at once
    ASSERT_TRUE(n.isStored());
    // Attached after the first insert, so the insert's own notice is not counted.
    QSignalSpy changed(store.get(), &NoteStore::notesChanged);
    // The three edits belong to one record, so each one takes the place of the edit queued before
    // it and just "abc" is written.
    for (const char* typed : {"a", "ab", "abc"}) {
        n.content = QString::fromLatin1(typed);
        store->saveSoon(n);
    }
    EXPECT_EQ(store->note(n.recordId())->content, ""); // nothing written while typing
    EXPECT_TRUE(store->hasPendingSaves());
    // Runs the event loop until the notice comes, for at most 5 seconds. The delayed write needs
    // that loop; a plain sleep would block it.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store->note(n.recordId())->content, "abc");
    EXPECT_FALSE(store->hasPendingSaves());
}

// Flushing writes what is still queued, while a direct remove or save of a note overrides its
// earlier queued edit.
TEST_F(NoteStoreTest, QueuedEditsAreWrittenAtFlushAndReplacedByDirectWrites)
{
    {
        auto store = open();
        Note kept = note(QStringLiteral("kept"), 0);
        Note removed = note(QStringLiteral("removed"), 1);
        Note saved = note(QStringLiteral("saved"), 2);
        ASSERT_TRUE(store->insert(kept) && store->insert(removed) && store->insert(saved));

        kept.content = QStringLiteral("typed before quitting");
        store->saveSoon(kept);
        removed.content = QStringLiteral("late edit");
        store->saveSoon(removed);
        ASSERT_TRUE(store->remove(removed)); // a queued edit does not bring it back
        saved.content = QStringLiteral("queued");
        store->saveSoon(saved);
        saved.content = QStringLiteral("written");
        // The direct save must also drop the older queued text. Otherwise the flush below would
        // put "queued" over "written".
        ASSERT_TRUE(store->save(saved));
        store->flush();
        EXPECT_FALSE(store->hasPendingSaves());
    }
    auto store = open();
    // The newest update comes first: "written" has second 2 and the typed note second 0. The
    // removed note, with second 1, would have stood between them.
    EXPECT_EQ(contents(store->fetch()), (QStringList{"written", "typed before quitting"}));
}

} // namespace
} // namespace zelm
