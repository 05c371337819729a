/*
 * Builds the layer's two errors and delivers a session's first completion from the event loop.
 */
#include "platform/web_auth/web_auth_session.h"

#include <QPointer>
#include <QTimer>

namespace zelm {

WebAuthError WebAuthError::cancelled()
{
    return {QString::fromLatin1(kDomain), canceledLogin, QStringLiteral("The sign-in was cancelled.")};
}

WebAuthError WebAuthError::startFailed()
{
    return {QString::fromLatin1(kDomain), cannotStart, QStringLiteral("The browser could not be opened.")};
}

void WebAuthSession::complete(WebAuthCompletion completion)
{
    if (m_completed)
        return;
    m_completed = true;
    // The session is the timer's context, so destroying it first drops the signal. isCompleted()
    // is already true while the signal is pending.
    QTimer::singleShot(0, this, [this, completion = std::move(completion)] { Q_EMIT completed(completion); });
}

} // namespace zelm
