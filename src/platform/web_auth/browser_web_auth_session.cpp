#include "platform/web_auth/browser_web_auth_session.h"

#include "platform/web_auth/web_auth_waiting_dialog.h"

#include <QApplication>
#include <QDesktopServices>

namespace zelm {

BrowserWebAuthSession::BrowserWebAuthSession(UrlRouter& router, Options options, QObject* parent)
    : WebAuthSession(parent)
    , m_router(router)
    , m_options(std::move(options))
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish({std::nullopt, WebAuthError::cancelled()}); });
}

BrowserWebAuthSession::~BrowserWebAuthSession()
{
    delete m_dialog;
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
    if (!QDesktopServices::openUrl(url)) {
        finish({std::nullopt, WebAuthError::startFailed()});
        return;
    }
    m_timeout.start(m_options.timeoutMs);
    if (m_options.showWaitingDialog && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_dialog = new WebAuthWaitingDialog(QApplication::activeWindow());
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &QDialog::rejected, this, [this] { finish({std::nullopt, WebAuthError::cancelled()}); });
        m_dialog->show();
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
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->close();
    }
    complete(std::move(completion));
}

WebAuthSessionFactory BrowserWebAuthSession::factory(Options options)
{
    return [options] { return std::make_shared<BrowserWebAuthSession>(UrlRouter::shared(), options); };
}

} // namespace zelm
