#include "platform/notification_center/notification_center.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace zelm {

NotificationCenter::NotificationCenter(QObject* parent)
    : QObject(parent)
{
    // Deliveries are queued to the thread this object lives on: make it the main thread.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread() && !parent)
        moveToThread(app->thread());
}

NotificationCenter::~NotificationCenter()
{
    for (auto& observer : m_observers)
        *observer.active = false;
}

NotificationCenter& NotificationCenter::shared()
{
    // Never destroyed: observers may still be registered by objects alive at exit.
    static auto* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, const QObject* context,
                                                               Handler handler)
{
    Q_ASSERT(context);
    Q_ASSERT(QThread::currentThread() == thread());
    const ObserverId id = m_nextId++;
    m_observers.push_back(Observer{id, name, context, std::move(handler), std::make_shared<bool>(true)});
    connect(context, &QObject::destroyed, this, [this](QObject* gone) { removeObserversOf(gone); });
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    auto it = std::find_if(m_observers.begin(), m_observers.end(),
                           [id](const Observer& observer) { return observer.id == id; });
    if (it == m_observers.end())
        return;
    *it->active = false;
    m_observers.erase(it);
}

void NotificationCenter::removeObserversOf(const QObject* context)
{
    std::erase_if(m_observers, [context](Observer& observer) {
        // A QPointer is already null while its object is being destroyed.
        if (observer.context && observer.context != context)
            return false;
        *observer.active = false;
        return true;
    });
}

void NotificationCenter::post(const QString& name, const QVariant& object)
{
    Notification notification{name, object};
    if (QThread::currentThread() == thread()) {
        deliver(notification);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, notification = std::move(notification)] { deliver(notification); }, Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification& notification)
{
    // A snapshot, since observers may add or remove observers, or post, while we walk the list.
    struct Pending {
        QPointer<const QObject> context;
        Handler handler;
        std::shared_ptr<bool> active;
    };
    std::vector<Pending> pending;
    for (const auto& observer : m_observers) {
        if (observer.name.isEmpty() || observer.name == notification.name)
            pending.push_back(Pending{observer.context, observer.handler, observer.active});
    }
    for (const auto& entry : pending) {
        if (*entry.active && entry.context)
            entry.handler(notification);
    }
}

} // namespace zelm
