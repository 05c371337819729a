/*
 * Stores typed key-value pairs in an SQLite file that several processes may open at once. A write
 * normalizes and encodes its value into a kind name and a storage class, runs a prepared upsert,
 * and queues the changed signal when SQLite reports altered rows; a read steps a select and
 * decodes the row by kind. Operations that may wait run inside retryWhileBusy(), while the
 * UnlessBusy variants make one attempt. A suite that fails to open behaves as an empty one, and
 * its path and reason go to OpenFailures for the application's notice. SqliteDefaultsSuites
 * decides how long each connection lives.
 */
#include "platform/defaults/sqlite_defaults.h"

#include "platform/defaults/typed_json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelm {

namespace {

// How long one statement waits for another connection's lock, and how long an operation keeps
// retrying when SQLite still answers "busy" (a lock upgrade, WAL recovery by another process).
constexpr int kBusyTimeoutMs = 2000;
constexpr qint64 kRetryBudgetMs = 5000;

// The value column has no declared type, hence no affinity: the text "12" stays text and 1.0 stays
// a real. decodeRow() depends on this when it checks the storage class against the kind.
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS defaults ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind TEXT NOT NULL,"
    " value"
    ") WITHOUT ROWID";

bool isBusy(int rc)
{
    // Extended result codes are on, so the primary code sits in the low byte: SQLITE_BUSY_SNAPSHOT
    // is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    const int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs an operation again while another connection keeps the file busy beyond the busy timeout.
template <typename Operation>
int retryWhileBusy(Operation operation)
{
    QElapsedTimer timer;
    timer.start();
    for (int attempt = 0;; ++attempt) {
        const int rc = operation();
        // The operation may run many times, so it must reset its statement or roll back its
        // transaction before it returns a busy code.
        if (!isBusy(rc) || timer.elapsed() > kRetryBudgetMs)
            return rc;
        // The pause grows by 3 ms a round, 2, 5, 8 and so on, and stays at 25 ms from the ninth
        // failure on.
        QThread::msleep(std::min(2 + attempt * 3, 25));
    }
}

// Resets a statement when a read or write is done with it, ending its implicit transaction.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset()
    {
        // Callers bind keys with SQLITE_STATIC, so SQLite holds pointers into their byte arrays.
        // The prepared statement outlives those arrays, hence the bindings are cleared too.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

void warnOnceGlobally(const QString& message)
{
    // Shared by the whole process and keyed by the full text, because group suites are opened anew
    // per use and a flag in the object would repeat the warning each time.
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(message))
        return;
    warned.insert(message);
    qWarning("%s", qPrintable(message));
}

// Creates each missing folder of a path with mode 0700.
bool makeFolders(const QString& folder)
{
    // Walks up to the first folder that exists, putting each missing parent in front so that the
    // outermost is created first. With /a present, /a/b/c gives /a/b, then /a/b/c.
    QStringList missing;
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(current).exists()) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& path : std::as_const(missing)) {
        // EEXIST is accepted because another process may create the folder between the check and
        // this call. A plain file at the last name yields it too, which the isDir() test below
        // turns into a failure.
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(folder).isDir();
}

// Makes sure the file exists with mode 0600 before SQLite opens it; SQLite gives its WAL and
// shared-memory files the same mode.
bool prepareFile(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // Tests for group and other permissions: 0644 & 077 gives 044 and the mode is tightened, 0600
    // & 077 gives 0 and it is left alone.
    if ((info.st_mode & 077) != 0)
        (void)::fchmod(fd, 0600); // it holds the service token
    ::close(fd);
    return true;
}

// The form between a QVariant and a bound column: storage says which of integer, real and bytes
// holds the value. kind points at a string literal, so it needs no owner.
struct EncodedValue {
    const char* kind = nullptr;
    enum class Storage { Null, Integer, Real, Text, Blob } storage = Storage::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

bool encodeValue(const QVariant& normal, EncodedValue& out)
{
    using S = EncodedValue::Storage;
    if (UserDefaults::isBool(normal)) {
        out.kind = "bool";
        out.storage = S::Integer;
        out.integer = normal.toBool() ? 1 : 0;
        return true;
    }
    if (UserDefaults::isInteger(normal)) {
        out.kind = "int";
        out.storage = S::Integer;
        out.integer = normal.toLongLong();
        return true;
    }
    switch (normal.typeId()) {
    case QMetaType::Double:
        out.kind = "real";
        out.real = normal.toDouble();
        // SQLite turns a NaN into NULL anyway; say so explicitly.
        out.storage = std::isnan(out.real) ? S::Null : S::Real;
        return true;
    case QMetaType::QString:
        out.kind = "string";
        out.storage = S::Text;
        out.bytes = normal.toString().toUtf8();
        return true;
    case QMetaType::QByteArray:
        out.kind = "data";
        out.storage = S::Blob;
        out.bytes = normal.toByteArray();
        return true;
    case QMetaType::QDateTime: {
        const QDateTime date = normal.toDateTime();
        // Refuses at writing what decodeRow() would not accept at reading.
        if (!date.isValid() || std::abs(date.toMSecsSinceEpoch()) >= TypedJson::kMaxDateMSecs)
            return false;
        out.kind = "date";
        out.storage = S::Real;
        // Seconds with a fraction: 1500 ms is stored as 1.5, and decodeRow() multiplies by 1000
        // and rounds to get 1500 back.
        out.real = double(date.toMSecsSinceEpoch()) / 1000.0;
        return true;
    }
    case QMetaType::QVariantList:
        out.kind = "array";
        out.storage = S::Text;
        out.bytes = TypedJson::encodeArrayBody(normal.toList());
        // Empty bytes are taken as failure, so the list is refused as a whole instead of stored in
        // part.
        return !out.bytes.isEmpty();
    case QMetaType::QVariantMap:
        out.kind = "dict";
        out.storage = S::Text;
        out.bytes = TypedJson::encodeDictBody(normal.toMap());
        return !out.bytes.isEmpty();
    default:
        return false;
    }
}

// SQLITE_TRANSIENT makes SQLite copy text and blobs, so the EncodedValue need not outlive the
// binding. Empty data becomes a blob of length zero, not NULL, because decodeRow() expects a blob
// for that kind.
void bindValue(sqlite3_stmt* statement, int index, const EncodedValue& value)
{
    using S = EncodedValue::Storage;
    switch (value.storage) {
    case S::Null:
        sqlite3_bind_null(statement, index);
        break;
    case S::Integer:
        sqlite3_bind_int64(statement, index, value.integer);
        break;
    case S::Real:
        sqlite3_bind_double(statement, index, value.real);
        break;
    case S::Text:
        // A non-null pointer even for "", which would otherwise bind NULL.
        sqlite3_bind_text(statement, index, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    case S::Blob:
        if (value.bytes.isEmpty())
            sqlite3_bind_zeroblob(statement, index, 0);
        else
            sqlite3_bind_blob(statement, index, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
        break;
    }
}

// One key and its value as the upsert writes them.
struct UpsertRow {
    QByteArray name;
    EncodedValue encoded;
};

// The row for a value, or nothing (and the reason in `error`) when it has no storable kind.
std::optional<UpsertRow> encodeRow(const QString& key, const QVariant& value, QString& error, bool warn)
{
    UpsertRow row{key.toUtf8(), {}};
    const QVariant normal = UserDefaults::normalized(value);
    if (!normal.isValid() || !encodeValue(normal, row.encoded)) {
        error = QStringLiteral("the value has no storable kind");
        if (warn)
            qWarning("User defaults: value of key %s has no storable kind", qPrintable(key));
        return std::nullopt;
    }
    return row;
}

// Runs the upsert for one row; SQLite's result code.
int stepUpsert(sqlite3_stmt* upsert, const UpsertRow& row)
{
    // Declared first, so it resets the statement after the step result is taken, on success and
    // failure alike. The row outlives the call, which lets the key be bound without a copy.
    StatementReset reset{upsert};
    sqlite3_bind_text(upsert, 1, row.name.constData(), int(row.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert, 2, row.encoded.kind, -1, SQLITE_STATIC);
    bindValue(upsert, 3, row.encoded);
    return sqlite3_step(upsert);
}

QByteArrayView columnBytes(sqlite3_stmt* statement, int column)
{
    // The type is asked first because reading a column as text can convert it. The length is asked
    // after the pointer, so it counts the UTF-8 bytes.
    const int type = sqlite3_column_type(statement, column);
    const void* data = type == SQLITE_BLOB ? sqlite3_column_blob(statement, column)
                                           : static_cast<const void*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    // NULL and zero length both give an empty view with a valid pointer. Any other view points
    // into SQLite's memory and ends with the next step or reset, so callers copy or decode it at
    // once.
    if (!data || size <= 0)
        return QByteArrayView("", 0);
    return QByteArrayView(static_cast<const char*>(data), size);
}

// The value of one row, or an invalid QVariant for a row this version cannot read.
QVariant decodeRow(sqlite3_stmt* statement, int kindColumn, int valueColumn)
{
    // The storage class must agree with the kind. A mismatch, such as kind int over text, or an
    // unknown kind falls through to the invalid QVariant at the end.
    const QByteArrayView kind = columnBytes(statement, kindColumn);
    const int type = sqlite3_column_type(statement, valueColumn);
    if (kind == "bool") {
        if (type == SQLITE_INTEGER)
            return QVariant(sqlite3_column_int64(statement, valueColumn) != 0);
    } else if (kind == "int") {
        if (type == SQLITE_INTEGER)
            return QVariant(qint64(sqlite3_column_int64(statement, valueColumn)));
    } else if (kind == "real") {
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
            return QVariant(sqlite3_column_double(statement, valueColumn));
        if (type == SQLITE_NULL)
            return QVariant(std::numeric_limits<double>::quiet_NaN());
    } else if (kind == "string") {
        if (type == SQLITE_TEXT)
            return QVariant(QString::fromUtf8(columnBytes(statement, valueColumn)));
    } else if (kind == "data") {
        if (type == SQLITE_BLOB)
            return QVariant(columnBytes(statement, valueColumn).toByteArray());
    } else if (kind == "date") {
        if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
            const double seconds = sqlite3_column_double(statement, valueColumn);
            // Checked before rounding, so a huge number in the file yields no value instead of an
            // out-of-range conversion.
            if (std::abs(seconds) * 1000.0 < double(TypedJson::kMaxDateMSecs))
                return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC));
        }
    } else if (kind == "array") {
        if (type == SQLITE_TEXT)
            return TypedJson::decodeArrayBody(columnBytes(statement, valueColumn));
    } else if (kind == "dict") {
        if (type == SQLITE_TEXT)
            return TypedJson::decodeDictBody(columnBytes(statement, valueColumn));
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// Suites that could not be opened, told once each to the application's notice.
struct OpenFailures {
    QMutex mutex;
    QSet<QString> seen;
    // Failures wait here until there is a notice and an application, whereas seen keeps its paths
    // so that a file is not told again.
    QList<std::pair<QString, QString>> untold;
    SqliteDefaults::OpenFailureNotice notice;

    static OpenFailures& instance()
    {
        static OpenFailures failures;
        return failures;
    }

    // Hands what is untold to the notice, on the application's thread.
    void deliver(QMutexLocker<QMutex>& lock)
    {
        // The entries stay for the next deliver() call, made by setOpenFailureNotice() or by
        // another file that fails to open.
        QCoreApplication* app = QCoreApplication::instance();
        if (!notice || untold.isEmpty() || !app)
            return;
        // The lambda gets copies because it runs later from the event loop, without the mutex.
        // Emptying untold under the lock keeps two threads from telling the same failure twice.
        const auto told = std::exchange(untold, {});
        const SqliteDefaults::OpenFailureNotice tell = notice;
        // Callers must not touch the shared state after deliver(), because the lock may be gone by
        // then; an early return above leaves it held.
        lock.unlock();
        QMetaObject::invokeMethod(app, [told, tell] {
            for (const auto& [path, reason] : told)
                tell(path, reason);
        }, Qt::QueuedConnection);
    }
};

} // namespace

void SqliteDefaults::setOpenFailureNotice(OpenFailureNotice notice)
{
    OpenFailures& failures = OpenFailures::instance();
    QMutexLocker lock(&failures.mutex);
    failures.notice = std::move(notice);
    failures.deliver(lock);
}

SqliteDefaults::SqliteDefaults(const QString& path, QObject* parent)
    : UserDefaults(parent)
    , m_path(path)
{
    if (!open()) {
        warnOnce(QStringLiteral("User defaults %1 cannot be opened (%2): reads yield nothing, writes are skipped")
                     .arg(m_path, m_lastError));
        OpenFailures& failures = OpenFailures::instance();
        QMutexLocker lock(&failures.mutex);
        const QString file = QFileInfo(m_path).absoluteFilePath();
        if (!failures.seen.contains(file)) {
            failures.seen.insert(file);
            failures.untold.append({file, m_lastError});
            failures.deliver(lock);
        }
    }
}

SqliteDefaults::~SqliteDefaults()
{
    // Slots that were not used are null, which sqlite3_finalize() ignores.
    for (sqlite3_stmt* prepared : m_statements)
        sqlite3_finalize(prepared);
    if (m_db)
        sqlite3_close_v2(m_db);
}

// The version is read before the journal mode or the schema is touched, so a file in a newer
// format is turned away unconverted. m_db is set last, so a failure on the way leaves the suite
// closed, with the reason in m_lastError.
bool SqliteDefaults::open()
{
    if (!makeFolders(QFileInfo(m_path).absolutePath())) {
        m_lastError = QStringLiteral("its folder cannot be created");
        return false;
    }
    if (!prepareFile(m_path, &m_lastError))
        return false;

    sqlite3* db = nullptr;
    // Needs no SQLITE_OPEN_CREATE: prepareFile() has made the file, and SQLite takes an empty file
    // as a new database with user_version 0.
    int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto failWith = [&](int code) {
        // The message belongs to the handle, so it is copied before the close. SQLite can return a
        // handle even when opening fails, and that one needs closing as well.
        m_lastError = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close_v2(db);
        return false;
    };
    if (rc != SQLITE_OK)
        return failWith(rc);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Handles of the group suite come and go with each use. Closing the last one would
    // otherwise checkpoint (two fsyncs) and delete the WAL, which the next write recreates
    // (more fsyncs); the automatic checkpoint keeps the WAL small instead.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int persistWal = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persistWal);

    // user_version is the first read: it also tells a file that is not a database.
    int version = 0;
    auto readVersion = [&] {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
        if (code == SQLITE_OK) {
            code = sqlite3_step(statement);
            if (code == SQLITE_ROW) {
                version = sqlite3_column_int(statement, 0);
                code = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        return code;
    };
    rc = retryWhileBusy(readVersion);
    if (rc != SQLITE_OK)
        return failWith(rc);
    if (version > kFormatVersion) {
        m_lastError = QStringLiteral("format version %1 is newer than this program's %2").arg(version).arg(kFormatVersion);
        sqlite3_close_v2(db);
        return false;
    }

    // WAL is a property of the file: set once, seen by every later connection. A file system
    // without shared memory refuses it; the suite then works in rollback mode.
    rc = retryWhileBusy([&] { return sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); });
    if (rc != SQLITE_OK)
        return failWith(rc);
    // Unlike WAL, this belongs to the connection, so each open repeats it. In WAL mode it spares a
    // sync per commit: a power cut may lose the latest commits but does not corrupt the file.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);

    if (version == 0) {
        // Two processes can both read version 0 and arrive here. BEGIN IMMEDIATE takes the write
        // lock at once, so one waits, and its statements then repeat what is already there without
        // harm.
        rc = retryWhileBusy([&] {
            int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (code != SQLITE_OK)
                return code;
            code = sqlite3_exec(db, kCreateSchema, nullptr, nullptr, nullptr);
            if (code == SQLITE_OK)
                code = sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
            if (code == SQLITE_OK)
                code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            // Without the rollback a retry would run BEGIN inside a transaction that is still
            // open, which SQLite rejects.
            if (code != SQLITE_OK)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return code;
        });
        if (rc != SQLITE_OK)
            return failWith(rc);
    }

    struct stat identity{};
    if (::stat(QFile::encodeName(m_path).constData(), &identity) == 0) {
        m_device = quint64(identity.st_dev);
        m_inode = quint64(identity.st_ino);
    }
    m_db = db;
    return true;
}

// False once the file is deleted or replaced at the same path. The connection would go on using
// the old inode, unseen by processes that open the path afresh.
bool SqliteDefaults::isStillAtPath() const
{
    struct stat identity{};
    return m_db && ::stat(QFile::encodeName(m_path).constData(), &identity) == 0
           && quint64(identity.st_dev) == m_device && quint64(identity.st_ino) == m_inode;
}

// Prepares a statement once and keeps it for the connection's life. Null means that the prepare
// failed; the next call tries again. Needs an open m_db.
sqlite3_stmt* SqliteDefaults::statement(Statement which) const
{
    // Indexed by the numeric value of Statement, so the order must match the enum. The upsert's
    // WHERE skips a row that already has this kind and value, so sqlite3_changes() reports 0 and
    // noteChanges() stays quiet. IS NOT compares NULL as a value, so a stored NaN, held as NULL,
    // equals another. json(?3) inserts the member as an object; without it json_set() would store
    // its text as a string.
    static const char* const sql[] = {
        "SELECT kind, value FROM defaults WHERE key = ?1",
        "SELECT key, kind, value FROM defaults",
        "INSERT INTO defaults (key, kind, value) VALUES (?1, ?2, ?3)"
        " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"
        " WHERE kind IS NOT excluded.kind OR value IS NOT excluded.value",
        "DELETE FROM defaults WHERE key = ?1",
        // A dictionary row whose text SQLite cannot parse is left to the whole-value readers.
        "SELECT json_extract(value, ?2) FROM defaults WHERE key = ?1 AND kind = 'dict'"
        " AND typeof(value) = 'text' AND json_valid(value) AND json_type(value) = 'object'",
        // Only into a dictionary readers can read, every member typed: one they ignore would
        // swallow the new member with it.
        "UPDATE defaults SET value = json_set(value, ?2, json(?3)) WHERE key = ?1 AND kind = 'dict'"
        " AND typeof(value) = 'text' AND json_valid(value) AND json_type(value) = 'object'"
        " AND NOT EXISTS (SELECT 1 FROM json_each(defaults.value) WHERE type IS NOT 'object')",
    };
    // Prepared on first use: a handle of the group suite often lives for one read or write.
    sqlite3_stmt*& slot = m_statements[int(which)];
    if (!slot) {
        const int rc = retryWhileBusy(
            [&] { return sqlite3_prepare_v3(m_db, sql[int(which)], -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr); });
        if (rc != SQLITE_OK) {
            sqlite3_finalize(slot);
            slot = nullptr;
            m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
            warnOnce(QStringLiteral("User defaults %1: %2").arg(m_path, m_lastError));
        }
    }
    return slot;
}

void SqliteDefaults::warnOnce(const QString& message) const
{
    warnOnceGlobally(message);
}

// Call it with m_db open and before another SQLite call on the connection replaces the message.
void SqliteDefaults::noteFailure(const char* what) const
{
    m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
    warnOnce(QStringLiteral("User defaults %1: %2 failed: %3").arg(m_path, QLatin1String(what), m_lastError));
}

QVariant SqliteDefaults::object(const QString& key) const
{
    sqlite3_stmt* select = m_db ? statement(Statement::Select) : nullptr;
    if (!select)
        return {};
    const QByteArray name = key.toUtf8();
    QVariant result;
    // SQLITE_DONE covers both outcomes that are not errors: a row, turned into DONE below, and no
    // row, where result stays invalid.
    const int rc = retryWhileBusy([&] {
        StatementReset reset{select};
        sqlite3_bind_text(select, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        const int code = sqlite3_step(select);
        if (code == SQLITE_ROW) {
            result = decodeRow(select, 0, 1);
            if (!result.isValid()) {
                warnOnce(QStringLiteral("User defaults %1: the value of \"%2\" cannot be read; it is ignored")
                             .arg(m_path, key));
            }
            return SQLITE_DONE;
        }
        return code;
    });
    if (rc != SQLITE_DONE) {
        noteFailure("read");
        return {};
    }
    return result;
}

QVariantMap SqliteDefaults::dictionaryRepresentation() const
{
    sqlite3_stmt* selectAll = m_db ? statement(Statement::SelectAll) : nullptr;
    if (!selectAll)
        return {};
    QVariantMap result;
    const int rc = retryWhileBusy([&] {
        StatementReset reset{selectAll};
        // A retry starts the scan over, so rows gathered before the busy answer are dropped; a key
        // deleted in between would otherwise remain.
        result.clear();
        int code;
        while ((code = sqlite3_step(selectAll)) == SQLITE_ROW) {
            const QVariant value = decodeRow(selectAll, 1, 2);
            if (value.isValid())
                result.insert(QString::fromUtf8(columnBytes(selectAll, 0)), value);
        }
        return code;
    });
    if (rc != SQLITE_DONE) {
        noteFailure("read");
        return {};
    }
    return result;
}

namespace {
// The JSON path of a dictionary member; none for a name the path syntax cannot quote.
std::optional<QByteArray> memberPath(const QString& member)
{
    // The quotes keep punctuation in the name literal: a.b becomes $."a.b", one member, where
    // $.a.b would mean b inside a.
    const QByteArray name = member.toUtf8();
    if (name.contains('"') || name.contains('\\'))
        return std::nullopt;
    return "$.\"" + name + '"';
}
} // namespace

// Lets SQLite extract one member, so the other members are not decoded here. A row with NULL means
// that the dictionary lacks the member; no row means that the key is absent or holds something the
// query does not accept, which the base class then sorts out.
QVariant SqliteDefaults::dictionaryMember(const QString& key, const QString& member) const
{
    const std::optional<QByteArray> path = memberPath(member);
    sqlite3_stmt* select = m_db && path ? statement(Statement::SelectMember) : nullptr;
    if (!select)
        return UserDefaults::dictionaryMember(key, member);
    const QByteArray name = key.toUtf8();
    QByteArray typed;
    bool found = false;
    const int rc = retryWhileBusy([&] {
        StatementReset reset{select};
        sqlite3_bind_text(select, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(select, 2, path->constData(), int(path->size()), SQLITE_STATIC);
        const int code = sqlite3_step(select);
        if (code == SQLITE_ROW) {
            found = true;
            if (sqlite3_column_type(select, 0) == SQLITE_TEXT)
                typed = columnBytes(select, 0).toByteArray();
            return SQLITE_DONE;
        }
        return code;
    });
    if (rc != SQLITE_DONE) {
        noteFailure("read");
        return {};
    }
    // No readable dictionary row: the whole-value reader says what the key holds.
    if (!found)
        return UserDefaults::dictionaryMember(key, member);
    // A member sits inside the suite and its dictionary.
    return typed.isEmpty() ? QVariant() : TypedJson::decode(typed, nullptr, 2);
}

// Changes one member in a single UPDATE, so members that another process writes to the same
// dictionary are kept. The base class takes over when the suite is closed, the name cannot be
// quoted, the value cannot be encoded or the UPDATE matches no row.
void SqliteDefaults::setDictionaryMember(const QString& key, const QString& member, const QVariant& value)
{
    const std::optional<QByteArray> path = memberPath(member);
    const QByteArray typed = TypedJson::encode(normalized(value), 2);
    sqlite3_stmt* update = m_db && path && !typed.isEmpty() ? statement(Statement::UpdateMember) : nullptr;
    if (!update) {
        UserDefaults::setDictionaryMember(key, member, value);
        return;
    }
    const QByteArray name = key.toUtf8();
    const int rc = retryWhileBusy([&] {
        StatementReset reset{update};
        sqlite3_bind_text(update, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(update, 2, path->constData(), int(path->size()), SQLITE_STATIC);
        sqlite3_bind_text(update, 3, typed.constData(), int(typed.size()), SQLITE_STATIC);
        return sqlite3_step(update);
    });
    if (rc != SQLITE_DONE) {
        noteFailure("write");
        return;
    }
    if (sqlite3_changes(m_db) == 0) {
        // No readable dictionary there yet.
        UserDefaults::setDictionaryMember(key, member, value);
        return;
    }
    // The UPDATE counts its row even if the member already had this value, so changed is sent then
    // too.
    noteChanges(1);
}

void SqliteDefaults::set(const QString& key, const QVariant& value)
{
    trySet(key, value);
}

void SqliteDefaults::remove(const QString& key)
{
    tryRemove(key);
}

bool SqliteDefaults::trySet(const QString& key, const QVariant& value)
{
    // encodeRow() and openStatement() leave their reason in m_lastError, so a false result comes
    // with an explanation.
    const std::optional<UpsertRow> row = encodeRow(key, value, m_lastError, true);
    sqlite3_stmt* upsert = row ? openStatement(Statement::Upsert) : nullptr;
    if (!upsert)
        return false;
    const int rc = retryWhileBusy([&] { return stepUpsert(upsert, *row); });
    if (rc != SQLITE_DONE) {
        noteFailure("write");
        return false;
    }
    // A value equal to the stored one also returns true, with 0 changes and no signal.
    noteChanges(sqlite3_changes(m_db));
    return true;
}

int SqliteDefaults::writeRows(const QList<std::pair<QString, QVariant>>& values, bool wait, bool* encoded)
{
    // Everything is encoded before the transaction starts, so one value without a storable kind
    // leaves the file untouched, and the lock is not held during encoding.
    std::vector<UpsertRow> rows;
    rows.reserve(std::size_t(values.size()));
    *encoded = false;
    for (const auto& [key, value] : values) {
        std::optional<UpsertRow> row = encodeRow(key, value, m_lastError, true);
        // *encoded stays false here: this code did not come from SQLite, so callers must not ask
        // the connection for a message.
        if (!row)
            return SQLITE_MISUSE;
        rows.push_back(std::move(*row));
    }
    *encoded = true;
    sqlite3_stmt* upsert = openStatement(Statement::Upsert);
    if (!upsert)
        return SQLITE_CANTOPEN;
    int changes = 0;
    const auto transaction = [&] {
        // Takes the write lock before the first row, so a busy file answers here, with nothing to
        // roll back. A deferred BEGIN would meet the lock at the first write.
        int code = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            return code;
        // Reset on each attempt, since a rolled back one changed nothing. Three values of which
        // one differs from its row give 1, and one changed signal follows.
        changes = 0;
        code = SQLITE_DONE;
        for (const UpsertRow& row : rows) {
            code = stepUpsert(upsert, row);
            if (code != SQLITE_DONE)
                break;
            changes += sqlite3_changes(m_db);
        }
        if (code == SQLITE_DONE)
            code = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        // COMMIT answers SQLITE_OK and a finished step SQLITE_DONE, so another code here means
        // that a row or the commit failed. The rollback undoes the earlier rows and lets a retry
        // begin again.
        if (code != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return code;
        }
        return SQLITE_DONE;
    };
    int rc = SQLITE_DONE;
    if (wait) {
        rc = retryWhileBusy(transaction);
    } else {
        // With a timeout of 0 SQLite answers busy at once. The setting belongs to the connection,
        // so it is put back for later operations.
        sqlite3_busy_timeout(m_db, 0);
        rc = transaction();
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    }
    if (rc == SQLITE_DONE)
        noteChanges(changes);
    return rc;
}

bool SqliteDefaults::setValues(const QList<std::pair<QString, QVariant>>& values)
{
    bool encoded = false;
    const int rc = writeRows(values, true, &encoded);
    // encodeRow() has already reported a value it refused, and a closed suite has no connection to
    // ask for a message, so both are left out.
    if (rc != SQLITE_DONE && encoded && m_db)
        noteFailure("write");
    return rc == SQLITE_DONE;
}

UserDefaults::WriteResult SqliteDefaults::setValuesUnlessBusy(const QList<std::pair<QString, QVariant>>& values)
{
    bool encoded = false;
    const int rc = writeRows(values, false, &encoded);
    if (rc == SQLITE_DONE)
        return WriteResult::written;
    // Busy is an expected answer here, so it is recorded without a warning.
    if (encoded && m_db && isBusy(rc)) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        return WriteResult::busy;
    }
    if (encoded && m_db)
        noteFailure("write");
    return WriteResult::failed;
}

bool SqliteDefaults::setUnlessBusy(const QString& key, const QVariant& value)
{
    const std::optional<UpsertRow> row = encodeRow(key, value, m_lastError, false);
    sqlite3_stmt* upsert = row ? openStatement(Statement::Upsert) : nullptr;
    if (!upsert)
        return false;
    // One attempt that gives up at once on another connection's lock.
    sqlite3_busy_timeout(m_db, 0);
    const int rc = stepUpsert(upsert, *row);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (rc != SQLITE_DONE) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        // A lock and a real failure both return false, but just the second is logged.
        if (!isBusy(rc))
            warnOnce(QStringLiteral("User defaults %1: write failed: %2").arg(m_path, m_lastError));
        return false;
    }
    noteChanges(sqlite3_changes(m_db));
    return true;
}

bool SqliteDefaults::tryRemove(const QString& key)
{
    sqlite3_stmt* remove = openStatement(Statement::Delete);
    if (!remove)
        return false;
    const QByteArray name = key.toUtf8();
    const int rc = retryWhileBusy([&] {
        StatementReset reset{remove};
        sqlite3_bind_text(remove, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        return sqlite3_step(remove);
    });
    if (rc != SQLITE_DONE) {
        noteFailure("write");
        return false;
    }
    // Deleting an absent key succeeds with 0 changes, so it returns true and sends no signal.
    noteChanges(sqlite3_changes(m_db));
    return true;
}

sqlite3_stmt* SqliteDefaults::openStatement(Statement which)
{
    if (!m_db) {
        m_lastError = QStringLiteral("the suite is not open");
        return nullptr;
    }
    return statement(which);
}

void SqliteDefaults::noteChanges(int changes)
{
    // Queued, so listeners run from the event loop after the write has returned and cannot
    // re-enter it. If the suite is destroyed first, the pending call is dropped with it.
    if (changes > 0)
        QMetaObject::invokeMethod(this, &UserDefaults::changed, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------

QString SqliteDefaultsSuites::defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is treated like an unset one, so the location does not depend on the
    // working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/zelm/defaults");
}

QString SqliteDefaultsSuites::suitePath(const QString& directory, const QString& suiteName)
{
    return directory + QLatin1Char('/') + suiteName + QStringLiteral(".sqlite");
}

SqliteDefaultsSuites::SqliteDefaultsSuites(const QString& directory)
    : m_directory(directory)
{
}

SqliteDefaultsSuites::~SqliteDefaultsSuites() = default;

UserDefaults& SqliteDefaultsSuites::standard()
{
    // Opened on first use and kept as long as this object. A suite that failed to open is kept
    // too, so the reference stays valid and reads through it yield nothing.
    if (!m_standard)
        m_standard = std::make_unique<SqliteDefaults>(suitePath(m_directory, QLatin1String(kStandardSuiteName)));
    return *m_standard;
}

std::shared_ptr<UserDefaults> SqliteDefaultsSuites::group()
{
    // Each call opens a connection that closes with its last shared_ptr. Unlike standard(), a
    // failed open gives null, so callers must check.
    auto suite = std::make_shared<SqliteDefaults>(suitePath(m_directory, QLatin1String(kGroupSuiteName)));
    if (!suite->isOpen())
        return nullptr;
    return suite;
}

// Reuses one connection while the same thread asks and the file at the path is the one it opened.
// Otherwise a new one replaces it, and the old one lives on with those who still hold it. If the
// new one cannot be opened, m_keptGroup stays as it was and null is returned.
std::shared_ptr<UserDefaults> SqliteDefaultsSuites::keptGroup()
{
    // A connection serves one thread.
    if (m_keptGroup && m_keptGroupThread == QThread::currentThreadId() && m_keptGroup->isStillAtPath())
        return m_keptGroup;
    auto suite = std::make_shared<SqliteDefaults>(suitePath(m_directory, QLatin1String(kGroupSuiteName)));
    if (!suite->isOpen())
        return nullptr;
    m_keptGroup = suite;
    m_keptGroupThread = QThread::currentThreadId();
    return suite;
}

SqliteDefaultsSuites& SqliteDefaultsSuites::userSuites()
{
    // Building this object opens no database; that waits for standard() or one of the group
    // methods.
    static SqliteDefaultsSuites suites;
    return suites;
}

DefaultsSuites& DefaultsSuites::shared()
{
    return SqliteDefaultsSuites::userSuites();
}

} // namespace zelm
