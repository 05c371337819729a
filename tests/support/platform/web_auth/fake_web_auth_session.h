#pragma once

#include "platform/web_auth/web_auth_session.h"

#include <vector>

namespace zelm {

// A session for tests: records what it was started with and completes when told, or at once
// (still asynchronously) with what its responder makes of the start address.
class FakeWebAuthSession : public WebAuthSession {
    Q_OBJECT
public:
    using Responder = std::function<WebAuthCompletion(const QUrl& startUrl)>;

    explicit FakeWebAuthSession(Responder responder = {}, QObject* parent = nullptr);

    void start(const QUrl& url, const QString& callbackScheme) override;
    void cancel() override;

    void finish(WebAuthCompletion completion) { complete(std::move(completion)); }

    bool isStarted() const { return m_started; }
    QUrl startUrl() const { return m_url; }
    QString callbackScheme() const { return m_scheme; }

private:
    Responder m_responder;
    bool m_started = false;
    QUrl m_url;
    QString m_scheme;
};

// Hands out fake sessions and keeps every one it made.
class FakeWebAuthSessions {
public:
    FakeWebAuthSession::Responder responder;
    std::vector<std::shared_ptr<FakeWebAuthSession>> made;

    WebAuthSessionFactory factory();
    FakeWebAuthSession* last() const { return made.empty() ? nullptr : made.back().get(); }
};

} // namespace zelm
