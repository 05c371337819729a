#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace zelm {

// One posted notification: a name and an optional object (an invalid QVariant when none).
struct Notification {
    QString name;
    QVariant object;
};

// An in-process notification centre. Observers are registered with a context object and die
// with it; they always run on the main thread: at once when the post comes from the main thread,
// queued to it otherwise. Posting is thread-safe; observers are added and removed on the main
// thread.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = quint64;

    explicit NotificationCenter(QObject* parent = nullptr);
    ~NotificationCenter() override;

    static NotificationCenter& shared();

    // Calls handler for each notification with this name (every name when empty) while context
    // lives. The returned id removes the observer earlier.
    ObserverId addObserver(const QString& name, const QObject* context, Handler handler);
    void removeObserver(ObserverId id);

    void post(const QString& name, const QVariant& object = {});

    int observerCount() const { return int(m_observers.size()); }

private:
    struct Observer {
        ObserverId id;
        QString name;
        QPointer<const QObject> context;
        Handler handler;
        // Cleared on removal so a delivery already under way skips it.
        std::shared_ptr<bool> active;
    };

    void deliver(const Notification& notification);
    void removeObserversOf(const QObject* context);

    std::vector<Observer> m_observers;
    ObserverId m_nextId = 1;
};

} // namespace zelm
