/*
 * Fetches a small JSON feed over HTTPS, compares its version with the running one and reports the
 * outcome in a sheet alert. The timer and the user's own request both lead to runChecks(), a
 * coroutine that awaits fetch(), stores the time, calls the presenter, emits the result and then
 * works off requests that came in meanwhile. m_checking and m_queuedUserChecks keep checks from
 * overlapping, and the stored time is what isDue() reads back. The updater can be destroyed while
 * a request is out, so code after a suspension has to test for that before touching members.
 */
#include "desktop/software_updater.h"

#include "desktop/sheet_overlay.h"
#include "platform/clock/clock.h"
#include "platform/defaults/user_defaults.h"
#include "settings/service_config.h"
#include "zelm_config.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVersionNumber>

namespace zelm {

namespace {
Q_LOGGING_CATEGORY(lcUpdates, "app.Zelm.updates")

// Digits and dots, nothing else ("1.2.3"); each number short enough to hold.
std::optional<QVersionNumber> parseVersion(const QString& text)
{
    // Nine digits give at most 999999999, which fits the int that QVersionNumber keeps per
    // segment. "1.10.0" passes; "v1.2" and "1.2-beta" do not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

// Told both for a body over the size cap and for one that UpdateFeed::parse() rejects.
const QString kUnreadableFeed = QStringLiteral("The update server sent information Zelm could not read. Please try again later.");
const QString kNoAnswerInTime = QStringLiteral("The update server did not answer in time. Please try again later.");

// Turns a failed request into words for the user. The status is 0 when no HTTP answer came, so the
// network error decides then.
QString describe(QNetworkReply::NetworkError error, int status)
{
    // The status goes first because Qt also reports an error code for such answers: a 404 should
    // name the number, not fall through to the advice about the connection.
    if (status >= 400)
        return QStringLiteral("The update server answered with an error (HTTP %1). Please try again later.").arg(status);
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The update server could not prove its identity, so Zelm did not trust its answer.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("The update server sent Zelm on to an address that is not secure, so Zelm did not follow it.");
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return kNoAnswerInTime;
    default:
        return QStringLiteral("Zelm could not reach the update server. Check your internet connection and try again.");
    }
}

// Release notes beyond this are cut: the alert is not a reader.
constexpr qsizetype kMaxNotesShown = 600;

// The presenter used in production. Without a window the result is only logged and is not kept for
// later.
void presentInWindow(const UpdateCheckResult& result, bool userInitiated)
{
    if (QWidget* window = alertHostWindow())
        presentUpdateResult(window, result, userInitiated);
    else
        qCInfo(lcUpdates, "no window to tell the update check's result in");
}
} // namespace

void presentUpdateResult(QWidget* host, const UpdateCheckResult& result, bool userInitiated)
{
    using Outcome = UpdateCheckResult::Outcome;
    using Role = AlertAction::Role;
    // An automatic check stays silent when it fails or finds nothing new.
    if (!host || (!userInitiated && result.outcome != Outcome::newerAvailable))
        return;
    switch (result.outcome) {
    case Outcome::upToDate:
        showAlert(host, QStringLiteral("You're up to date!"),
                  QStringLiteral("Zelm %1 is the newest version available.").arg(result.currentVersion),
                  {{QStringLiteral("OK"), Role::preferred}}, {});
        break;
    case Outcome::newerAvailable: {
        QString message = QStringLiteral("Zelm %1 is available; you have %2.").arg(result.feed.version, result.currentVersion);
        // Trimmed before measuring, so surrounding blanks do not count towards the limit. Notes of
        // 700 characters become the first 600, trimmed again, plus an ellipsis.
        QString notes = result.feed.notes.trimmed();
        if (notes.size() > kMaxNotesShown)
            notes = notes.left(kMaxNotesShown).trimmed() + QChar(0x2026);
        if (!notes.isEmpty())
            message += QStringLiteral("\n\n") + notes;
        // Copied because the callback runs after this function has returned, when the referenced
        // result may be gone.
        const QUrl page = result.feed.page;
        showAlert(host, QStringLiteral("A new version of Zelm is available!"), message,
                  {{QStringLiteral("Later"), Role::cancel}, {QStringLiteral("Open Download Page"), Role::preferred}},
                  [page](int choice) {
                      // The index follows the order of the action list above: 0 is Later, 1 opens
                      // the page. Reordering the buttons means changing this number.
                      if (choice == 1)
                          QDesktopServices::openUrl(page);
                  });
        break;
    }
    case Outcome::failed:
        showAlert(host, QStringLiteral("Zelm could not check for updates."), result.failure,
                  {{QStringLiteral("OK"), Role::preferred}}, {});
        break;
    }
}

// Version and page are required and checked before anything is filled in, so a caller gets a
// complete feed or nothing.
std::optional<UpdateFeed> UpdateFeed::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue page = object.value(QLatin1String("page"));
    if (!version.isString() || !parseVersion(version.toString()) || !page.isString())
        return std::nullopt;
    // The page is opened in the browser on the user's click: only over a secure connection.
    const QUrl pageUrl(page.toString(), QUrl::StrictMode);
    if (!pageUrl.isValid() || pageUrl.host().isEmpty() || pageUrl.scheme() != QLatin1String("https"))
        return std::nullopt;
    UpdateFeed feed;
    feed.version = version.toString();
    feed.page = pageUrl;
    const QJsonValue notes = object.value(QLatin1String("notes"));
    // Notes of another JSON type are ignored rather than failing the whole feed.
    if (notes.isString())
        feed.notes = notes.toString();
    return feed;
}

// The defaults and the clock are borrowed pointers. The TLS configuration and the deadline keep
// the values from their declarations.
SoftwareUpdaterServices SoftwareUpdaterServices::production()
{
    SoftwareUpdaterServices services;
    services.feedUrl = ServiceConfig::updateFeedUrl();
    services.currentVersion = QStringLiteral(ZELM_VERSION);
    services.defaults = &DefaultsSuites::shared().standard();
    services.clock = &Clock::system();
    services.present = presentInWindow;
    return services;
}

SoftwareUpdater::SoftwareUpdater(SoftwareUpdaterServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    Q_ASSERT(m_services.defaults && m_services.clock);
    // Each tick only asks isDue(), so a day that ends between two ticks is noticed at the next
    // one.
    m_dueTimer.setInterval(kDueCheckIntervalMs);
    connect(&m_dueTimer, &QTimer::timeout, this, &SoftwareUpdater::checkIfDue);
    m_dueTimer.start();
    // The first look comes from the event loop, so creating the updater never waits on it.
    QTimer::singleShot(0, this, &SoftwareUpdater::checkIfDue);
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the full type to delete it.
SoftwareUpdater::~SoftwareUpdater() = default;

SoftwareUpdater& SoftwareUpdater::shared()
{
    // Never deleted, so no destructor runs during static teardown at exit.
    static auto* updater = new SoftwareUpdater(SoftwareUpdaterServices::production());
    return *updater;
}

bool SoftwareUpdater::isNewer(const QString& candidate, const QString& current)
{
    const auto a = parseVersion(candidate);
    const auto b = parseVersion(current);
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. If either text does not parse,
    // the answer is false.
    return a && b && QVersionNumber::compare(*a, *b) > 0;
}

bool SoftwareUpdater::isDue() const
{
    const QVariant stored = m_services.defaults->object(QLatin1String(kLastCheckKey));
    // Covers the first run, when no time is stored, and a stored value of another type.
    if (stored.typeId() != QMetaType::QDateTime)
        return true;
    const QDateTime last = stored.toDateTime();
    // Exactly 86400 seconds is due and 86399 is not. With the clock an hour behind the stored time
    // this is -3600, which counts as due.
    const qint64 since = last.secsTo(m_services.clock->now());
    // A clock set back past the last check must not silence the checks for that long.
    return !last.isValid() || since < 0 || since >= kCheckIntervalSeconds;
}

void SoftwareUpdater::checkIfDue()
{
    // A tick during a check is dropped, not queued; later ticks look again.
    if (m_checking || !isDue())
        return;
    runChecks(false);
}

void SoftwareUpdater::checkForUpdates()
{
    if (m_checking) {
        // Counted rather than flagged, so two requests during one check lead to two further
        // checks.
        ++m_queuedUserChecks;
        return;
    }
    runChecks(true);
}

// Runs as long as requests are queued. The flag goes up before the first suspension, so a second
// caller finds it set. If the user asks twice during an automatic check, the loop makes three
// rounds, the last two as user-initiated.
QCoro::Task<void> SoftwareUpdater::runChecks(bool userInitiated)
{
    // Shows after each suspension or signal whether the updater still exists; the coroutine itself
    // can outlive it.
    QPointer<SoftwareUpdater> self(this);
    m_checking = true;
    Q_EMIT canCheckForUpdatesChanged(false);
    for (;;) {
        const UpdateCheckResult result = co_await fetch();
        if (!self)
            co_return;
        // Stored after failures too, so a failed automatic check is not repeated at the next tick
        // but a day later. UTC keeps the value independent of the time zone.
        m_services.defaults->set(QLatin1String(kLastCheckKey), m_services.clock->now().toUTC());
        if (result.outcome == UpdateCheckResult::Outcome::failed)
            qCWarning(lcUpdates, "update check failed: %s", qPrintable(result.failure));
        if (m_services.present)
            m_services.present(result, userInitiated);
        Q_EMIT checkFinished(result, userInitiated);
        // A slot connected to checkFinished may have deleted the updater.
        if (!self)
            co_return;
        if (m_queuedUserChecks == 0)
            break;
        --m_queuedUserChecks;
        userInitiated = true;
    }
    m_checking = false;
    Q_EMIT canCheckForUpdatesChanged(true);
}

// The outcome starts as failed, so each early return only has to supply the failure text; the last
// lines alone change it.
QCoro::Task<UpdateCheckResult> SoftwareUpdater::fetch()
{
    UpdateCheckResult result;
    result.currentVersion = m_services.currentVersion;
    const QUrl url = m_services.feedUrl;
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        result.failure = QStringLiteral("This copy of Zelm has no secure address to look for updates at.");
        co_return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setSslConfiguration(m_services.sslConfiguration);
    // Refuses a redirect from https to http, which then surfaces as InsecureRedirectError in
    // describe().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    QPointer<QNetworkReply> reply = m_network->get(request);

    // The body is taken as it comes, so a server that never stops sending is cut off at the
    // cap; the deadline ends one that sends a byte now and then (the transfer time-out never
    // fires while bytes arrive).
    struct Body {
        QByteArray bytes;
        bool tooLong = false;
        bool late = false;
    };
    // Shared between this coroutine and the lambdas tied to the reply, so neither depends on the
    // other's lifetime.
    auto body = std::make_shared<Body>();
    const auto take = [body](QNetworkReply* from) {
        // Asks for one byte more than the cap allows, which is how an overrun shows. With 60000
        // bytes held, at most 5537 more are read; a total of 65537 is too long, 65536 is not.
        body->bytes.append(from->read(kMaxFeedBytes + 1 - body->bytes.size()));
        if (body->bytes.size() > kMaxFeedBytes || from->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxFeedBytes) {
            // Set before abort(), because aborting leads to the finished signal and the code after
            // the await reads this flag.
            body->tooLong = true;
            body->bytes.clear();
            body->bytes.squeeze();
            from->abort();
        }
    };
    connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [take, from = reply.get()] { take(from); });
    // Headers can arrive before the body, so a declared length over the cap ends the request
    // early.
    connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [take, from = reply.get()] { take(from); });
    // With the reply as context object, the timer does nothing once the reply is deleted.
    QTimer::singleShot(m_services.checkDeadlineMs, reply.get(), [body, from = reply.get()] {
        body->late = true;
        from->abort();
    });
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    // The reply belongs to the network manager, which goes with the updater. If it is gone, the
    // members may be too, so this branch uses locals only.
    if (!reply) {
        result.failure = describe(QNetworkReply::OperationCanceledError, 0);
        co_return result;
    }
    reply->deleteLater();
    // This flag and the next are tested before the reply's error: abort() leaves
    // OperationCanceledError, which would report an oversized body as a time-out.
    if (body->tooLong) {
        result.failure = kUnreadableFeed;
        co_return result;
    }
    if (body->late) {
        result.failure = kNoAnswerInTime;
        co_return result;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        result.failure = describe(reply->error(), status);
        co_return result;
    }
    // Picks up bytes that arrived with the end of the reply and were not read yet, so the cap has
    // to be tested once more.
    take(reply.get());
    if (body->tooLong) {
        result.failure = kUnreadableFeed;
        co_return result;
    }
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(body->bytes);
    if (!feed) {
        result.failure = kUnreadableFeed;
        co_return result;
    }
    result.feed = *feed;
    result.outcome = isNewer(feed->version, m_services.currentVersion) ? UpdateCheckResult::Outcome::newerAvailable
                                                                       : UpdateCheckResult::Outcome::upToDate;
    co_return result;
}

} // namespace zelm
