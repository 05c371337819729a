#pragma once

#include "platform/network/network_path_source.h"

#include <QObject>

namespace zelm {

// Reports what a test tells it to.
class FakeNetworkPathSource : public NetworkPathSource {
    Q_OBJECT
public:
    using NetworkPathSource::NetworkPathSource;
    void start() override { ++m_starts; }
    int startCount() const { return m_starts; }
    void deliver(PathStatus status) { Q_EMIT pathUpdated(status); }

private:
    int m_starts = 0;
};

} // namespace zelm
