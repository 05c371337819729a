#pragma once

#include "settings/sync_payload.h"

#include <QDateTime>
#include <QObject>

#include <optional>

namespace zelm {

class AppSettings;
class Clock;
class CloudKeyValueStore;
class DefaultsSuites;
class PersonalizationStore;
class TimerScheduler;

// Keeps the synced settings, the dictionary and the snippets equal on the user's devices through
// one payload in the cloud store: last writer wins, judged by the payload's time against this
// device's stamp. Turned on by the first refresh() and never off again. Main thread only.
class CloudSync : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kUploadDelayMs = 900;

    CloudSync(DefaultsSuites& suites, CloudKeyValueStore& store, PersonalizationStore& personalization,
              AppSettings& settings, Clock& clock, TimerScheduler& timers, QObject* parent = nullptr);

    static CloudSync& shared();

    // Turns syncing on the first time; later calls do nothing.
    void refresh();

    bool isEnabled() const { return m_isEnabled; }
    // The time of the payload last uploaded or applied.
    std::optional<QDateTime> lastSyncedAt() const { return m_lastSyncedAt; }

    // This device's state as a payload stamped now.
    SyncPayload buildPayload() const;
    // A hash of a payload's synced content, its time left out; meaningful within one run only.
    static quint64 payloadSignature(const SyncPayload& payload);

Q_SIGNALS:
    void isEnabledChanged();
    void lastSyncedAtChanged();

private:
    void start();
    void applyRemoteIfNewer();
    void applyPayload(const SyncPayload& payload);
    void scheduleUpload();
    void upload();
    double localStamp() const;
    void setLocalStamp(double stamp);
    void setLastSynced(const SyncPayload& payload, quint64 signature);

    DefaultsSuites& m_suites;
    CloudKeyValueStore& m_store;
    PersonalizationStore& m_personalization;
    AppSettings& m_settings;
    Clock& m_clock;
    TimerScheduler& m_timers;

    std::optional<QDateTime> m_lastSyncedAt;
    bool m_isEnabled = false;
    std::optional<quint64> m_lastSyncedSignature;
    bool m_isApplyingRemote = false;
    // Each schedule supersedes the pending upload; a wait that ends with a stale number does nothing.
    quint64 m_uploadGeneration = 0;
};

} // namespace zelm
