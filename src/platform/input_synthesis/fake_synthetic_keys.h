/*
 * Logs each paste and copy by name, in call order, without sending any key, and answers with a
 * preset result.
 */
#pragma once

#include "platform/input_synthesis/synthetic_keys.h"

#include <QStringList>

#include <functional>

namespace zelm {

// Records the keystrokes; an optional action stands for the application reacting to them.
class FakeSyntheticKeys : public SyntheticKeys {
public:
    bool paste() override { return record(QStringLiteral("paste")); }
    bool copy() override { return record(QStringLiteral("copy")); }

    QStringList sent() const { return m_sent; }
    void setOnSend(std::function<void(const QString&)> action) { m_onSend = std::move(action); }
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }

private:
    bool record(const QString& what)
    {
        // Logged before the action runs, so an action that reads sent() already finds this entry;
        // setSucceeds(false) changes only the returned value.
        m_sent.append(what);
        if (m_onSend)
            m_onSend(what);
        return m_succeeds;
    }
    QStringList m_sent;
    std::function<void(const QString&)> m_onSend;
    bool m_succeeds = true;
};

} // namespace zelm
