#pragma once

#include "platform/clock/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace zelm {

// Runs a callback once after a delay, on the event loop, unless its context object died first.
// Injectable so that tests advance time by hand instead of sleeping.
class TimerScheduler {
public:
    virtual ~TimerScheduler() = default;
    virtual void singleShot(qint64 delayMs, QObject* context, std::function<void()> callback) = 0;

    // QTimer-based.
    static TimerScheduler& system();
};

} // namespace zelm
