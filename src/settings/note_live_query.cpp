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
    if (m_stale) {
        m_notes = m_store ? m_store->fetch(m_query) : QList<Note>();
        m_stale = false;
    }
    return m_notes;
}

void NoteLiveQuery::markStale()
{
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
