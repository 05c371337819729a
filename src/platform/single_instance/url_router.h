#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace zelm {

// Where the URLs opened with this application go: to a waiting party that claimed them (a
// browser sign-in waiting for its callback), else to the application's URL handler.
class UrlRouter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QUrl&)>;
    using Claim = std::shared_ptr<void>;

    static UrlRouter& shared();
    explicit UrlRouter(QObject* parent = nullptr);
    ~UrlRouter() override;

    // While the returned claim is held, a URL of `scheme` whose query carries any of `itemNames`
    // (any URL of `scheme` when the list is empty) goes to `handler` and never to urlOpened().
    // The newest claim is served first.
    [[nodiscard]] Claim claim(const QString& scheme, const QStringList& itemNames, Handler handler);
    bool hasClaims() const { return !m_claims.empty(); }

    void route(const QUrl& url);
    // A URL as it was handed to the program (argv, another instance).
    void route(const QString& text);

Q_SIGNALS:
    // The application's URL handler. `text` is the URL exactly as it was handed over (QUrl
    // lower-cases the scheme and host, which a case-sensitive handler must see as they were).
    void urlOpened(const QUrl& url, const QString& text);

private:
    struct Entry {
        quint64 id;
        QString scheme;
        QStringList itemNames;
        Handler handler;
    };
    void release(quint64 id);
    void dispatch(const QUrl& url, const QString& text);

    std::vector<Entry> m_claims;
    quint64 m_nextId = 1;
    std::shared_ptr<UrlRouter*> m_alive;
};

} // namespace zelm
