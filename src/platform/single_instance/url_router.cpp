/*
 * Passes each opened URL to one handler at most. Code that expects a URL claims a scheme,
 * optionally with query item names, and holds the returned claim for as long as it wants the URLs.
 * Both route overloads end in dispatch, which tries the claims from newest to oldest and emits
 * urlOpened when none fits.
 */
#include "platform/single_instance/url_router.h"

#include <QUrlQuery>

namespace zelm {

UrlRouter& UrlRouter::shared()
{
    static UrlRouter* router = new UrlRouter;
    return *router;
}

UrlRouter::UrlRouter(QObject* parent)
    : QObject(parent)
    , m_alive(std::make_shared<UrlRouter*>(this))
{
}

UrlRouter::~UrlRouter()
{
    // Claims may outlive the router; their release must then do nothing.
    *m_alive = nullptr;
}

UrlRouter::Claim UrlRouter::claim(const QString& scheme, const QStringList& itemNames, Handler handler)
{
    const quint64 id = m_nextId++;
    m_claims.push_back({id, scheme.toLower(), itemNames, std::move(handler)});
    std::weak_ptr<UrlRouter*> alive = m_alive;
    // The claim carries no object, only a deleter that removes the entry by id. Ids are not
    // reused, so a late release cannot remove someone else's entry.
    return Claim(nullptr, [alive, id](void*) {
        if (auto router = alive.lock(); router && *router)
            (*router)->release(id);
    });
}

void UrlRouter::release(quint64 id)
{
    std::erase_if(m_claims, [id](const Entry& entry) { return entry.id == id; });
}

// The signal gets the text exactly as given, while the QUrl overload passes its fully encoded
// form.
void UrlRouter::route(const QString& text)
{
    dispatch(QUrl(text), text);
}

void UrlRouter::route(const QUrl& url)
{
    dispatch(url, url.toString(QUrl::FullyEncoded));
}

void UrlRouter::dispatch(const QUrl& url, const QString& text)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    const QString scheme = url.scheme().toLower();
    const QUrlQuery query(url);
    // Newest first, so a later claim takes precedence. If one claim covers a whole scheme and a
    // later one names "code", a URL with ?code=1 goes to the later one and the rest to the first.
    for (auto it = m_claims.rbegin(); it != m_claims.rend(); ++it) {
        if (it->scheme != scheme)
            continue;
        // No names means every URL of the scheme; otherwise one matching name is enough.
        const bool carries = it->itemNames.isEmpty() || std::any_of(it->itemNames.cbegin(), it->itemNames.cend(),
                                         [&query](const QString& name) { return query.hasQueryItem(name); });
        if (!carries)
            continue;
        // The handler may drop its claim (and so this entry) while it runs.
        const Handler handler = it->handler;
        handler(url);
        return;
    }
    Q_EMIT urlOpened(url, text);
}

} // namespace zelm
