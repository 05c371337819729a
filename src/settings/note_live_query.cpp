#include "settings/note_live_query.h"

namespace zelm {

NoteLiveQuery::NoteLiveQuery(NoteStore& store, NoteQuery query, QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_query(std::move(query))
{
    connect(&store, &NoteStore::notesChanged, this, &NoteLiveQuery::markStale);
}

void NoteLiveQuery::setQuery(const NoteQuery& query)
{
    m_query = query;
    m_storeStale = true;
    m_stale = true;
}

void NoteLiveQuery::setSearchText(const QString& text)
{
    if (text == m_query.searchText)
        return;
    m_query.searchText = text;
    m_stale = true;
}

const QList<Note>& NoteLiveQuery::notes() const
{
    if (!m_stale)
        return m_notes;
    if (!m_store)
        m_storeStale = true; // and what it held is gone with it
    const QString search = m_query.effectiveSearchText();
    // A longer search finds a subset of what a search it contains found.
    const bool narrows = !m_storeStale && !m_notesSearch.isEmpty() && search.contains(m_notesSearch, Qt::CaseInsensitive);
    if (m_storeStale) {
        NoteQuery unsearched = m_query;
        unsearched.searchText.clear();
        m_unsearched = m_store ? m_store->fetch(unsearched) : QList<Note>();
        m_storeStale = false;
    }
    if (search.isEmpty()) {
        m_notes = m_unsearched;
    } else {
        const QList<Note>& from = narrows ? m_notes : m_unsearched;
        QList<Note> found;
        for (const Note& note : from) {
            if (NoteQuery::contentMatches(note.content, search))
                found.append(note);
        }
        m_notes = std::move(found);
    }
    m_notesSearch = search;
    m_stale = false;
    return m_notes;
}

void NoteLiveQuery::markStale()
{
    m_storeStale = true;
    m_stale = true;
    if (m_changePosted)
        return;
    m_changePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_changePosted = false;
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

} // namespace zelm
