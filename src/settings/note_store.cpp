/*
 * Keeps notes in an SQLite file in WAL mode, with one long-lived connection for direct calls and
 * short-lived connections on a single worker thread for purges and background reads. Opening runs
 * its checks before writing anything, then creates the table in an empty file and hands the
 * connection to the store. Inserts, saves, deletes and purges that change rows emit notesChanged,
 * while rapid edits wait in a queue keyed by record until a timer, flush() or a direct save writes
 * them. Worker results return to the main thread as queued calls, which check that the receiver
 * still exists.
 */
#include "settings/note_store.h"

#include "platform/files/private_folder.h"
#include "platform/logging/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace zelm {

namespace {

// readNoteRow() and the fetches pick columns by position, so this order is a contract: 0 is
// record, 2 is content, 7 is deleted_at. A new column belongs at the end, with the reader extended
// to match.
const char* const kColumns = "record, id, content, color_name, is_pinned, created_at, updated_at, deleted_at";

// Namespace of the stable ids given to records whose stored id cannot be read.
const QUuid kRepairNamespace = QUuid::fromString(QLatin1String("6f1c1f2e-8f53-4b2a-9a55-4c9e3b1d7a10"));

// Owns one prepared statement and finalizes it when the scope ends. A failed prepare leaves it
// null, so callers test it with operator bool before they bind or step; finalizing null does
// nothing.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }

    void bind(int index, const QString& text)
    {
        // The length is in bytes, two per UTF-16 unit, so "abc" passes 6. SQLITE_TRANSIENT makes
        // SQLite copy the text at once, which lets callers such as insert() bind a temporary
        // string.
        sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }
    void bind(int index, const std::optional<QDateTime>& value)
    {
        if (value && value->isValid())
            sqlite3_bind_int64(m_statement, index, value->toMSecsSinceEpoch());
        else
            sqlite3_bind_null(m_statement, index);
    }
    int step() { return sqlite3_step(m_statement); }

    QString text(int column) const
    {
        const void* data = sqlite3_column_text16(m_statement, column);
        const int bytes = sqlite3_column_bytes16(m_statement, column);
        return data ? QString(reinterpret_cast<const QChar*>(data), bytes / 2) : QString();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

QDateTime dateFromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}


// Case-insensitive containment with Unicode case folding (SQLite's LIKE folds ASCII only).
void containsFunction(sqlite3_context* context, int, sqlite3_value** values)
{
    const auto* haystack = static_cast<const QChar*>(sqlite3_value_text16(values[0]));
    const int haystackBytes = sqlite3_value_bytes16(values[0]);
    const auto* needle = static_cast<const QChar*>(sqlite3_value_text16(values[1]));
    const int needleBytes = sqlite3_value_bytes16(values[1]);
    // A NULL search text matches everything, while NULL content is treated as empty. The
    // comparison is the same contentMatches() that in-memory searches use, so both give the same
    // hits.
    if (!needle) {
        sqlite3_result_int(context, 1);
        return;
    }
    const QStringView h(haystack, haystack ? haystackBytes / 2 : 0);
    sqlite3_result_int(context, NoteQuery::contentMatches(h, QStringView(needle, needleBytes / 2)) ? 1 : 0);
}

bool exec(sqlite3* db, const char* sql, QString* error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

// New files are built from this text, and checkSchema() builds its in-memory reference from it as
// well. Changing it alone would make existing schema 1 files fail that comparison and be refused,
// so a change needs a new schema version and an upgrade step.
const char* const kCreateTable = "CREATE TABLE notes ("
                                 " record INTEGER PRIMARY KEY AUTOINCREMENT," // never reused: a record is a note's identity
                                 " id TEXT NOT NULL,"
                                 " content TEXT NOT NULL DEFAULT '',"
                                 " color_name TEXT NOT NULL DEFAULT 'mist',"
                                 " is_pinned INTEGER NOT NULL DEFAULT 0,"
                                 " created_at INTEGER NOT NULL," // milliseconds since the epoch, UTC
                                 " updated_at INTEGER NOT NULL,"
                                 " deleted_at INTEGER)";

QString lastError(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A damaged file can still be opened, and then loses or mixes up what is written to it.
bool checkIntegrity(sqlite3* db, QString* error)
{
    Statement statement(db, "PRAGMA quick_check");
    if (!statement) {
        *error = lastError(db);
        return false;
    }
    const int rc = statement.step();
    if (rc != SQLITE_ROW) {
        *error = lastError(db);
        return false;
    }
    const QString verdict = statement.text(0);
    if (verdict != QLatin1String("ok")) {
        *error = QStringLiteral("the file is damaged (%1)").arg(verdict);
        return false;
    }
    return true;
}

// SQLite reports 0 for a file whose version was never set, which is how openLocal() recognises a
// database that still needs its table.
bool readSchemaVersion(sqlite3* db, int* version, QString* error)
{
    Statement statement(db, "PRAGMA user_version");
    if (!statement || statement.step() != SQLITE_ROW) {
        *error = lastError(db);
        return false;
    }
    *version = sqlite3_column_int(statement.get(), 0);
    return true;
}

// A file of schema 0 must be empty; one of schema 1 must hold the notes table exactly as it is
// made here. Anything else is some other program's database, or ours changed by hand.
bool checkSchema(sqlite3* db, int version, QString* error)
{
    const auto foreign = [error](const QString& why) {
        *error = QStringLiteral("the file is not a notes store of this version of Zelm: %1").arg(why);
        return false;
    };
    QStringList objects;
    {
        // Statistics tables are what ANALYZE leaves; they change no behaviour.
        Statement statement(db, "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\'"
                                " ORDER BY type, name");
        if (!statement) {
            *error = lastError(db);
            return false;
        }
        int rc;
        while ((rc = statement.step()) == SQLITE_ROW)
            objects.append(statement.text(0) + QLatin1Char(' ') + statement.text(1));
        if (rc != SQLITE_DONE) {
            *error = lastError(db);
            return false;
        }
    }
    if (version == 0)
        return objects.isEmpty() || foreign(QStringLiteral("it holds %1").arg(objects.join(QStringLiteral(", "))));

    const QStringList expectedObjects{QStringLiteral("table notes"), QStringLiteral("table sqlite_sequence")};
    if (objects != expectedObjects)
        return foreign(QStringLiteral("it holds %1").arg(objects.join(QStringLiteral(", "))));
    // The same table made afresh in memory is the reference, column for column.
    const auto describe = [](sqlite3* database, QStringList* out) {
        // Each column becomes one line, for example color_name|TEXT|1|'mist'|0 for name, type,
        // not-null flag, default and key position; the table itself gives its type, strict and
        // without-rowid flags. Comparing these rather than the stored SQL ignores differences in
        // spacing.
        Statement list(database, "SELECT type, strict, wr FROM pragma_table_list WHERE name = 'notes'");
        Statement columns(database, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('notes')");
        if (!list || !columns)
            return false;
        while (list.step() == SQLITE_ROW)
            out->append(list.text(0) + QLatin1Char('|') + list.text(1) + QLatin1Char('|') + list.text(2));
        while (columns.step() == SQLITE_ROW) {
            QStringList column;
            for (int i = 0; i < 5; ++i)
                column.append(columns.text(i));
            out->append(column.join(QLatin1Char('|')));
        }
        return true;
    };
    sqlite3* reference = nullptr;
    QStringList expected;
    QStringList actual;
    const bool described = sqlite3_open_v2(":memory:", &reference, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && exec(reference, kCreateTable, error) && describe(reference, &expected) && describe(db, &actual);
    sqlite3_close_v2(reference);
    if (!described) {
        if (error->isEmpty())
            *error = lastError(db);
        return false;
    }
    return actual == expected || foreign(QStringLiteral("its notes table has another shape"));
}

void writeToStderr(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool NoteQuery::contentMatches(QStringView content, QStringView search)
{
    return content.contains(search, Qt::CaseInsensitive);
}

NoteStore::NoteStore(sqlite3* db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{
    // Nothing deletes the store that shared() holds, so its destructor does not run at exit and
    // this signal is what writes queued edits then. Without an application object at construction
    // there is no such connection, and flushing is left to the destructor or the caller.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &NoteStore::flush);
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(kSaveSoonDelayMs);
    m_purges.setMaxThreadCount(1);
    connect(&m_pendingTimer, &QTimer::timeout, this, &NoteStore::savePending);
}

NoteStore::~NoteStore()
{
    // Worker jobs finish first, so their connections no longer hold locks when the checkpoint in
    // flush() runs. The connection is closed last because flush() still writes through it.
    m_purges.waitForDone();
    flush();
    sqlite3_close_v2(m_db);
}

QString NoteStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/zelm/notes.sqlite");
}

std::unique_ptr<NoteStore> NoteStore::openLocal(const QString& path, QString* errorDescription)
{
    const auto failWith = [&](const QString& description) -> std::unique_ptr<NoteStore> {
        if (errorDescription)
            *errorDescription = description;
        return nullptr;
    };

    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    if (!makePrivateFolder(folder.path()))
        return failWith(QStringLiteral("cannot create the folder %1").arg(folder.path()));
    const bool existed = info.exists();

    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return failWith(QStringLiteral("%1 (%2)").arg(message, path));
    }
    const auto closeAndFail = [&](const QString& message) {
        sqlite3_close_v2(db);
        return failWith(QStringLiteral("%1 (%2)").arg(message, path));
    };
    // Done before WAL is enabled, since SQLite creates the -wal and -shm files with the
    // permissions of the database file.
    if (!existed) // the notes are the user's own words: private to them
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3_busy_timeout(db, 2000);
    // Closing a file that is refused must not fold a write-ahead log into it either.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    QString error;
    // Everything is checked before anything is written: a file that is refused stays byte for
    // byte as it was, so nothing of what it holds is lost by opening it.
    int version = 0;
    if (!checkIntegrity(db, &error) || !readSchemaVersion(db, &version, &error))
        return closeAndFail(error);
    // Tested ahead of the schema so that a newer file is reported as newer rather than as foreign.
    if (version > Note::kSchemaVersion)
        return closeAndFail(QStringLiteral("the notes were saved by a newer version of Zelm (schema %1)").arg(version));
    if (!checkSchema(db, version, &error))
        return closeAndFail(error);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    // WAL lets the worker's connections read while this one writes. With synchronous=NORMAL a
    // power cut may lose the latest commits but does not corrupt the file.
    if (!exec(db, "PRAGMA journal_mode=WAL", &error) || !exec(db, "PRAGMA synchronous=NORMAL", &error))
        return closeAndFail(error);
    // Table and version are committed together: a table left behind with version 0 would be
    // refused by checkSchema() on the next start. IMMEDIATE takes the write lock up front. After
    // an error the transaction may still be open, hence the rollback, whose own error is dropped
    // to keep the first message.
    if (version < Note::kSchemaVersion) {
        const QByteArray create = QByteArray("BEGIN IMMEDIATE;") + kCreateTable + ";PRAGMA user_version = 1;COMMIT";
        if (!exec(db, create.constData(), &error)) {
            exec(db, "ROLLBACK", nullptr);
            return closeAndFail(error);
        }
    }
    // Functions belong to a connection, not to the file, so fetchInBackground() has to register
    // this one again on its own.
    sqlite3_create_function_v2(db, "zelm_contains", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                               containsFunction, nullptr, nullptr, nullptr);
    return std::unique_ptr<NoteStore>(new NoteStore(db, path));
}

NoteStore::Container NoteStore::makeContainer(const QString& path, const SystemLog& systemLog)
{
    const SystemLog log = systemLog ? systemLog : SystemLog(writeToStderr);
    qCCritical(lcSync, "note container: cloudKit=%s", "true");
    // No cloud-mirrored store exists on this platform, so the first attempt always fails.
    const QString cloudError = QStringLiteral("cloud sync of the container \"iCloud.app.Zelm\" is not available on this platform");
    log(QStringLiteral("Zelm: kontener z CloudKit nie wystartował (") + cloudError + QStringLiteral(") — magazyn lokalny"));

    Container container;
    container.store = openLocal(path, &container.errorDescription);
    return container;
}

QString NoteStore::fatalMessage(const QString& errorDescription)
{
    return QStringLiteral("Zelm: nie udało się otworzyć magazynu notatek: ") + errorDescription;
}

// Returns with an open store or not at all: on failure it prints the reason and ends the process
// with status 1, which is why shared() can dereference the result without a test.
std::unique_ptr<NoteStore> NoteStore::makeContainerOrExit(const QString& path)
{
    Container container = makeContainer(path);
    if (!container.store) {
        writeToStderr(fatalMessage(container.errorDescription));
        // No static destructors: some wait for threads of their own (the D-Bus connection's)
        // and would hang a process that cannot go on anyway.
        std::fflush(stderr);
        std::_Exit(1);
    }
    return std::move(container.store);
}

namespace {
NoteStore* g_sharedStore = nullptr;
}

NoteStore& NoteStore::shared()
{
    if (!g_sharedStore)
        g_sharedStore = makeContainerOrExit().release();
    return *g_sharedStore;
}

// Works once, and before the first shared() call creates a store. A refused store is destroyed
// with the parameter, which flushes and closes it.
bool NoteStore::adoptShared(std::unique_ptr<NoteStore> store)
{
    if (g_sharedStore || !store)
        return false;
    g_sharedStore = store.release();
    return true;
}

// Reads the connection's latest error, so it must run before another SQLite call on m_db replaces
// it. It returns false so that bool methods can return its result directly.
bool NoteStore::fail(const char* what) const
{
    m_lastError = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(m_db)));
    qCWarning(lcSync, "notes store: %s", qPrintable(m_lastError));
    return false;
}

namespace {
Note readNoteRow(const Statement& row)
{
    Note note;
    sqlite3_stmt* s = row.get();
    const QString idText = row.text(1);
    note.id = QUuid::fromString(idText);
    // An id that does not parse is replaced by a name-based UUID made from its text and the record
    // number. Repeated reads therefore give the same id, and two rows with the same bad text still
    // get different ones.
    if (note.id.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000"))
        note.id = QUuid::createUuidV5(kRepairNamespace, idText + QString::number(sqlite3_column_int64(s, 0)));
    note.content = row.text(2);
    note.colorName = row.text(3);
    note.isPinned = sqlite3_column_int64(s, 4) != 0;
    note.createdAt = dateFromMs(sqlite3_column_int64(s, 5));
    note.updatedAt = dateFromMs(sqlite3_column_int64(s, 6));
    if (sqlite3_column_type(s, 7) != SQLITE_NULL)
        note.deletedAt = dateFromMs(sqlite3_column_int64(s, 7));
    return note;
}
} // namespace

namespace {
const char* trashCondition(NoteTrashFilter trash)
{
    switch (trash) {
    case NoteTrashFilter::NotTrashed: return "deleted_at IS NULL";
    case NoteTrashFilter::Trashed: return "deleted_at IS NOT NULL";
    case NoteTrashFilter::All: break;
    }
    return "1";
}

// The statement a query reads its notes with; ?1 is the search when there is one.
QByteArray selectSql(const NoteQuery& query, int limit)
{
    QByteArray where = trashCondition(query.trash);
    if (query.pinned)
        where += *query.pinned ? " AND is_pinned != 0" : " AND is_pinned = 0";
    if (!query.effectiveSearchText().isEmpty())
        where += " AND zelm_contains(content, ?1)";
    // Each order ends in the unique record number, which settles equal timestamps. Without it a
    // first page and the full list read later could disagree about tied notes.
    QByteArray order;
    switch (query.sort) {
    case NoteSortOrder::PinnedThenUpdated:
        order = " ORDER BY is_pinned DESC, updated_at DESC, record DESC";
        break;
    case NoteSortOrder::Updated:
        order = " ORDER BY updated_at DESC, record DESC";
        break;
    case NoteSortOrder::Created:
        order = " ORDER BY created_at DESC, record DESC";
        break;
    case NoteSortOrder::Deleted:
        order = " ORDER BY deleted_at DESC, updated_at DESC, record DESC";
        break;
    }
    const QByteArray select = QByteArray("SELECT ") + kColumns + " FROM notes WHERE ";
    // A negative limit means no limit, while 0 gives an empty result. With limit 50 the inner
    // query picks up to 50 record numbers and the outer one reads those rows; the order is
    // repeated outside because IN does not preserve it.
    if (limit < 0)
        return select + where + order;
    // A page of a long list: the sort carries the keys of every note, and only the page's notes
    // are read whole.
    return select + "record IN (SELECT record FROM notes WHERE " + where + order + " LIMIT "
        + QByteArray::number(limit) + ")" + order;
}

} // namespace

bool NoteStore::readNotes(sqlite3* db, const NoteQuery& query, int limit, QList<Note>& notes)
{
    Statement statement(db, selectSql(query, limit).constData());
    if (!statement)
        return false;
    const QString search = query.effectiveSearchText();
    if (!search.isEmpty())
        statement.bind(1, search);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) {
        Note note = readNoteRow(statement);
        note.m_recordId = sqlite3_column_int64(statement.get(), 0);
        notes.append(std::move(note));
    }
    return rc == SQLITE_DONE;
}

QList<Note> NoteStore::fetch(const NoteQuery& query, int limit) const
{
    QList<Note> notes;
    if (!readNotes(m_db, query, limit, notes))
        fail("fetch");
    return notes;
}

void NoteStore::fetchInBackground(const NoteQuery& query, QObject* context, std::function<void(QList<Note>)> done)
{
    // The pointer is tested in the queued call on the application's thread, not on the worker,
    // where the receiver could be deleted between the test and its use.
    QPointer<QObject> receiver(context);
    const QString path = m_path;
    // After any purge started before it, on the same thread: what it reads has that purge done.
    m_purges.start([receiver, path, query, done = std::move(done)] {
        QList<Note> notes;
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
        bool read = false;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_create_function_v2(db, "zelm_contains", 2, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                                       containsFunction, nullptr, nullptr, nullptr);
            read = readNotes(db, query, -1, notes);
        }
        sqlite3_close_v2(db);
        // A failed open or read ends without calling done, so an empty list passed to it means
        // that no note matched.
        if (!read)
            return;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [receiver, done, notes = std::move(notes)]() mutable {
            if (receiver)
                done(std::move(notes));
        }, Qt::QueuedConnection);
    });
}

std::optional<Note> NoteStore::note(qint64 recordId) const
{
    const QByteArray sql = QByteArray("SELECT ") + kColumns + " FROM notes WHERE record = ?1";
    Statement statement(m_db, sql.constData());
    if (!statement) {
        fail("fetch");
        return std::nullopt;
    }
    statement.bind(1, recordId);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    Note note = readNoteRow(statement);
    note.m_recordId = recordId;
    return note;
}

int NoteStore::count(NoteTrashFilter trash) const
{
    const QByteArray sql = QByteArray("SELECT count(*) FROM notes WHERE ") + trashCondition(trash);
    Statement statement(m_db, sql.constData());
    if (!statement || statement.step() != SQLITE_ROW) {
        fail("count");
        return 0;
    }
    return sqlite3_column_int(statement.get(), 0);
}

bool NoteStore::hasNotes(NoteTrashFilter trash) const
{
    const QByteArray sql = QByteArray("SELECT EXISTS (SELECT 1 FROM notes WHERE ") + trashCondition(trash) + ")";
    Statement statement(m_db, sql.constData());
    if (!statement || statement.step() != SQLITE_ROW) {
        fail("count");
        return false;
    }
    return sqlite3_column_int(statement.get(), 0) != 0;
}

bool NoteStore::insert(Note& note)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An unset creation date becomes now and an unset update date follows the creation date, so a
    // note with neither starts with the two equal. Both columns are NOT NULL.
    if (!note.createdAt.isValid())
        note.createdAt = now;
    if (!note.updatedAt.isValid())
        note.updatedAt = note.createdAt;
    Statement statement(m_db,
                        "INSERT INTO notes (id, content, color_name, is_pinned, created_at, updated_at, deleted_at)"
                        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!statement)
        return fail("insert");
    statement.bind(1, note.id.toString(QUuid::WithoutBraces).toUpper());
    statement.bind(2, note.content);
    statement.bind(3, note.colorName);
    statement.bind(4, qint64(note.isPinned ? 1 : 0));
    statement.bind(5, note.createdAt.toMSecsSinceEpoch());
    statement.bind(6, note.updatedAt.toMSecsSinceEpoch());
    statement.bind(7, note.deletedAt);
    if (statement.step() != SQLITE_DONE)
        return fail("insert");
    // Set before the signal so that the caller's note already has its record when listeners run.
    // From here equality and hash use the record instead of the id.
    note.m_recordId = sqlite3_last_insert_rowid(m_db);
    Q_EMIT notesChanged();
    return true;
}

bool NoteStore::save(Note& note)
{
    if (!note.isStored())
        return insert(note);
    // This version replaces an edit still waiting in the queue; left there, the older copy would
    // overwrite it when the timer fires.
    m_pending.remove(note.m_recordId);
    // The id stays as first stored: it is the note's identity in lists.
    Statement statement(m_db,
                        "UPDATE notes SET content = ?2, color_name = ?3, is_pinned = ?4, created_at = ?5,"
                        " updated_at = ?6, deleted_at = ?7 WHERE record = ?1");
    if (!statement)
        return fail("save");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    statement.bind(1, note.m_recordId);
    statement.bind(2, note.content);
    statement.bind(3, note.colorName);
    statement.bind(4, qint64(note.isPinned ? 1 : 0));
    statement.bind(5, (note.createdAt.isValid() ? note.createdAt : now).toMSecsSinceEpoch());
    statement.bind(6, (note.updatedAt.isValid() ? note.updatedAt : now).toMSecsSinceEpoch());
    statement.bind(7, note.deletedAt);
    if (statement.step() != SQLITE_DONE)
        return fail("save");
    // Updating a missing record is no error to SQLite: it finishes with SQLITE_DONE and 0 changes.
    // Writing identical values still counts as 1, so 0 means the record is gone.
    if (sqlite3_changes(m_db) == 0) {
        m_lastError = QStringLiteral("save: the note no longer exists");
        return false;
    }
    Q_EMIT notesChanged();
    return true;
}

bool NoteStore::remove(const Note& note)
{
    if (!note.isStored())
        return false;
    // A queued edit would otherwise be saved later against a record that no longer exists.
    m_pending.remove(note.recordId());
    Statement statement(m_db, "DELETE FROM notes WHERE record = ?1");
    if (!statement)
        return fail("delete");
    statement.bind(1, note.recordId());
    if (statement.step() != SQLITE_DONE)
        return fail("delete");
    if (sqlite3_changes(m_db) == 0)
        return false;
    Q_EMIT notesChanged();
    return true;
}

void NoteStore::purgeTrashedBefore(const QDateTime& cutoff)
{
    if (!cutoff.isValid())
        return;
    const qint64 before = cutoff.toMSecsSinceEpoch();
    QPointer<NoteStore> self(this);
    const QString path = m_path;
    m_purges.start([self, path, before] {
        // A connection of its own: the main thread's stays free for the screens meanwhile.
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        int removed = 0;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) == SQLITE_OK) {
            // Waits up to 2 seconds for a write on another connection to finish. If the delete
            // still fails, removed stays 0, no signal is sent and the notes remain for a later
            // purge.
            sqlite3_busy_timeout(db, 2000);
            // The comparison is strict: a note trashed exactly at the cutoff stays.
            Statement statement(db, "DELETE FROM notes WHERE deleted_at IS NOT NULL AND deleted_at < ?1");
            if (statement) {
                statement.bind(1, before);
                if (statement.step() == SQLITE_DONE)
                    removed = sqlite3_changes(db);
            }
        }
        sqlite3_close_v2(db);
        if (removed > 0)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
                if (self)
                    Q_EMIT self->notesChanged();
            }, Qt::QueuedConnection);
    });
}

void NoteStore::waitForPurges()
{
    // Background fetches share the pool and are waited for too. Their callbacks and the purge
    // signal are queued calls, so they may still be pending when this returns.
    m_purges.waitForDone();
}

void NoteStore::saveSoon(Note& note)
{
    // The queue is keyed by record, which a new note does not have yet, so it is inserted at once.
    if (!note.isStored()) {
        insert(note);
        return;
    }
    // A later edit of the same record replaces the queued copy, so ten edits within one interval
    // cost one write. Until then fetch() returns the old text and notesChanged is not sent.
    m_pending.insert(note.m_recordId, note);
    // A running timer is not restarted, so continuous typing is still written one interval after
    // its first unsaved edit.
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start();
}

void NoteStore::savePending()
{
    m_pendingTimer.stop();
    // save() takes each note off the queue before it writes it, so a note whose record is gone
    // is dropped too.
    while (!m_pending.isEmpty()) {
        // A copy, because save() removes the queue entry while it is still using the note.
        Note note = m_pending.begin().value();
        save(note);
    }
}

void NoteStore::flush()
{
    // Queued edits are written first so that the checkpoint can move them into the main file as
    // well; TRUNCATE then empties the write-ahead log once no other connection needs it.
    savePending();
    if (m_db)
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

} // namespace zelm
