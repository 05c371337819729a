/*
 * Turns path reports arriving on the source's thread into one flag: a direct connection reduces
 * the status to satisfied or not, and a queued call applies it on the monitor's own thread.
 */
#include "settings/network_monitor.h"

#include <QCoreApplication>

namespace zelm {

NetworkMonitor::NetworkMonitor(NetworkPathSource& source, QObject* parent)
    : QObject(parent)
{
    // Runs on the reporting thread: only hands the flag over to the main thread.
    connect(
        &source, &NetworkPathSource::pathUpdated, this,
        [this](NetworkPathSource::PathStatus status) {
            const bool connected = status == NetworkPathSource::PathStatus::satisfied;
            QMetaObject::invokeMethod(this, [this, connected] { setIsConnected(connected); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Started after connecting, so an update reported during start() is not missed.
    source.start();
}

NetworkMonitor& NetworkMonitor::shared()
{
    static auto* source = [] {
        auto* qtSource = new QtNetworkPathSource();
        qtSource->setStartsFromEventLoop(true);
        return qtSource;
    }();
    static auto* monitor = new NetworkMonitor(*source);
    return *monitor;
}

void NetworkMonitor::setIsConnected(bool connected)
{
    // Repeated reports stop here, so the signal means a real flip.
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged();
}

} // namespace zelm
