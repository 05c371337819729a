#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace zelm {

// Notices writes to a user-defaults file made by another process (zelm-defaults from a shell,
// the companion programs) and calls back once the burst of writes has settled. Our own writes
// are noticed too; the callback must be cheap and change nothing when nothing changed.
class DefaultsFileWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 150;

    DefaultsFileWatcher(QString path, std::function<void()> changed, QObject* parent = nullptr);

private:
    void watch();

    QString m_path;
    std::function<void()> m_changed;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

} // namespace zelm
