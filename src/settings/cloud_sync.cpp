/*
 * Moves settings, dictionary and snippets between this device's defaults and one cloud payload.
 * After refresh() starts it, a change in the cloud store leads to applyRemoteIfNewer(), and a
 * change in the standard defaults leads through the delay in scheduleUpload() to upload(). Two
 * values steer both paths: the stored stamp decides whether a remote payload is newer, and the
 * signature kept in memory decides whether local content differs from what was last exchanged.
 * Both must be recorded after each exchange, or the device would take in or send the same content
 * again.
 */
#include "settings/cloud_sync.h"

#include "platform/clock/clock.h"
#include "platform/clock/timer_scheduler.h"
#include "platform/cloud_store/cloud_key_value_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/logging/logging.h"
#include "settings/app_settings.h"
#include "settings/dictionary_entry.h"
#include "settings/personalization_store.h"

#include <QCryptographicHash>
#include <QDataStream>

namespace zelm {

namespace {

const QString kStoredDictionary = QLatin1String(PersonalizationStore::kDictionaryEntriesKey);
const QString kStoredSnippets = QLatin1String(PersonalizationStore::kSnippetsKey);
constexpr double kMaxFutureSeconds = 24 * 60 * 60;

// Seconds with a fractional part, exact to the millisecond, as payload times and stamps are
// compared.
double secondsSince1970(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    // Rounds to the nearest millisecond, since the product can land just below a whole number and
    // a plain cast would then lose one.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

CloudSync::CloudSync(DefaultsSuites& suites, CloudKeyValueStore& store, PersonalizationStore& personalization,
                     AppSettings& settings, Clock& clock, TimerScheduler& timers, QObject* parent)
    : QObject(parent)
    , m_suites(suites)
    , m_store(store)
    , m_personalization(personalization)
    , m_settings(settings)
    , m_clock(clock)
    , m_timers(timers)
{
}

CloudSync& CloudSync::shared()
{
    // Created on first use and never deleted, so no destructor runs at exit against the other
    // shared objects it refers to.
    static auto* sync = new CloudSync(DefaultsSuites::shared(), CloudKeyValueStore::shared(),
                                      PersonalizationStore::shared(), AppSettings::shared(), Clock::system(),
                                      TimerScheduler::system());
    return *sync;
}

void CloudSync::refresh()
{
    // Stops a second call from connecting the signals again, which would run each handler twice
    // per notice.
    if (m_isEnabled)
        return;
    qCCritical(lcSync, "synchronizacja %s", "włączona");
    m_isEnabled = true;
    Q_EMIT isEnabledChanged();
    start();
}

void CloudSync::start()
{
    // Both notices arrive queued, so the check and the scheduling run after the work that caused them.
    connect(&m_store, &CloudKeyValueStore::didChangeExternally, this, [this] { applyRemoteIfNewer(); });
    connect(&m_suites.standard(), &UserDefaults::changed, this, [this] { scheduleUpload(); });
    // The connections are made first so that a change reported from here on is not missed. A newer
    // remote payload is then applied before the upload is scheduled, so upload() compares against
    // the content just taken in.
    m_store.synchronize();
    applyRemoteIfNewer();
    scheduleUpload();
}

double CloudSync::localStamp() const
{
    // Reads the group suite when there is one, else the standard one; setLocalStamp() chooses the
    // same way, so both use one place.
    const auto group = m_suites.group();
    const UserDefaults& defaults = group ? *group : m_suites.standard();
    const QVariant value = defaults.object(QLatin1String(SyncPayload::kLocalStampKey));
    if (!UserDefaults::isNumber(value))
        return 0;
    const double stamp = value.toDouble();
    // A missing, non-numeric or non-finite stamp counts as 0, so a payload with a positive time is
    // newer than it.
    return std::isfinite(stamp) ? stamp : 0;
}

void CloudSync::setLocalStamp(double stamp)
{
    const auto group = m_suites.group();
    UserDefaults& defaults = group ? *group : m_suites.standard();
    defaults.set(QLatin1String(SyncPayload::kLocalStampKey), stamp);
}

void CloudSync::setLastSynced(const SyncPayload& payload, quint64 signature)
{
    // Called after both an upload and an applied payload. The signature must describe the same
    // content as the payload, because upload() skips its work on the strength of it.
    m_lastSyncedSignature = signature;
    m_lastSyncedAt = dateFromSeconds(payload.updatedAt);
    Q_EMIT lastSyncedAtChanged();
}

void CloudSync::applyRemoteIfNewer()
{
    if (!m_isEnabled)
        return;
    const auto bytes = m_store.data(QLatin1String(SyncPayload::kStoreKey));
    if (!bytes)
        return;
    const auto payload = SyncPayload::decode(*bytes);
    if (!payload)
        return;
    // Equal times are not newer, so the device's own upload coming back is ignored. Written as a
    // negated comparison, the test also rejects a time that is not a number.
    if (!(payload->updatedAt > localStamp()))
        return;
    // Applied, a payload from the far future would become this device's stamp and outrank every
    // honest payload from then on. A day covers any clock that is merely a little off.
    const double ahead = payload->updatedAt - secondsSince1970(m_clock.now());
    // Exactly 86400 s ahead still passes; 86401 s ahead is dropped, and the stamp stays as it was.
    if (ahead > kMaxFutureSeconds) {
        qCCritical(lcSync, "payload dated %.0f s ahead of this device's clock ignored", ahead);
        return;
    }

    // While set, scheduleUpload() does nothing, so writes made here do not start an upload on the
    // spot. A notice delivered after the flag is cleared can still reach upload(), which stops
    // there if the local content matches the signature.
    m_isApplyingRemote = true;
    applyPayload(*payload);
    // Takes the payload's own time, not the present one, so this payload is not newer the next
    // time it is seen.
    setLocalStamp(payload->updatedAt);
    setLastSynced(*payload, payloadSignature(*payload));
    m_isApplyingRemote = false;

    qCCritical(lcSync, "przyjęto paczkę z innego urządzenia (ustawień=%ld)", long(payload->settings.size()));
}

void CloudSync::applyPayload(const SyncPayload& payload)
{
    UserDefaults& standard = m_suites.standard();
    // Only keys present in the payload are written; a setting it lacks keeps its local value.
    for (auto it = payload.settings.cbegin(); it != payload.settings.cend(); ++it) {
        // A payload may bring new settings, but never this device's account, statistics or stamps.
        if (isNeverSyncedKey(it.key()))
            continue;
        standard.set(it.key(), syncValueToDefaults(it.value()));
    }

    // The group suite gets the same bytes as the standard one, so the two copies of a list do not
    // drift apart.
    const auto writeBoth = [&](const QString& key, const QByteArray& bytes) {
        standard.set(key, bytes);
        if (const auto group = m_suites.group())
            group->set(key, bytes);
    };
    // Bytes that do not decode would replace a working list with one the stores cannot read.
    if (payload.dictionary && decodeDictionaryEntries(*payload.dictionary))
        writeBoth(kStoredDictionary, *payload.dictionary);
    if (payload.snippets && decodeSnippets(*payload.snippets))
        writeBoth(kStoredSnippets, *payload.snippets);

    // The style has a key of its own in the group suite, so the loop above does not update that
    // copy. A value of another type than text leaves it alone.
    if (const auto style = payload.settings.constFind(QLatin1String(AppSettings::kDictationStyleKey)); style != payload.settings.cend()) {
        if (const QString* text = std::get_if<QString>(&style.value())) {
            if (const auto group = m_suites.group())
                group->set(QLatin1String(AppSettings::kGroupDictationStyleKey), *text);
        }
    }

    // Both reloads come last, once the suites hold the complete new state.
    m_personalization.reload();
    m_settings.reloadFromDefaults();
}

void CloudSync::scheduleUpload()
{
    if (!m_isEnabled || m_isApplyingRemote)
        return;
    // With changes at 0 ms and 500 ms, the wait ending at 900 ms finds a newer number and does
    // nothing; the one ending at 1400 ms uploads once for both.
    const quint64 generation = ++m_uploadGeneration;
    m_timers.singleShot(kUploadDelayMs, this, [this, generation] {
        if (generation == m_uploadGeneration)
            upload();
    });
}

void CloudSync::upload()
{
    if (!m_isEnabled)
        return;
    const SyncPayload payload = buildPayload();
    const quint64 signature = payloadSignature(payload);
    // The signature leaves out the time, so a defaults change that touches no synced content ends
    // here without a write to the cloud.
    if (m_lastSyncedSignature == signature)
        return;
    // On a failed encoding neither stamp nor signature moves, so the next scheduled upload tries
    // again.
    const auto bytes = payload.encode();
    if (!bytes)
        return;
    m_store.set(QLatin1String(SyncPayload::kStoreKey), *bytes);
    m_store.synchronize();
    setLocalStamp(payload.updatedAt);
    setLastSynced(payload, signature);
    qCCritical(lcSync, "upload: %ld B, ustawień=%ld", long(bytes->size()), long(payload.settings.size()));
}

SyncPayload CloudSync::buildPayload() const
{
    const UserDefaults& standard = m_suites.standard();
    SyncPayload payload;
    for (const QString& key : syncedSettingsKeys()) {
        // A value that has no synced form is left out of the payload, and payloadSignature() then
        // counts it as absent.
        if (auto value = syncValueFromDefaults(standard.object(key)))
            payload.settings.insert(key, std::move(*value));
    }
    payload.updatedAt = secondsSince1970(m_clock.now());
    payload.dictionary = standard.data(kStoredDictionary);
    payload.snippets = standard.data(kStoredSnippets);
    return payload;
}

quint64 CloudSync::payloadSignature(const SyncPayload& payload)
{
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    // Sorted so that the hash depends on the content and not on the order in which the keys are
    // listed.
    QStringList keys = syncedSettingsKeys();
    keys.sort();
    for (const QString& key : keys) {
        out << key;
        const auto value = payload.settings.constFind(key);
        if (value == payload.settings.cend()) {
            // The marker makes a removed setting change the hash.
            out << QStringLiteral("<absent>");
            continue;
        }
        // The type name goes in before the value, so values of different types stay apart even if
        // their bytes agree.
        out << syncValueCaseName(value.value());
        switch (value->index()) {
        case 0: out << std::get<QString>(*value); break;
        case 1: out << std::get<bool>(*value); break;
        // 17 significant digits are enough to tell any two different finite doubles apart.
        case 2: out << QByteArray::number(std::get<double>(*value), 'g', 17); break;
        default: out << std::get<QStringList>(*value); break;
        }
    }
    for (const auto* bytes : {&payload.dictionary, &payload.snippets}) {
        // The flag separates a missing list from one that is present but empty.
        out << bytes->has_value();
        if (*bytes)
            out << **bytes;
    }
    const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    quint64 signature = 0;
    // Takes the first eight digest bytes, highest first: bytes 01 02 03 and so on give 0x010203 at
    // the top of the number.
    for (int i = 0; i < 8; ++i)
        signature = (signature << 8) | quint8(digest[i]);
    return signature;
}

} // namespace zelm
