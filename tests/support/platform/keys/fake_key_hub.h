#pragma once

#include "platform/keys/key_hub.h"

namespace zelm {

// A key hub driven by the test: it forwards what the test sends to the monitors and the tap.
class FakeKeyHub : public KeyHub {
    Q_OBJECT
public:
    using KeyHub::KeyHub;

    bool isAvailable() const override { return m_available; }
    void setAvailable(bool available) { m_available = available; }

    bool setSwallowedShortcuts(const QList<KeyShortcut>& shortcuts) override
    {
        m_shortcuts = shortcuts;
        ++m_grabCount;
        return m_grabSucceeds;
    }
    QList<KeyShortcut> swallowedShortcuts() const { return m_shortcuts; }
    int grabCount() const { return m_grabCount; }
    void setGrabSucceeds(bool succeeds) { m_grabSucceeds = succeeds; }

    QList<quint16> heldKeyCodes() const override { return m_held; }
    quint64 currentModifierFlags() const override { return m_flags; }

    // A key sent to another application.
    void sendGlobal(const KeyEvent& event) { deliverGlobal(event); }
    // A key sent to this application; false when a local monitor swallowed it.
    bool sendLocal(const KeyEvent& event) { return deliverLocal(event); }
    // A key the tap took away.
    void sendSwallowed(const KeyEvent& event) { deliverSwallowed(event); }

    void setHeld(QList<quint16> keys, quint64 flags)
    {
        m_held = std::move(keys);
        m_flags = flags;
    }

private:
    bool m_available = true;
    bool m_grabSucceeds = true;
    int m_grabCount = 0;
    QList<KeyShortcut> m_shortcuts;
    QList<quint16> m_held;
    quint64 m_flags = 0;
};

} // namespace zelm
