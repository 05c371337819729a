#pragma once

#include "platform/single_instance/url_router.h"
#include "platform/web_auth/browser_opener.h"
#include "platform/web_auth/web_auth_session.h"
#include "platform/web_auth/web_auth_waiting.h"

#include <QStringList>
#include <QTimer>

namespace zelm {

// Opens the start page in the user's browser and waits for the callback URL, which reaches this
// process through the URL router (the desktop starts a second process with it, and that one
// hands it over). The wait shown meanwhile and a time-out end a sign-in abandoned in the
// browser; ending one also stops a browser that is still on its way up.
class BrowserWebAuthSession : public WebAuthSession {
    Q_OBJECT
public:
    struct Options {
        // Query items a callback carries; an empty list takes any URL of the scheme.
        QStringList callbackItems;
        int timeoutMs = 10 * 60 * 1000;
        // What the user sees meanwhile; by default what the application registered.
        WebAuthWaitingPresenterFactory waiting = registeredWaiting();
        BrowserOpener opener = desktopBrowserOpener();
    };

    explicit BrowserWebAuthSession(UrlRouter& router, Options options, QObject* parent = nullptr);
    ~BrowserWebAuthSession() override;

    void start(const QUrl& url, const QString& callbackScheme) override;
    void cancel() override;

    // A factory of such sessions on the process's router.
    static WebAuthSessionFactory factory(Options options);

    // The application's wait, drawn above this layer; set once at start-up.
    static void registerWaiting(WebAuthWaitingPresenterFactory factory);
    // Asks for the registered wait when a sign-in starts.
    static WebAuthWaitingPresenterFactory registeredWaiting();

private:
    void finish(WebAuthCompletion completion);

    UrlRouter& m_router;
    Options m_options;
    bool m_started = false;
    UrlRouter::Claim m_claim;
    std::unique_ptr<WebAuthWaitingPresenter> m_waiting;
    std::unique_ptr<BrowserLaunch> m_launch;
    QTimer m_timeout;
};

} // namespace zelm
