/*
 * Keeps the key monitors and the tap handler, and hands key events to those that want them. Global
 * and local monitors share one list and differ only in which of the two handlers is filled. The
 * X11 subclass decides where an event goes by choosing which deliver method to call.
 */
#include "platform/keys/key_hub.h"

namespace zelm {

KeyHub::MonitorId KeyHub::addGlobalMonitor(quint64 eventMask, QObject* context, GlobalHandler handler)
{
    return addMonitor(eventMask, context, std::move(handler), {});
}

KeyHub::MonitorId KeyHub::addLocalMonitor(quint64 eventMask, QObject* context, LocalHandler handler)
{
    return addMonitor(eventMask, context, {}, std::move(handler));
}

KeyHub::MonitorId KeyHub::addMonitor(quint64 eventMask, QObject* context, GlobalHandler global, LocalHandler local)
{
    Monitor monitor;
    monitor.id = m_nextId++;
    monitor.mask = eventMask;
    monitor.context = context;
    // A QPointer turns null when its object dies, so this flag tells a monitor whose context is
    // gone from one added without a context.
    monitor.hasContext = context != nullptr;
    monitor.global = std::move(global);
    monitor.local = std::move(local);
    m_monitors.append(std::move(monitor));
    return m_monitors.last().id;
}

void KeyHub::removeMonitor(MonitorId id)
{
    m_monitors.removeIf([id](const Monitor& monitor) { return monitor.id == id; });
}

int KeyHub::monitorCount() const
{
    int count = 0;
    // Monitors with a dead context can stay in the list until the next deliverGlobal, so they are
    // not counted here.
    for (const auto& monitor : m_monitors)
        count += alive(monitor) ? 1 : 0;
    return count;
}

void KeyHub::setTapHandler(QObject* context, TapHandler handler)
{
    m_tapContext = context;
    m_tapHasContext = context != nullptr;
    m_tapHandler = std::move(handler);
}

bool KeyHub::alive(const Monitor& monitor) const
{
    return !monitor.hasContext || monitor.context;
}

void KeyHub::deliverGlobal(const KeyEvent& event)
{
    // A handler may add or remove monitors: iterate over a copy.
    const auto monitors = m_monitors;
    for (const auto& monitor : monitors) {
        if (monitor.global && alive(monitor) && (monitor.mask & KeyEventMask::of(event.type)))
            monitor.global(event);
    }
    m_monitors.removeIf([this](const Monitor& monitor) { return !alive(monitor); });
}

bool KeyHub::deliverLocal(const KeyEvent& event)
{
    const auto monitors = m_monitors;
    KeyEvent current = event;
    for (const auto& monitor : monitors) {
        if (!monitor.local || !alive(monitor) || !(monitor.mask & KeyEventMask::of(current.type)))
            continue;
        auto passed = monitor.local(current);
        if (!passed)
            return false;
        // The next monitor gets the event as this handler returned it, and its mask is tested
        // against that type.
        current = *passed;
    }
    return true;
}

void KeyHub::deliverSwallowed(const KeyEvent& event)
{
    if (m_tapHandler && (!m_tapHasContext || m_tapContext))
        m_tapHandler(event);
}

} // namespace zelm

#include "platform/keys/synthetic_echoes.h"
#include "platform/keys/x11_key_hub.h"

namespace zelm {

KeyHub& KeyHub::shared()
{
    // Never deleted, so the hub's destructor does not run among the static destructors at exit.
    static X11KeyHub* hub = new X11KeyHub(SyntheticEchoes::shared());
    return *hub;
}

} // namespace zelm
