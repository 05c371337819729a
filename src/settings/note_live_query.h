#pragma once

#include "settings/note_store.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace zelm {

// The result of one query of the notes store, kept current: every insert, change and delete of
// the store makes it stale, and it is read again on its next use. A burst of changes (emptying
// the trash) costs one read, not one per note, and one changed() on the next turn of the event
// loop; what notes() returns is never older than the last change. The notes are read without the
// search and searched in memory, so a keystroke in a search field reads nothing from the store,
// and a search that grows narrows the last result instead of searching everything again.
class NoteLiveQuery : public QObject {
    Q_OBJECT
public:
    NoteLiveQuery(NoteStore& store, NoteQuery query, QObject* parent = nullptr);

    const NoteQuery& query() const { return m_query; }
    void setQuery(const NoteQuery& query);
    // Changes the search alone (the rest of the query stays).
    void setSearchText(const QString& text);

    // Reads only the first `count` notes when it reads the store without a search, and the rest
    // off the main thread, announced by changed(); a search reads everything first, and so does a
    // read after a change once the whole list was there. 0: all at once.
    void setFirstPage(int count) { m_firstPage = count; }
    // Whether the notes after the first page are still being read.
    bool isLoadingRest() const { return m_loadingRest; }

    // The notes the query gives now (the first page of them while the rest is being read);
    // empty once the store is gone.
    const QList<Note>& notes() const;
    qsizetype count() const { return notes().size(); }
    bool isEmpty() const { return notes().isEmpty(); }

Q_SIGNALS:
    // The store changed since the last read; posted once per turn of the event loop.
    void changed();

private:
    void markStale();
    void readStore() const;
    void postChanged();

    QPointer<NoteStore> m_store;
    NoteQuery m_query;
    mutable QList<Note> m_unsearched; // the query's notes without the search
    mutable QList<Note> m_notes;
    mutable QString m_notesSearch; // the search m_notes was made with
    mutable bool m_storeStale = true;
    mutable bool m_stale = true;
    bool m_changePosted = false;
    int m_firstPage = 0;
    mutable bool m_readOnce = false;
    mutable bool m_loadingRest = false;
    // Which read of the store a background result belongs to: a later change or read drops it.
    mutable quint64 m_generation = 0;
};

} // namespace zelm
