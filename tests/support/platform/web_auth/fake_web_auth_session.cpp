/*
 * Records how a sign-in session was started and completes it from the responder or on cancel; the
 * factory makes such sessions and keeps them.
 */
#include "platform/web_auth/fake_web_auth_session.h"

namespace zelm {

FakeWebAuthSession::FakeWebAuthSession(Responder responder, QObject* parent)
    : WebAuthSession(parent)
    , m_responder(std::move(responder))
{
}

void FakeWebAuthSession::start(const QUrl& url, const QString& callbackScheme)
{
    m_started = true;
    m_url = url;
    m_scheme = callbackScheme;
    // The address and scheme are stored first. With no responder the session stays open until
    // finish() or cancel().
    if (m_responder)
        complete(m_responder(url));
}

void FakeWebAuthSession::cancel()
{
    complete({std::nullopt, WebAuthError::cancelled()});
}

WebAuthSessionFactory FakeWebAuthSessions::factory()
{
    // Captures this, so the object must outlive the factory. The responder is read per session and
    // may be set later.
    return [this] {
        auto session = std::make_shared<FakeWebAuthSession>(responder);
        made.push_back(session);
        return std::static_pointer_cast<WebAuthSession>(session);
    };
}

} // namespace zelm
