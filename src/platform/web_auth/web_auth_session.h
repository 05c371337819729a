#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelm {

// An error of the web authentication layer, kept with its domain and code so callers can tell
// the user's cancellation from every other failure.
struct WebAuthError {
    static constexpr const char* kDomain = "app.Zelm.WebAuthSession";
    enum Code : qint64 {
        canceledLogin = 1, // the user closed the waiting dialog, or it timed out
        cannotStart = 2,   // the browser could not be opened
    };

    QString domain;
    qint64 code = 0;
    QString description;

    bool isCancellation() const { return domain == QLatin1String(kDomain) && code == canceledLogin; }
    bool operator==(const WebAuthError&) const = default;

    static WebAuthError cancelled();
    static WebAuthError startFailed();
};

// How a session ended: with the callback URL, with an error, or (never by our backends) with
// neither.
struct WebAuthCompletion {
    std::optional<QUrl> url;
    std::optional<WebAuthError> error;
};

// One browser round trip: opens a start page and waits for the first URL of the callback scheme.
// It completes exactly once, always asynchronously (never from inside start()), so a caller can
// connect to completed() after starting.
class WebAuthSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(const QUrl& url, const QString& callbackScheme) = 0;
    // Ends a waiting session with the cancellation error; does nothing once it has completed.
    virtual void cancel() = 0;

    bool isCompleted() const { return m_completed; }

Q_SIGNALS:
    void completed(const zelm::WebAuthCompletion& completion);

protected:
    // Records the first completion and delivers it from the event loop; later ones are dropped.
    void complete(WebAuthCompletion completion);

private:
    bool m_completed = false;
};

// Makes a new session for each sign-in.
using WebAuthSessionFactory = std::function<std::shared_ptr<WebAuthSession>()>;

} // namespace zelm
