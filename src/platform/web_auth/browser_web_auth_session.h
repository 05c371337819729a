#pragma once

#include "platform/single_instance/url_router.h"
#include "platform/web_auth/web_auth_session.h"
#include "platform/web_auth/web_auth_waiting_dialog.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace zelm {

// Opens the start page in the user's browser and waits for the callback URL, which reaches this
// process through the URL router (the desktop starts a second process with it, and that one
// hands it over). A waiting dialog and a time-out end a sign-in abandoned in the browser.
class BrowserWebAuthSession : public WebAuthSession {
    Q_OBJECT
public:
    struct Options {
        // Query items a callback carries; an empty list takes any URL of the scheme.
        QStringList callbackItems;
        int timeoutMs = 10 * 60 * 1000;
        bool showWaitingDialog = true;
    };

    explicit BrowserWebAuthSession(UrlRouter& router, Options options, QObject* parent = nullptr);
    ~BrowserWebAuthSession() override;

    void start(const QUrl& url, const QString& callbackScheme) override;
    void cancel() override;

    WebAuthWaitingDialog* waitingDialog() const { return m_dialog; }

    // A factory of such sessions on the process's router.
    static WebAuthSessionFactory factory(Options options);

private:
    void finish(WebAuthCompletion completion);

    UrlRouter& m_router;
    Options m_options;
    bool m_started = false;
    UrlRouter::Claim m_claim;
    QPointer<WebAuthWaitingDialog> m_dialog;
    QTimer m_timeout;
};

} // namespace zelm
