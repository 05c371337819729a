#pragma once

#include "platform/keys/key_hub.h"

#include <memory>

namespace zelm {

class SyntheticEchoes;

// The key hub on its own X connection: XInput2 raw key events of every master device on the
// root window, held keys tracked from the keymap, shortcuts swallowed by passive grabs.
class X11KeyHub : public KeyHub {
    Q_OBJECT
public:
    explicit X11KeyHub(SyntheticEchoes& echoes, QObject* parent = nullptr);
    ~X11KeyHub() override;

    bool isAvailable() const override;
    bool setSwallowedShortcuts(const QList<KeyShortcut>& shortcuts) override;
    QList<quint16> heldKeyCodes() const override;
    quint64 currentModifierFlags() const override;

    // Reads every event the server has sent so far; tests use it to avoid waiting on the socket.
    void processPendingEvents();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zelm
