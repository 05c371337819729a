#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <optional>

namespace zelm {

// Reports whether the machine has a usable network path. Updates may come from any thread.
class NetworkPathSource : public QObject {
    Q_OBJECT
public:
    enum class PathStatus { satisfied, unsatisfied, requiresConnection };
    Q_ENUM(PathStatus)

    using QObject::QObject;
    ~NetworkPathSource() override = default;

    // Begins reporting; a source that knows the current path reports it soon after.
    virtual void start() = 0;

Q_SIGNALS:
    void pathUpdated(zelm::NetworkPathSource::PathStatus status);
};

// QNetworkInformation's reachability: Disconnected is unsatisfied, Local, Site and Online are
// satisfied, Unknown says nothing. Without a backend nothing is ever reported.
class QtNetworkPathSource : public NetworkPathSource {
    Q_OBJECT
public:
    using NetworkPathSource::NetworkPathSource;
    void start() override;
    bool hasBackend() const { return m_hasBackend; }

    // Nothing for Unknown.
    static std::optional<PathStatus> statusFor(QNetworkInformation::Reachability reachability);

private:
    void report(QNetworkInformation::Reachability reachability);
    bool m_hasBackend = false;
};

} // namespace zelm
