/*
 * Runs one sign-in through the user's browser. start() claims the callback scheme on the router,
 * opens the page, then starts the time-out and shows the wait. The router's callback, the
 * time-out, a cancel and a failed launch end in finish(), which stops what is still running and
 * hands the outcome to complete() in the base class.
 */
#include "platform/web_auth/browser_web_auth_session.h"

#include <QPointer>

namespace zelm {

namespace {
// Built on first use and empty until registerWaiting() fills it.
WebAuthWaitingPresenterFactory& registered()
{
    static WebAuthWaitingPresenterFactory factory;
    return factory;
}
} // namespace

BrowserWebAuthSession::BrowserWebAuthSession(UrlRouter& router, Options options, QObject* parent)
    : WebAuthSession(parent)
    , m_router(router)
    , m_options(std::move(options))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish({std::nullopt, WebAuthError::cancelled()}); });
}

// Destroying a session that is still waiting takes the wait off the screen but emits no
// completed().
BrowserWebAuthSession::~BrowserWebAuthSession()
{
    if (m_waiting)
        m_waiting->dismiss();
}

void BrowserWebAuthSession::registerWaiting(WebAuthWaitingPresenterFactory factory)
{
    registered() = std::move(factory);
}

// The registry is read when the returned function runs, so Options built before registerWaiting()
// still get the application's wait; with nothing registered it gives null and the sign-in runs
// without one.
WebAuthWaitingPresenterFactory BrowserWebAuthSession::registeredWaiting()
{
    return [] { return registered() ? registered()() : nullptr; };
}

void BrowserWebAuthSession::start(const QUrl& url, const QString& callbackScheme)
{
    if (m_started)
        return;
    m_started = true;
    // Claim before opening the browser: the callback may come back very quickly.
    QPointer<BrowserWebAuthSession> self(this);
    m_claim = m_router.claim(callbackScheme, m_options.callbackItems, [self](const QUrl& callback) {
        if (self)
            self->finish({callback, std::nullopt});
    });
    m_launch = m_options.opener ? m_options.opener(url) : nullptr;
    // Failing here goes through finish() as well, so the claim made above is released; the timer
    // and the wait have not been started yet.
    if (!m_launch) {
        finish({std::nullopt, WebAuthError::startFailed()});
        return;
    }
    m_timeout.start(m_options.timeoutMs);
    m_waiting = m_options.waiting ? m_options.waiting() : nullptr;
    if (m_waiting) {
        m_waiting->show([self] {
            if (self)
                self->finish({std::nullopt, WebAuthError::cancelled()});
        });
    }
}

void BrowserWebAuthSession::cancel()
{
    finish({std::nullopt, WebAuthError::cancelled()});
}

void BrowserWebAuthSession::finish(WebAuthCompletion completion)
{
    if (isCompleted())
        return;
    m_timeout.stop();
    m_claim.reset();
    // A sign-in that ended without its callback no longer wants the browser's page.
    if (m_launch && !completion.url)
        m_launch->abandon();
    // Moving the presenter out leaves m_waiting empty before dismiss() runs, so the destructor
    // will not dismiss it again.
    if (auto waiting = std::move(m_waiting))
        waiting->dismiss();
    complete(std::move(completion));
}

WebAuthSessionFactory BrowserWebAuthSession::factory(Options options)
{
    return [options] { return std::make_shared<BrowserWebAuthSession>(UrlRouter::shared(), options); };
}

} // namespace zelm
