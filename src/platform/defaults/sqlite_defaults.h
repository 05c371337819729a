#pragma once

#include "platform/defaults/user_defaults.h"

#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace zelm {

// One suite of user defaults in one SQLite file (format: docs/defaults-format.md). Nothing is
// cached: every read asks the file, so writes of other processes are seen at once. A file that
// cannot be opened gives a suite that yields nothing and skips writes, with one warning.
class SqliteDefaults : public UserDefaults {
    Q_OBJECT
public:
    // Creates the file (mode 0600) and its folders (0700) when they are missing.
    explicit SqliteDefaults(const QString& path, QObject* parent = nullptr);
    ~SqliteDefaults() override;

    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    // Whether the path still names the file this handle opened: not replaced, not removed.
    bool isStillAtPath() const;

    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap dictionaryRepresentation() const override;

    // set() and remove() with their outcome: false when nothing could be written (no open
    // file, a value of no storable kind, a write the file refused); the reason in lastError().
    bool trySet(const QString& key, const QVariant& value);
    bool setValues(const QList<std::pair<QString, QVariant>>& values) override;
    bool setUnlessBusy(const QString& key, const QVariant& value) override;
    WriteResult setValuesUnlessBusy(const QList<std::pair<QString, QVariant>>& values) override;
    // Read and written inside SQLite: the rest of the dictionary never becomes a QVariant.
    QVariant dictionaryMember(const QString& key, const QString& member) const override;
    void setDictionaryMember(const QString& key, const QString& member, const QVariant& value) override;
    bool tryRemove(const QString& key);
    QString lastError() const { return m_lastError; }

    // The format version in the file's user_version; a newer file is left untouched.
    static constexpr int kFormatVersion = 1;

    // Told once per file and process that a suite cannot be opened (a file that is not a
    // database, one of a newer format), with the path and the reason, on the application's
    // thread; failures from before the notice was set are told when it is. The file is left as
    // it is. An empty notice stops the telling.
    using OpenFailureNotice = std::function<void(const QString& path, const QString& reason)>;
    static void setOpenFailureNotice(OpenFailureNotice notice);

private:
    enum class Statement { Select, SelectAll, Upsert, Delete, SelectMember, UpdateMember, Count };

    bool open();
    // The rows of setValues in one transaction; `wait`: whether a lock held elsewhere is waited
    // for (and retried) or answered at once with SQLITE_BUSY.
    int writeRows(const QList<std::pair<QString, QVariant>>& values, bool wait, bool* encoded);
    sqlite3_stmt* statement(Statement which) const;
    // The statement for a write; nullptr (and why in lastError()) when the suite is not open.
    sqlite3_stmt* openStatement(Statement which);
    // Tells listeners, queued, when a write changed rows.
    void noteChanges(int changes);
    void warnOnce(const QString& message) const;
    // Keeps SQLite's error text as the last error and warns of it once; what: "read" or "write".
    void noteFailure(const char* what) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    mutable sqlite3_stmt* m_statements[int(Statement::Count)] = {};
    mutable QString m_lastError;
};

// The user's suites on disk: "standard.sqlite" and "group.app.Zelm.sqlite" in one folder.
class SqliteDefaultsSuites : public DefaultsSuites {
public:
    static constexpr const char* kStandardSuiteName = "standard";

    // $XDG_CONFIG_HOME/zelm/defaults (~/.config/zelm/defaults when unset).
    static QString defaultDirectory();
    // The file of a suite ("standard" or the group suite's name) in a folder.
    static QString suitePath(const QString& directory, const QString& suiteName);

    explicit SqliteDefaultsSuites(const QString& directory = defaultDirectory());
    ~SqliteDefaultsSuites() override;

    UserDefaults& standard() override;
    // A new connection on every call, so a long-lived handle never outlives a replaced file.
    std::shared_ptr<UserDefaults> group() override;
    // The connection of the last call on this thread while the file is the same one, for
    // writers on a path the user waits on: opening one costs milliseconds, a write on an open
    // one a fraction of one. Like group(), it reads and writes what the file holds now.
    std::shared_ptr<UserDefaults> keptGroup() override;

    // The suites of the real user (what DefaultsSuites::shared() is).
    static SqliteDefaultsSuites& userSuites();

    QString directory() const { return m_directory; }

private:
    QString m_directory;
    std::unique_ptr<SqliteDefaults> m_standard;
    std::shared_ptr<SqliteDefaults> m_keptGroup;
    Qt::HANDLE m_keptGroupThread = nullptr;
};

} // namespace zelm
