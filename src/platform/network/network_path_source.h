#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <optional>
#include <utility>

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
    // Loads the backend on the next turn of the event loop: its plugins (GLib's GIO under one)
    // are not worth holding a start up for.
    void setStartsFromEventLoop(bool fromEventLoop) { m_startsFromEventLoop = fromEventLoop; }
    void start() override;
    bool hasBackend() const { return m_hasBackend; }

    // Nothing for Unknown.
    static std::optional<PathStatus> statusFor(QNetworkInformation::Reachability reachability);

private:
    void report(QNetworkInformation::Reachability reachability);
    bool m_hasBackend = false;
    bool m_startsFromEventLoop = false;
};

} // namespace zelm
