#pragma once

#include "settings/note.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

struct sqlite3;

namespace zelm {

enum class NoteTrashFilter { NotTrashed, Trashed, All };

// Every order is newest first; ties fall to the most recently inserted record.
enum class NoteSortOrder {
    PinnedThenUpdated, // pinned notes first, then by updatedAt
    Updated,
    Created,
    Deleted, // by deletedAt, for the trash
};

struct NoteQuery {
    NoteTrashFilter trash = NoteTrashFilter::NotTrashed;
    // Case-insensitive part of the content; blank means every note.
    QString searchText;
    NoteSortOrder sort = NoteSortOrder::PinnedThenUpdated;
    // The search text exactly as typed: not trimmed, so a lone space finds the notes that hold one.
    bool searchAsTyped = false;
    // Only the pinned (true) or only the unpinned (false) notes.
    std::optional<bool> pinned;

    // The search as it is applied: trimmed unless taken as typed; empty matches every note.
    QString effectiveSearchText() const { return searchAsTyped ? searchText : searchText.trimmed(); }
    // Whether a note's content holds a search (effectiveSearchText, not empty): the test the
    // store's query makes, case-insensitive with Unicode case folding.
    static bool contentMatches(QStringView content, QStringView search);
};

// The notes, kept in SQLite on this machine. Every change is committed at once, so nothing typed
// is lost when the application quits right after it; the write-ahead log is folded back at quit.
class NoteStore : public QObject {
    Q_OBJECT
public:
    // How long saveSoon() gathers changes before it writes them.
    static constexpr int kSaveSoonDelayMs = 250;

    using SystemLog = std::function<void(const QString& line)>;

    struct Container {
        std::unique_ptr<NoteStore> store; // null when no store could be opened
        QString errorDescription;
    };

    ~NoteStore() override;

    // $XDG_DATA_HOME/zelm/notes.sqlite
    static QString defaultPath();

    // Tries the cloud-synced configuration, then the store on this machine only, logging as it
    // falls back; plain lines go to systemLog (stderr when empty).
    static Container makeContainer(const QString& path = defaultPath(), const SystemLog& systemLog = {});
    // The line the application stops with when no store can be opened.
    static QString fatalMessage(const QString& errorDescription);
    // makeContainer, or the fatal message on stderr and exit status 1.
    static std::unique_ptr<NoteStore> makeContainerOrExit(const QString& path = defaultPath());
    // Opened on first use; the process stops when it cannot be.
    static NoteStore& shared();
    // Makes an already opened store the shared one, for a start-up that reports its own failure
    // to open one. False (and the store is dropped) when shared() was already made.
    static bool adoptShared(std::unique_ptr<NoteStore> store);

    // Opens (creating when needed) the store at path on this machine only.
    static std::unique_ptr<NoteStore> openLocal(const QString& path, QString* errorDescription = nullptr);

    QString path() const { return m_path; }
    bool isCloudSynced() const { return false; }
    QString lastError() const { return m_lastError; }

    // The first `limit` notes the query gives (all of them when negative).
    QList<Note> fetch(const NoteQuery& query = {}, int limit = -1) const;
    // Every note the query gives, read on a connection of its own off the main thread, after any
    // purge started before; `done` gets them on the main thread unless `context` is gone by then.
    // Nothing comes when the store cannot be read.
    void fetchInBackground(const NoteQuery& query, QObject* context, std::function<void(QList<Note>)> done);
    std::optional<Note> note(qint64 recordId) const;
    int count(NoteTrashFilter trash = NoteTrashFilter::All) const;
    // Whether any note is in that part of the store: stops at the first one, where count reads them all.
    bool hasNotes(NoteTrashFilter trash = NoteTrashFilter::All) const;

    // Stores the note as a new record and gives it that record. Unset dates become now.
    bool insert(Note& note);
    // Writes the note back to its record, or inserts it when it has none yet. False when its
    // record no longer exists: a deleted note is not brought back by a late edit.
    bool save(Note& note);
    // Deletes the note's record for good.
    bool remove(const Note& note);
    // Deletes for good, in one statement on a connection of its own off the main thread, every
    // note moved to the trash before `cutoff`; notes not in the trash are never touched.
    // notesChanged follows on the main thread when any went. An invalid cutoff deletes nothing.
    void purgeTrashedBefore(const QDateTime& cutoff);
    // Waits until every purge started has run (its notice is still delivered by the event loop).
    void waitForPurges();

    // For a note written on every keystroke: the note is written back shortly, once for all the
    // changes queued until then, so typing never waits for the disk. A note without a record is
    // inserted at once and gets one. save() and remove() of the same note replace what is queued.
    void saveSoon(Note& note);
    // Writes every queued note now.
    void savePending();
    bool hasPendingSaves() const { return !m_pending.isEmpty(); }

    // Writes what is queued and folds the write-ahead log into the database file.
    void flush();

Q_SIGNALS:
    void notesChanged();

private:
    NoteStore(sqlite3* db, QString path);
    bool fail(const char* what) const;
    // The notes the query gives on `db`; false when the statement failed.
    static bool readNotes(sqlite3* db, const NoteQuery& query, int limit, QList<Note>& notes);

    sqlite3* m_db = nullptr;
    QString m_path;
    mutable QString m_lastError;
    QHash<qint64, Note> m_pending; // by record
    QTimer m_pendingTimer;
    QThreadPool m_purges;
};

} // namespace zelm
