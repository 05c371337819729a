/*
 * Forwards each delay to QTimer's one-shot timer, which runs the callback in the context object's
 * thread; system() shares one scheduler built on first use.
 */
#include "platform/clock/timer_scheduler.h"

#include <QTimer>

namespace zelm {

namespace {
class QtTimerScheduler final : public TimerScheduler {
public:
    void singleShot(qint64 delayMs, QObject* context, std::function<void()> callback) override
    {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), context, std::move(callback));
    }
};
} // namespace

TimerScheduler& TimerScheduler::system()
{
    static QtTimerScheduler scheduler;
    return scheduler;
}

} // namespace zelm
