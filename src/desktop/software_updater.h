#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QWidget;

namespace zelm {

class Clock;
class UserDefaults;

// What the update feed says: the newest version, the page to get it from and its notes.
struct UpdateFeed {
    QString version;
    QUrl page;
    QString notes;

    // A JSON object {"version": "1.2.0", "page": "https://...", "notes": "..."}; nothing when the
    // version is not digits and dots or the page no https address. Notes are optional.
    static std::optional<UpdateFeed> parse(const QByteArray& json);
};

struct UpdateCheckResult {
    enum class Outcome { upToDate, newerAvailable, failed };
    Outcome outcome = Outcome::failed;
    QString currentVersion;
    UpdateFeed feed;     // set unless the check failed
    QString failure;     // in plain words, when it failed
};

struct SoftwareUpdaterServices {
    QUrl feedUrl;
    QString currentVersion;
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
    UserDefaults* defaults = nullptr; // the standard suite: the time of the last check
    const Clock* clock = nullptr;
    // Tells the user: every result of a check they asked for, only a newer version otherwise.
    std::function<void(const UpdateCheckResult&, bool userInitiated)> present;
    // The whole check, however slowly the server sends its answer.
    int checkDeadlineMs = 20000;

    // The compiled-in feed and version, the real defaults and clock, alerts in the window.
    static SoftwareUpdaterServices production();
};

// Tells the user of a check's result in an alert over `host`'s window: every result of a check
// they asked for, only a newer version otherwise. Nothing without a window.
void presentUpdateResult(QWidget* host, const UpdateCheckResult& result, bool userInitiated);

// Looks for a newer Zelm: at creation and then once a day while running (the last check time
// survives restarts, so starting Zelm often does not check often), and whenever the user asks.
// It only tells about a newer version and opens its page on request; it never downloads or
// installs anything.
class SoftwareUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    static constexpr const char* kLastCheckKey = "softwareUpdate.lastCheckDate";
    static constexpr qint64 kCheckIntervalSeconds = 24 * 60 * 60;
    // How often the wall clock is looked at (a timer of a day drifts across suspend).
    static constexpr int kDueCheckIntervalMs = 15 * 60 * 1000;
    static constexpr int kRequestTimeoutMs = 20000;
    // A feed is a few lines; anything longer is not one, and is not kept in memory.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;

    explicit SoftwareUpdater(SoftwareUpdaterServices services, QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    // Made on first use; making it starts the automatic checks.
    static SoftwareUpdater& shared();

    // False while a check runs.
    bool canCheckForUpdates() const { return !m_checking; }
    // A check the user asked for; it always answers. Asked again while one runs, another check
    // follows it.
    void checkForUpdates();
    // Runs the automatic check when a day has passed since the last one.
    void checkIfDue();

    static bool isNewer(const QString& candidate, const QString& current);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const zelm::UpdateCheckResult& result, bool userInitiated);

private:
    QCoro::Task<void> runChecks(bool userInitiated);
    QCoro::Task<UpdateCheckResult> fetch();
    bool isDue() const;

    SoftwareUpdaterServices m_services;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QTimer m_dueTimer;
    bool m_checking = false;
    int m_queuedUserChecks = 0;
};

} // namespace zelm
