/*
 * Keeps scheduled notifications in an SQLite table until their local wall-clock moment comes, then
 * sends them over D-Bus. A request with a trigger becomes a row in the pending table; one without
 * goes straight to the notification server and is never stored. A repeating timer, plus one pass
 * as soon as the event loop runs, reads the rows back, deletes those that are due and shows them.
 * The authorisation status sits in a second table and changes when a server does or does not
 * answer. Storage goes through one connection that the first access opens.
 */
#include "platform/notifications/freedesktop_notification_center.h"

#include "platform/files/private_folder.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

namespace zelm {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 2000;

QString statusName(NotificationAuthorizationStatus status)
{
    switch (status) {
    case NotificationAuthorizationStatus::notDetermined: return QStringLiteral("notDetermined");
    case NotificationAuthorizationStatus::denied: return QStringLiteral("denied");
    case NotificationAuthorizationStatus::authorized: return QStringLiteral("authorized");
    case NotificationAuthorizationStatus::provisional: return QStringLiteral("provisional");
    case NotificationAuthorizationStatus::ephemeral: return QStringLiteral("ephemeral");
    }
    return QStringLiteral("notDetermined");
}

// The inverse of statusName, found by comparing against its output so the two cannot drift apart.
// notDetermined is left out of the list because it is also the answer for any unknown text.
NotificationAuthorizationStatus statusFromName(const QString& name)
{
    for (auto status : {NotificationAuthorizationStatus::denied, NotificationAuthorizationStatus::authorized,
                        NotificationAuthorizationStatus::provisional, NotificationAuthorizationStatus::ephemeral}) {
        if (statusName(status) == name)
            return status;
    }
    return NotificationAuthorizationStatus::notDetermined;
}

// A prepared statement that finalises itself.
class Statement {
public:
    // A null database or SQL that fails to prepare leaves the statement null. step() and run()
    // then return false, so callers can skip a separate check of the connection.
    Statement(sqlite3* db, const char* sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    void bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when bind returns, before the statement runs. Parameter indexes start at 1, while the
        // column indexes of text() and integer() start at 0.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, int value) { sqlite3_bind_int(m_stmt, index, value); }
    // True while there is a row to read, so it suits SELECT; run() is true when the statement has
    // finished, so it suits writes that return no rows.
    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
    QString text(int column) const
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_stmt, column));
    }
    int integer(int column) const { return sqlite3_column_int(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// Reads columns by position, so the SELECT in pendingRequests must keep its column order:
// identifier, title, body, sound, then the five date fields.
NotificationRequest requestFromRow(const Statement& row)
{
    NotificationRequest r;
    r.identifier = row.text(0);
    r.title = row.text(1);
    r.body = row.text(2);
    r.defaultSound = row.integer(3) != 0;
    r.trigger = CalendarTrigger{row.integer(4), row.integer(5), row.integer(6), row.integer(7), row.integer(8)};
    return r;
}
} // namespace

QDateTime CalendarTrigger::fireDate() const
{
    const QDate date(year, month, day);
    const QTime time(hour, minute);
    // Fields such as 31 February or hour 25 give an invalid result, which fireDueRequests takes as
    // a request to drop.
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime exact(date, time, Qt::LocalTime);
    // Comparing the fields as well as the validity matters, since Qt may answer a skipped time
    // with a shifted but valid one.
    if (exact.isValid() && exact.date() == date && exact.time() == time) {
        // A time the clock shows twice (when it is put back) means the first of the two: the
        // same wall-clock time under the offset in force a day earlier, when that is one.
        const int earlierOffset = exact.addDays(-1).offsetFromUtc();
        // Reading the fields as UTC and subtracting an offset gives the instant at which a clock
        // with that offset shows them. With 02:30 on a night that goes from UTC+2 to UTC+1, the
        // day-earlier offset is 7200 seconds, giving 00:30 UTC; the second 02:30 is 01:30 UTC. If
        // that earlier instant does not show the same local date and time, exact stands.
        const qint64 asIfUtc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(asIfUtc - qint64(earlierOffset) * 1000, Qt::LocalTime);
        if (first < exact && first.date() == date && first.time() == time)
            return first;
        return exact;
    }
    // The wall-clock moment does not exist (a daylight-saving gap): take the first one after it.
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QTime t = time.addSecs(minutes * 60);
        const QDate d = t < time ? date.addDays(1) : date;
        const QDateTime candidate(d, t, Qt::LocalTime);
        if (candidate.isValid() && candidate.date() == d && candidate.time() == t)
            return candidate;
    }
    return {};
}

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QString databasePath, Clock& clock,
                                                             std::optional<QDBusConnection> bus, QObject* parent)
    : UserNotificationCenter(parent)
    , m_databasePath(std::move(databasePath))
    , m_clock(clock)
    , m_bus(std::move(bus))
{
    m_checkTimer.setInterval(kCheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &FreedesktopNotificationCenter::fireDueRequests);
    m_checkTimer.start();
    // Requests that came due while the application was not running fire now.
    QTimer::singleShot(0, this, &FreedesktopNotificationCenter::fireDueRequests);
}

// Opens the store on first use and returns the same handle afterwards. A failed open is not
// retried: later calls return null, and reads and writes through Statement or exec then fail
// quietly.
sqlite3* FreedesktopNotificationCenter::database() const
{
    // The flag is set before the opening work because exec() below calls database() again; that
    // inner call must get the open handle back instead of starting over.
    if (std::exchange(m_opened, true))
        return m_db;
    makePrivateFolder(QFileInfo(m_databasePath).absolutePath());
    if (sqlite3_open_v2(m_databasePath.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        qWarning("Zelm notifications: cannot open %s: %s", qPrintable(m_databasePath),
                 m_db ? sqlite3_errmsg(m_db) : "out of memory");
        // SQLite can hand back a handle even when opening fails. It holds the error text, so it is
        // closed only after the warning has been printed.
        sqlite3_close(m_db);
        m_db = nullptr;
        return nullptr;
    }
    QFile::setPermissions(m_databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Wait up to three seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(m_db, 3000);
    exec("PRAGMA journal_mode=WAL");
    exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS pending (identifier TEXT PRIMARY KEY, title TEXT NOT NULL, "
         "body TEXT NOT NULL, sound INTEGER NOT NULL, year INTEGER NOT NULL, month INTEGER NOT NULL, "
         "day INTEGER NOT NULL, hour INTEGER NOT NULL, minute INTEGER NOT NULL)");
    return m_db;
}

// Falls back to the session bus on the first call when the constructor was given none.
QDBusConnection& FreedesktopNotificationCenter::bus()
{
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter()
{
    // The handle is still null if the store was never opened or failed to open; closing null does
    // nothing.
    sqlite3_close(m_db);
}

QString FreedesktopNotificationCenter::defaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/zelm/notifications.sqlite");
}

bool FreedesktopNotificationCenter::exec(const char* sql) const
{
    sqlite3* db = database();
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

NotificationAuthorizationStatus FreedesktopNotificationCenter::storedStatus() const
{
    Statement s(database(), "SELECT value FROM meta WHERE key = 'authorization'");
    // With no stored row, or no database, the user counts as not asked yet.
    return s.step() ? statusFromName(s.text(0)) : NotificationAuthorizationStatus::notDetermined;
}

void FreedesktopNotificationCenter::storeStatus(NotificationAuthorizationStatus status)
{
    Statement s(database(), "INSERT OR REPLACE INTO meta (key, value) VALUES ('authorization', ?1)");
    s.bind(1, statusName(status));
    s.run();
}

QCoro::Task<NotificationAuthorizationStatus> FreedesktopNotificationCenter::authorizationStatus()
{
    co_return storedStatus();
}

QCoro::Task<bool> FreedesktopNotificationCenter::requestAuthorization()
{
    // The object may be destroyed while the coroutine waits for the reply, so the pointer is
    // checked before any member is touched again.
    QPointer<FreedesktopNotificationCenter> self(this);
    const QDBusMessage message
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    const QDBusMessage reply = co_await bus().asyncCall(message, kCallTimeoutMs);
    if (!self)
        co_return false;
    // An error reply, including a timeout after two seconds, is stored as denied; a later request
    // that gets an answer overwrites it.
    const bool granted = reply.type() == QDBusMessage::ReplyMessage;
    storeStatus(granted ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied);
    co_return granted;
}

QCoro::Task<bool> FreedesktopNotificationCenter::add(NotificationRequest request)
{
    if (!request.trigger)
        co_return co_await show(std::move(request));
    // The identifier is the primary key, so adding one that is already pending replaces its row. A
    // moment already in the past is accepted too and fires at the next check.
    Statement s(database(),
                "INSERT OR REPLACE INTO pending (identifier, title, body, sound, year, month, day, hour, minute) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!s.ok())
        co_return false;
    s.bind(1, request.identifier);
    s.bind(2, request.title);
    s.bind(3, request.body);
    s.bind(4, request.defaultSound ? 1 : 0);
    s.bind(5, request.trigger->year);
    s.bind(6, request.trigger->month);
    s.bind(7, request.trigger->day);
    s.bind(8, request.trigger->hour);
    s.bind(9, request.trigger->minute);
    co_return s.run();
}

void FreedesktopNotificationCenter::removePendingRequests(const QStringList& identifiers)
{
    // One transaction lets all the deletions share a single commit. An identifier that is not
    // pending matches no row and is no error.
    exec("BEGIN");
    for (const QString& identifier : identifiers) {
        Statement s(database(), "DELETE FROM pending WHERE identifier = ?1");
        s.bind(1, identifier);
        s.run();
    }
    exec("COMMIT");
}

std::vector<NotificationRequest> FreedesktopNotificationCenter::pendingRequests() const
{
    std::vector<NotificationRequest> result;
    // Soonest first by wall-clock fields, with the identifier settling ties so the order is
    // stable.
    Statement s(database(), "SELECT identifier, title, body, sound, year, month, day, hour, minute FROM pending "
                      "ORDER BY year, month, day, hour, minute, identifier");
    while (s.step())
        result.push_back(requestFromRow(s));
    return result;
}

// Works on a copy of the pending rows, so deleting inside the loop does not disturb the query.
// With a check every 15 seconds, a request for 09:00 seen at 08:59:50 fires at about 09:00:05.
void FreedesktopNotificationCenter::fireDueRequests()
{
    const QDateTime now = m_clock.now();
    for (const NotificationRequest& request : pendingRequests()) {
        const QDateTime fireDate = request.trigger ? request.trigger->fireDate() : QDateTime();
        // A moment equal to now is due. Invalid dates pass this test on purpose, so that their
        // rows are deleted below as well.
        if (fireDate.isValid() && fireDate > now)
            continue;
        // Forget it before showing it: a crash in between loses one notice rather than repeating it.
        Statement s(database(), "DELETE FROM pending WHERE identifier = ?1");
        s.bind(1, request.identifier);
        // Show only what this call itself deleted: zero changed rows means the request was already
        // gone, and a failed delete leaves it for the next check.
        if (!s.run() || sqlite3_changes(database()) == 0)
            continue;
        if (!fireDate.isValid())
            continue; // a trigger that names no real moment never fires
        NotificationRequest shown = request;
        shown.trigger.reset();
        show(std::move(shown));
    }
}

QCoro::Task<bool> FreedesktopNotificationCenter::show(NotificationRequest request)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zelm"));
    if (!request.defaultSound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    else
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // The order and exact types form the signature of Notify, hence the explicit uint and int.
    // Zero asks for a new notification instead of replacing one, and -1 leaves the display time to
    // the server.
    message << QStringLiteral("Zelm") << uint(0) << QStringLiteral("zelm") << request.title << request.body
            << QStringList() << hints << int(-1);
    const QDBusMessage reply = co_await bus().asyncCall(message, kCallTimeoutMs);
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

UserNotificationCenter& UserNotificationCenter::shared()
{
    // Created on the first call and never deleted, so it stays usable while other static objects
    // are destroyed at exit.
    static auto* center = new FreedesktopNotificationCenter(FreedesktopNotificationCenter::defaultDatabasePath(),
                                                           Clock::system());
    return *center;
}

} // namespace zelm
