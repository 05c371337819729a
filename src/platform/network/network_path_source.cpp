/*
 * Turns Qt's reachability values into path updates. Starting may first put itself off to the event
 * loop; it then obtains the shared QNetworkInformation, connects to its changes and reports the
 * current value. Both the first report and later changes pass through the same mapping, which
 * drops Unknown.
 */
#include "platform/network/network_path_source.h"

#include <QTimer>

namespace zelm {

std::optional<NetworkPathSource::PathStatus>
QtNetworkPathSource::statusFor(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
        return PathStatus::unsatisfied;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return PathStatus::satisfied;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return std::nullopt;
}

void QtNetworkPathSource::start()
{
    // A second start after a successful one would connect again and emit each update twice.
    if (m_hasBackend)
        return;
    // Clearing the flag here lets the deferred call pass this branch instead of postponing itself
    // again.
    if (std::exchange(m_startsFromEventLoop, false)) {
        QTimer::singleShot(0, this, [this] { start(); });
        return;
    }
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    auto* info = QNetworkInformation::instance();
    if (!info)
        return;
    m_hasBackend = true;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { report(reachability); });
    // Like a path monitor, report the present state once at start.
    report(info->reachability());
}

void QtNetworkPathSource::report(QNetworkInformation::Reachability reachability)
{
    if (const auto status = statusFor(reachability))
        Q_EMIT pathUpdated(*status);
}

} // namespace zelm
