/*
 * Queues one-shot callbacks unsorted and runs them inside advance(), on the caller's thread. The
 * clock is held by reference and must outlive the scheduler.
 */
#pragma once

#include "platform/clock/fake_clock.h"
#include "platform/clock/timer_scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace zelm {

// Fires callbacks when a FakeClock's monotonic time has reached them; advance() moves both.
class ManualTimerScheduler : public TimerScheduler {
public:
    explicit ManualTimerScheduler(FakeClock& clock)
        : m_clock(clock)
    {
    }

    void singleShot(qint64 delayMs, QObject* context, std::function<void()> callback) override
    {
        // The due time is absolute and monotonic, so setNow() does not shift it. Even a zero delay
        // waits for the next advance().
        m_pending.push_back({m_clock.monotonicMs() + delayMs, m_sequence++, context, std::move(callback)});
    }

    // Moves the clock forward in steps, firing every callback that comes due, in order of due time.
    void advance(qint64 ms)
    {
        // Fixed before the loop, so timers added by callbacks fire in this call if due by then:
        // advancing 100 with a timer that rearms every 40 fires at 40 and 80 and leaves 120
        // pending.
        const qint64 end = m_clock.monotonicMs() + ms;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                // Equal due times fire in the order they were scheduled.
                if (it->dueMs <= end
                    && (next == m_pending.end() || it->dueMs < next->dueMs
                        || (it->dueMs == next->dueMs && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            // Taken out before the call, since the callback may schedule more and reallocate the
            // vector.
            Entry entry = std::move(*next);
            m_pending.erase(next);
            if (entry.dueMs > m_clock.monotonicMs())
                m_clock.advanceMs(entry.dueMs - m_clock.monotonicMs());
            // A context destroyed meanwhile, or null from the start, drops the callback.
            if (entry.context)
                entry.callback();
        }
        if (end > m_clock.monotonicMs())
            m_clock.advanceMs(end - m_clock.monotonicMs());
    }

    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Entry {
        qint64 dueMs;
        quint64 sequence;
        QPointer<QObject> context;
        std::function<void()> callback;
    };
    FakeClock& m_clock;
    std::vector<Entry> m_pending;
    quint64 m_sequence = 0;
};

} // namespace zelm
