#include "desktop/software_updater.h"

#include "platform/clock/clock.h"
#include "platform/defaults/user_defaults.h"
#include "settings/service_config.h"
#include "zelm_config.h"

#include <QCoroSignal>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QVersionNumber>

namespace zelm {

namespace {
Q_LOGGING_CATEGORY(lcUpdates, "app.Zelm.updates")

// A dotted version, optionally after a "v"; nothing for anything else ("1.2beta", "").
std::optional<QVersionNumber> parseVersion(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')) || text.startsWith(QLatin1Char('V')))
        text.remove(0, 1);
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (version.isNull() || suffix != text.size())
        return std::nullopt;
    return version;
}

QString describe(QNetworkReply::NetworkError error, int status)
{
    if (status >= 400)
        return QStringLiteral("The update server answered with an error (HTTP %1). Please try again later.").arg(status);
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The update server could not prove its identity, so Zelm did not trust its answer.");
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The update server did not answer in time. Please try again later.");
    default:
        return QStringLiteral("Zelm could not reach the update server. Check your internet connection and try again.");
    }
}

void presentInDialog(const UpdateCheckResult& result, bool userInitiated)
{
    using Outcome = UpdateCheckResult::Outcome;
    if (!userInitiated && result.outcome != Outcome::newerAvailable)
        return;
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setWindowIcon(QIcon::fromTheme(QStringLiteral("zelm")));
    switch (result.outcome) {
    case Outcome::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date!"));
        box->setInformativeText(QStringLiteral("Zelm %1 is the newest version available.").arg(result.currentVersion));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case Outcome::newerAvailable: {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("A new version of Zelm is available!"));
        QString info = QStringLiteral("Zelm %1 is available; you have %2.").arg(result.feed.version, result.currentVersion);
        if (!result.feed.notes.trimmed().isEmpty())
            box->setDetailedText(result.feed.notes.trimmed());
        box->setInformativeText(info);
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        const QUrl page = result.feed.page;
        QObject::connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        break;
    }
    case Outcome::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Zelm could not check for updates."));
        box->setInformativeText(result.failure);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    box->show();
    box->raise();
    box->activateWindow();
}
} // namespace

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
    const QUrl pageUrl(page.toString(), QUrl::StrictMode);
    if (!pageUrl.isValid() || pageUrl.host().isEmpty()
        || (pageUrl.scheme() != QLatin1String("https") && pageUrl.scheme() != QLatin1String("http")))
        return std::nullopt;
    UpdateFeed feed;
    feed.version = version.toString().trimmed();
    feed.page = pageUrl;
    const QJsonValue notes = object.value(QLatin1String("notes"));
    if (notes.isString())
        feed.notes = notes.toString();
    return feed;
}

SoftwareUpdaterServices SoftwareUpdaterServices::production()
{
    SoftwareUpdaterServices services;
    services.feedUrl = ServiceConfig::updateFeedUrl();
    services.currentVersion = QStringLiteral(ZELM_VERSION);
    services.defaults = &DefaultsSuites::shared().standard();
    services.clock = &Clock::system();
    services.present = presentInDialog;
    return services;
}

SoftwareUpdater::SoftwareUpdater(SoftwareUpdaterServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    Q_ASSERT(m_services.defaults && m_services.clock);
    m_dueTimer.setInterval(kDueCheckIntervalMs);
    connect(&m_dueTimer, &QTimer::timeout, this, &SoftwareUpdater::checkIfDue);
    m_dueTimer.start();
    // The first look comes from the event loop, so creating the updater never waits on it.
    QTimer::singleShot(0, this, &SoftwareUpdater::checkIfDue);
}

SoftwareUpdater::~SoftwareUpdater() = default;

SoftwareUpdater& SoftwareUpdater::shared()
{
    static auto* updater = new SoftwareUpdater(SoftwareUpdaterServices::production());
    return *updater;
}

bool SoftwareUpdater::isNewer(const QString& candidate, const QString& current)
{
    const auto a = parseVersion(candidate);
    const auto b = parseVersion(current);
    return a && b && QVersionNumber::compare(*a, *b) > 0;
}

bool SoftwareUpdater::isDue() const
{
    const QVariant stored = m_services.defaults->object(QLatin1String(kLastCheckKey));
    if (stored.typeId() != QMetaType::QDateTime)
        return true;
    const QDateTime last = stored.toDateTime();
    const qint64 since = last.secsTo(m_services.clock->now());
    // A clock set back past the last check must not silence the checks for that long.
    return !last.isValid() || since < 0 || since >= kCheckIntervalSeconds;
}

void SoftwareUpdater::checkIfDue()
{
    if (m_checking || !isDue())
        return;
    runChecks(false);
}

void SoftwareUpdater::checkForUpdates()
{
    if (m_checking) {
        ++m_queuedUserChecks;
        return;
    }
    runChecks(true);
}

QCoro::Task<void> SoftwareUpdater::runChecks(bool userInitiated)
{
    QPointer<SoftwareUpdater> self(this);
    m_checking = true;
    Q_EMIT canCheckForUpdatesChanged(false);
    for (;;) {
        const UpdateCheckResult result = co_await fetch();
        if (!self)
            co_return;
        m_services.defaults->set(QLatin1String(kLastCheckKey), m_services.clock->now().toUTC());
        if (result.outcome == UpdateCheckResult::Outcome::failed)
            qCWarning(lcUpdates, "update check failed: %s", qPrintable(result.failure));
        if (m_services.present)
            m_services.present(result, userInitiated);
        Q_EMIT checkFinished(result, userInitiated);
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    QPointer<QNetworkReply> reply = m_network->get(request);
    co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (!reply) {
        result.failure = describe(QNetworkReply::OperationCanceledError, 0);
        co_return result;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        result.failure = describe(reply->error(), status);
        co_return result;
    }
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(reply->readAll());
    if (!feed) {
        result.failure = QStringLiteral("The update server sent information Zelm could not read. Please try again later.");
        co_return result;
    }
    result.feed = *feed;
    result.outcome = isNewer(feed->version, m_services.currentVersion) ? UpdateCheckResult::Outcome::newerAvailable
                                                                       : UpdateCheckResult::Outcome::upToDate;
    co_return result;
}

} // namespace zelm
