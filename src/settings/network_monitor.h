#pragma once

#include "platform/network/network_path_source.h"

#include <QObject>

namespace zelm {

// Whether the machine has a usable network path: true from creation until the first update.
// Path updates may come from any thread; the flag changes only on the main thread.
class NetworkMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    // Starts the source at once. The source must outlive the monitor.
    explicit NetworkMonitor(NetworkPathSource& source, QObject* parent = nullptr);

    // Built on QNetworkInformation; never destroyed.
    static NetworkMonitor& shared();

    bool isConnected() const { return m_isConnected; }
    void setIsConnected(bool connected);

Q_SIGNALS:
    void isConnectedChanged();

private:
    bool m_isConnected = true;
};

} // namespace zelm
