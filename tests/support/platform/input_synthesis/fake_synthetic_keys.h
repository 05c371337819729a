#pragma once

#include "platform/input_synthesis/synthetic_keys.h"

#include <QStringList>

#include <functional>

namespace zelm {

// Records the keystrokes ("paste" for Control+V, "copy" for Control+C, keystrokeName() for the
// others); an optional action stands for the application reacting to them.
class FakeSyntheticKeys : public SyntheticKeys {
public:
    bool send(ClipboardKeystroke keystroke) override
    {
        QString what = keystrokeName(keystroke);
        if (keystroke == ClipboardKeystroke::controlV)
            what = QStringLiteral("paste");
        else if (keystroke == ClipboardKeystroke::controlC)
            what = QStringLiteral("copy");
        m_sent.append(what);
        if (m_onSend)
            m_onSend(what);
        return m_succeeds;
    }

    // The user holds a key through the next `checks` questions of whether one is held.
    void holdKeyFor(int checks) { m_heldChecks = checks; }
    bool isKeyHeld() const override
    {
        if (m_heldChecks == 0)
            return false;
        --m_heldChecks;
        return true;
    }

    QStringList sent() const { return m_sent; }
    void setOnSend(std::function<void(const QString&)> action) { m_onSend = std::move(action); }
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }

private:
    QStringList m_sent;
    std::function<void(const QString&)> m_onSend;
    bool m_succeeds = true;
    mutable int m_heldChecks = 0;
};

} // namespace zelm
