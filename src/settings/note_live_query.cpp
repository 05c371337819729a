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
    // A search must see every note, not a first page.
    if (m_storeStale || (m_loadingRest && !search.isEmpty()))
        readStore();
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

void NoteLiveQuery::readStore() const
{
    ++m_generation;
    m_loadingRest = false;
    m_storeStale = false;
    NoteQuery unsearched = m_query;
    unsearched.searchText.clear();
    if (!m_store) {
        m_unsearched.clear();
        return;
    }
    // Only a list that never went past its first page is read by pages again: one the reader may
    // have scrolled through must not shrink to a page under them after a change.
    const bool paged = m_firstPage > 0 && m_query.effectiveSearchText().isEmpty()
        && (!m_readOnce || m_unsearched.size() <= m_firstPage);
    m_readOnce = true;
    m_unsearched = m_store->fetch(unsearched, paged ? m_firstPage : -1);
    if (!paged || m_unsearched.size() < m_firstPage)
        return;
    // The first page shows at once; the whole list (the same order, the first page again
    // included) replaces it when read, unless the store changed or was read again meanwhile.
    m_loadingRest = true;
    const quint64 generation = m_generation;
    auto* self = const_cast<NoteLiveQuery*>(this);
    m_store->fetchInBackground(unsearched, self, [self, generation](QList<Note> notes) {
        if (generation != self->m_generation || !self->m_loadingRest)
            return;
        self->m_loadingRest = false;
        self->m_unsearched = std::move(notes);
        self->m_notesSearch.clear();
        self->m_stale = true;
        self->postChanged();
    });
}

void NoteLiveQuery::markStale()
{
    m_storeStale = true;
    m_stale = true;
    // What is still being read is older than this change.
    m_loadingRest = false;
    ++m_generation;
    postChanged();
}

void NoteLiveQuery::postChanged()
{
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
