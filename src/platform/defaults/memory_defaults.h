#pragma once

#include "platform/defaults/user_defaults.h"

#include <QHash>

namespace zelm {

// An in-memory suite for tests and for a store that could not be opened.
class MemoryDefaults : public UserDefaults {
    Q_OBJECT
public:
    using UserDefaults::UserDefaults;

    QVariant object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QVariantMap dictionaryRepresentation() const override;
    bool setUnlessBusy(const QString& key, const QVariant& value) override;
    WriteResult setValuesUnlessBusy(const QList<std::pair<QString, QVariant>>& values) override;

    // While busy, setUnlessBusy() and setValuesUnlessBusy() skip their writes as a file locked by
    // another process would.
    void setBusy(bool busy) { m_busy = busy; }

    // Counts every write and removal, changed or not.
    int writeCount() const { return m_writes; }
    QStringList writtenKeys() const { return m_writtenKeys; }
    void clearWriteLog();

private:
    QVariantMap m_values;
    int m_writes = 0;
    bool m_busy = false;
    QStringList m_writtenKeys;
};

// Suites held in memory; the group suite can be made unavailable.
class MemoryDefaultsSuites : public DefaultsSuites {
public:
    MemoryDefaultsSuites();
    UserDefaults& standard() override { return *m_standard; }
    std::shared_ptr<UserDefaults> group() override;

    MemoryDefaults& standardMemory() { return *m_standard; }
    MemoryDefaults& groupMemory() { return *m_group; }
    void setGroupAvailable(bool available) { m_groupAvailable = available; }

private:
    std::unique_ptr<MemoryDefaults> m_standard;
    std::shared_ptr<MemoryDefaults> m_group;
    bool m_groupAvailable = true;
};

} // namespace zelm
