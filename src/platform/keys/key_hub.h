#pragma once

#include "platform/keys/key_event.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace zelm {

// Global key events of the whole session, in the other platform's key codes and flags.
// Global monitors see keys sent to other applications, local monitors keys sent to this one (and
// may swallow them); the tap takes a set of shortcuts away from every application. Every
// handler runs on the main thread.
class KeyHub : public QObject {
    Q_OBJECT
public:
    using MonitorId = int;
    using GlobalHandler = std::function<void(const KeyEvent&)>;
    // Returns the event to let it through, nothing to swallow it.
    using LocalHandler = std::function<std::optional<KeyEvent>(const KeyEvent&)>;
    using TapHandler = std::function<void(const KeyEvent&)>;

    using QObject::QObject;
    ~KeyHub() override = default;

    // Whether global key events can be observed at all in this session.
    virtual bool isAvailable() const = 0;

    // A handler lives until it is removed or its context object is destroyed.
    MonitorId addGlobalMonitor(quint64 eventMask, QObject* context, GlobalHandler handler);
    MonitorId addLocalMonitor(quint64 eventMask, QObject* context, LocalHandler handler);
    void removeMonitor(MonitorId id);
    int monitorCount() const;

    // Takes the shortcuts away from every application from now on; each swallowed event goes to
    // the tap handler and reaches no monitor. An empty list releases them. Returns false when
    // some shortcut could not be taken (another client holds it, or it cannot be expressed).
    virtual bool setSwallowedShortcuts(const QList<KeyShortcut>& shortcuts) = 0;
    void setTapHandler(QObject* context, TapHandler handler);

    // The key codes held right now and the flags they make.
    virtual QList<quint16> heldKeyCodes() const = 0;
    virtual quint64 currentModifierFlags() const = 0;

    // The hub of this session (X11), built on first use.
    static KeyHub& shared();

protected:
    void deliverGlobal(const KeyEvent& event);
    // Returns false when a local monitor swallowed the event.
    bool deliverLocal(const KeyEvent& event);
    void deliverSwallowed(const KeyEvent& event);

private:
    struct Monitor {
        MonitorId id = 0;
        quint64 mask = 0;
        QPointer<QObject> context;
        bool hasContext = false;
        GlobalHandler global;
        LocalHandler local;
    };
    MonitorId addMonitor(quint64 eventMask, QObject* context, GlobalHandler global, LocalHandler local);
    bool alive(const Monitor& monitor) const;
    QList<Monitor> m_monitors;
    MonitorId m_nextId = 1;
    QPointer<QObject> m_tapContext;
    bool m_tapHasContext = false;
    TapHandler m_tapHandler;
};

} // namespace zelm
